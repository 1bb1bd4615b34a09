// HttpClient over WinINet, the HTTP client of the user's own session: the proxy settings the
// user configured (INTERNET_OPEN_TYPE_PRECONFIG), the answer always from the server and never
// stored in the user's cache (the program writes no files), and the body of every status handed
// on in pieces of 2048 bytes. Every Get opens and closes its own handles: the root, the
// connection and the request (what InternetOpenUrlW does in one call, taken apart so that the
// request handle gets its time-outs before anything is sent: Wine takes them from there only).
//
// WinINet's own time-outs bound a connection attempt, a send and a receive each, but not the
// request as a whole: a server that trickles its answer could hold the caller far longer. A
// watchdog thread closes the root handle when the request's time is up. Closing a handle from
// another thread is how WinINet cancels a call that blocks on it, and it closes the handles made
// from it as well. (Wine does not cancel the call; its receive time-out ends it.)
#include <windows.h>
// After windows.h, which it needs.
#include <wininet.h>

#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <string>
#include <thread>

#include "platform/http_client.h"
#include "platform/windows/wide_text.h"

namespace quorvex::platform {
namespace {

struct ClientSettings {
  std::wstring UserAgent;
};

// Closes `root` once `limit` has passed, unless stopped first.
class Watchdog {
 public:
  Watchdog(HINTERNET root, std::chrono::milliseconds limit)
      : thread_([this, root, limit] {
          std::unique_lock lock(mutex_);
          if (!woken_.wait_for(lock, limit, [this] { return stopped_; })) {
            ::InternetCloseHandle(root);
            fired_ = true;
          }
        }) {}
  ~Watchdog() { Stop(); }
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;

  // Ends the watch; true when the time ran out and the root handle was closed by it.
  bool Stop() {
    if (thread_.joinable()) {
      {
        const std::lock_guard lock(mutex_);
        stopped_ = true;
      }
      woken_.notify_one();
      thread_.join();
    }
    return fired_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable woken_;
  bool stopped_ = false;
  bool fired_ = false;
  std::thread thread_;  // last: it starts once the members it uses exist
};

bool SetTimeout(HINTERNET handle, DWORD option, long milliseconds) {
  DWORD value = static_cast<DWORD>(milliseconds);
  return ::InternetSetOptionW(handle, option, &value, sizeof value) != FALSE;
}

// The handles of one request, closed exactly once: by the owner, or together by the watchdog.
class Request {
 public:
  explicit Request(HINTERNET root) : root_(root), watchdog_(root, kLimit) {}
  ~Request() {
    if (watchdog_.Stop()) return;  // the root and the handles made from it are closed already
    if (request_ != nullptr) ::InternetCloseHandle(request_);
    if (connection_ != nullptr) ::InternetCloseHandle(connection_);
    ::InternetCloseHandle(root_);
  }
  Request(const Request&) = delete;
  Request& operator=(const Request&) = delete;

  HINTERNET Root() const noexcept { return root_; }
  HINTERNET Connection() const noexcept { return connection_; }
  HINTERNET Handle() const noexcept { return request_; }
  void SetConnection(HINTERNET connection) noexcept { connection_ = connection; }
  void SetHandle(HINTERNET request) noexcept { request_ = request; }

 private:
  static constexpr std::chrono::milliseconds kLimit{HttpClient::kRequestTimeoutMs};
  HINTERNET root_;
  HINTERNET connection_ = nullptr;
  HINTERNET request_ = nullptr;
  Watchdog watchdog_;
};

// Each attempt to connect within the connect limit, one attempt only; every send and receive
// within the request limit.
bool SetTimeouts(HINTERNET handle) {
  return SetTimeout(handle, INTERNET_OPTION_CONNECT_TIMEOUT, HttpClient::kConnectTimeoutMs) &&
         SetTimeout(handle, INTERNET_OPTION_CONNECT_RETRIES, 1) &&
         SetTimeout(handle, INTERNET_OPTION_SEND_TIMEOUT, HttpClient::kRequestTimeoutMs) &&
         SetTimeout(handle, INTERNET_OPTION_RECEIVE_TIMEOUT, HttpClient::kRequestTimeoutMs);
}

}  // namespace

HttpClient::HttpClient(const std::string& user_agent)
    : handle_(new ClientSettings{WidenUtf8(user_agent)}) {}

HttpClient::~HttpClient() {
  delete static_cast<ClientSettings*>(handle_);
}

void HttpClient::Get(const std::string& url, const PieceSink& sink) {
  if (handle_ == nullptr) return;
  const auto& settings = *static_cast<const ClientSettings*>(handle_);
  std::wstring wideUrl = WidenUtf8(url);
  URL_COMPONENTSW parts{};
  parts.dwStructSize = sizeof parts;
  parts.dwHostNameLength = static_cast<DWORD>(-1);
  parts.dwUrlPathLength = static_cast<DWORD>(-1);
  parts.dwExtraInfoLength = static_cast<DWORD>(-1);
  if (wideUrl.empty() || !::InternetCrackUrlW(wideUrl.c_str(), 0, 0, &parts) ||
      (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS)) {
    return;
  }
  const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
  std::wstring path(parts.lpszUrlPath, parts.dwUrlPathLength);
  path.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
  if (path.empty()) path = L"/";

  const HINTERNET root = ::InternetOpenW(settings.UserAgent.c_str(), INTERNET_OPEN_TYPE_PRECONFIG,
                                         nullptr, nullptr, 0);
  if (root == nullptr) return;
  Request request(root);
  if (!SetTimeouts(root)) return;
  request.SetConnection(::InternetConnectW(root, host.c_str(), parts.nPort, nullptr, nullptr,
                                           INTERNET_SERVICE_HTTP, 0, 0));
  if (request.Connection() == nullptr) return;
  // Neither cookies nor dialogs: the request carries nothing of the user's, as on Linux.
  DWORD flags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_NO_COOKIES |
                INTERNET_FLAG_NO_UI;
  if (parts.nScheme == INTERNET_SCHEME_HTTPS) flags |= INTERNET_FLAG_SECURE;
  request.SetHandle(::HttpOpenRequestW(request.Connection(), L"GET", path.c_str(), nullptr, nullptr,
                                       nullptr, flags, 0));
  if (request.Handle() == nullptr || !SetTimeouts(request.Handle())) return;
  if (!::HttpSendRequestW(request.Handle(), nullptr, 0, nullptr, 0)) return;
  // Whatever arrived before a failure has been handed on; the outcome itself does not matter.
  char piece[2048];
  for (;;) {
    DWORD read = 0;
    if (!::InternetReadFile(request.Handle(), piece, sizeof piece, &read) || read == 0) return;
    if (!sink(std::string_view(piece, read))) return;
  }
}

}  // namespace quorvex::platform

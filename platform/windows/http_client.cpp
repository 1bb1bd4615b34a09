// HttpClient over WinHTTP, with the machine's WinHTTP proxy setting (netsh winhttp) and the
// body of every status handed on. One session per client; one connection and request per Get.
#include <windows.h>
// After windows.h, which it needs.
#include <winhttp.h>

#include <exception>
#include <string>
#include <vector>

#include "platform/http_client.h"
#include "platform/windows/wide_text.h"

namespace quorvex::platform {
namespace {

// A WinHTTP handle, closed exactly once.
class InternetHandle {
 public:
  explicit InternetHandle(HINTERNET handle) noexcept : handle_(handle) {}
  ~InternetHandle() {
    if (handle_ != nullptr) ::WinHttpCloseHandle(handle_);
  }
  InternetHandle(const InternetHandle&) = delete;
  InternetHandle& operator=(const InternetHandle&) = delete;
  HINTERNET Get() const noexcept { return handle_; }

 private:
  HINTERNET handle_;
};

}  // namespace

HttpClient::HttpClient(const std::string& user_agent) {
  const std::wstring agent = WidenUtf8(user_agent);
  HINTERNET session = ::WinHttpOpen(agent.c_str(), WINHTTP_ACCESS_TYPE_DEFAULT_PROXY,
                                    WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0);
  if (session == nullptr) return;
  // Name resolution and the connection within the connect limit; every send and receive within
  // the request limit.
  if (!::WinHttpSetTimeouts(
          session, static_cast<int>(kConnectTimeoutMs), static_cast<int>(kConnectTimeoutMs),
          static_cast<int>(kRequestTimeoutMs), static_cast<int>(kRequestTimeoutMs))) {
    ::WinHttpCloseHandle(session);
    return;
  }
  handle_ = session;
}

HttpClient::~HttpClient() {
  if (handle_ != nullptr) ::WinHttpCloseHandle(static_cast<HINTERNET>(handle_));
}

void HttpClient::Get(const std::string& url, const PieceSink& sink) {
  if (handle_ == nullptr) return;
  std::wstring wideUrl = WidenUtf8(url);
  URL_COMPONENTS parts{};
  parts.dwStructSize = sizeof parts;
  parts.dwHostNameLength = static_cast<DWORD>(-1);
  parts.dwUrlPathLength = static_cast<DWORD>(-1);
  parts.dwExtraInfoLength = static_cast<DWORD>(-1);
  if (!::WinHttpCrackUrl(wideUrl.c_str(), 0, 0, &parts)) return;
  const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
  std::wstring path(parts.lpszUrlPath, parts.dwUrlPathLength);
  path.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);

  const InternetHandle connection(
      ::WinHttpConnect(static_cast<HINTERNET>(handle_), host.c_str(), parts.nPort, 0));
  if (connection.Get() == nullptr) return;
  const DWORD secure = parts.nScheme == INTERNET_SCHEME_HTTPS ? WINHTTP_FLAG_SECURE : 0;
  const InternetHandle request(::WinHttpOpenRequest(connection.Get(), L"GET", path.c_str(), nullptr,
                                                    WINHTTP_NO_REFERER,
                                                    WINHTTP_DEFAULT_ACCEPT_TYPES, secure));
  if (request.Get() == nullptr) return;
  if (!::WinHttpSendRequest(request.Get(), WINHTTP_NO_ADDITIONAL_HEADERS, 0,
                            WINHTTP_NO_REQUEST_DATA, 0, 0, 0) ||
      !::WinHttpReceiveResponse(request.Get(), nullptr)) {
    return;
  }
  // Whatever arrived before a failure has been handed on; the outcome itself does not matter.
  std::vector<char> buffer(16 * 1024);
  for (;;) {
    DWORD read = 0;
    if (!::WinHttpReadData(request.Get(), buffer.data(), static_cast<DWORD>(buffer.size()),
                           &read) ||
        read == 0) {
      return;
    }
    if (!sink(std::string_view(buffer.data(), read))) return;
  }
}

}  // namespace quorvex::platform

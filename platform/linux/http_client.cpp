// HttpClient over libcurl's easy interface. libcurl keeps no cache, reads the user's proxy
// variables (http_proxy, no_proxy, ...) by itself, and delivers the body of every status since
// CURLOPT_FAILONERROR stays off.
//
// libcurl is loaded when the first client is made, not when the program starts: with its TLS,
// Kerberos and LDAP libraries it is some thirty shared objects, whose loading cost every start of
// quorvex-cli about 15 ms of CPU and 5 MB, while a build without a public-address host never
// makes a request at all. Only libcurl's stable ABI (soname 4) is used, through the four
// functions below; without the library every client is unusable and requests fail as a network
// failure would.
#include <curl/curl.h>
#include <dlfcn.h>

#include <exception>

#include "platform/http_client.h"

namespace quorvex::platform {
namespace {

struct Transfer {
  const HttpClient::PieceSink* sink;
  std::exception_ptr failure;
};

// An exception must not unwind through libcurl's C frames: keep it and stop the transfer.
std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* user) noexcept {
  auto& transfer = *static_cast<Transfer*>(user);
  const std::size_t bytes = size * count;
  try {
    if ((*transfer.sink)(std::string_view(data, bytes))) return bytes;
  } catch (...) {
    transfer.failure = std::current_exception();
  }
  return 0;  // fewer bytes than offered: libcurl aborts with CURLE_WRITE_ERROR
}

// libcurl's entry points, bound once for the life of the process (the library stays loaded).
struct Curl {
  decltype(&curl_easy_init) Init = nullptr;
  decltype(&curl_easy_setopt) SetOpt = nullptr;
  decltype(&curl_easy_perform) Perform = nullptr;
  decltype(&curl_easy_cleanup) Cleanup = nullptr;
  explicit operator bool() const noexcept { return Init && SetOpt && Perform && Cleanup; }
};

template <typename Function>
void Bind(void* library, const char* name, Function& function) {
  function = reinterpret_cast<Function>(::dlsym(library, name));
}

const Curl& Library() {
  static const Curl curl = [] {
    Curl bound;
    // The first curl_easy_init makes libcurl's global set-up itself, as it did when the library
    // was linked (thread-safe since libcurl 7.84; Debian 12 has 7.88).
    void* library = ::dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) return bound;
    Bind(library, "curl_easy_init", bound.Init);
    Bind(library, "curl_easy_setopt", bound.SetOpt);
    Bind(library, "curl_easy_perform", bound.Perform);
    Bind(library, "curl_easy_cleanup", bound.Cleanup);
    return bound;
  }();
  return curl;
}

}  // namespace

HttpClient::HttpClient(const std::string& user_agent) {
  const Curl& library = Library();
  if (!library) return;
  CURL* curl = library.Init();
  if (curl == nullptr) return;
  bool ok = library.SetOpt(curl, CURLOPT_USERAGENT, user_agent.c_str()) == CURLE_OK;
  ok = ok && library.SetOpt(curl, CURLOPT_CONNECTTIMEOUT_MS, kConnectTimeoutMs) == CURLE_OK;
  ok = ok && library.SetOpt(curl, CURLOPT_TIMEOUT_MS, kRequestTimeoutMs) == CURLE_OK;
  // No SIGALRM for name-resolution time-outs: the caller's signal handling stays its own.
  ok = ok && library.SetOpt(curl, CURLOPT_NOSIGNAL, 1L) == CURLE_OK;
  ok = ok && library.SetOpt(curl, CURLOPT_WRITEFUNCTION, &OnBody) == CURLE_OK;
  if (!ok) {
    library.Cleanup(curl);
    return;
  }
  handle_ = curl;
}

HttpClient::~HttpClient() {
  if (handle_ != nullptr) Library().Cleanup(static_cast<CURL*>(handle_));
}

void HttpClient::Get(const std::string& url, const PieceSink& sink) {
  if (handle_ == nullptr) return;
  const Curl& library = Library();
  CURL* curl = static_cast<CURL*>(handle_);
  Transfer transfer{&sink, nullptr};
  if (library.SetOpt(curl, CURLOPT_URL, url.c_str()) != CURLE_OK) return;
  if (library.SetOpt(curl, CURLOPT_WRITEDATA, &transfer) != CURLE_OK) return;
  // The outcome does not matter: whatever arrived before a failure has been handed on.
  library.Perform(curl);
  library.SetOpt(curl, CURLOPT_WRITEDATA, nullptr);
  if (transfer.failure) std::rethrow_exception(transfer.failure);
}

}  // namespace quorvex::platform

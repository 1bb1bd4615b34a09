// HttpClient over libcurl's easy interface. libcurl keeps no cache, reads the user's proxy
// variables (http_proxy, no_proxy, ...) by itself, and delivers the body of every status since
// CURLOPT_FAILONERROR stays off.
#include <curl/curl.h>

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

}  // namespace

HttpClient::HttpClient(const std::string& user_agent) : handle_(curl_easy_init()) {
  if (handle_ == nullptr) return;
  CURL* curl = static_cast<CURL*>(handle_);
  bool ok = curl_easy_setopt(curl, CURLOPT_USERAGENT, user_agent.c_str()) == CURLE_OK;
  ok = ok && curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, kConnectTimeoutMs) == CURLE_OK;
  ok = ok && curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, kRequestTimeoutMs) == CURLE_OK;
  // No SIGALRM for name-resolution time-outs: the caller's signal handling stays its own.
  ok = ok && curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L) == CURLE_OK;
  ok = ok && curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &OnBody) == CURLE_OK;
  if (!ok) {
    curl_easy_cleanup(curl);
    handle_ = nullptr;
  }
}

HttpClient::~HttpClient() {
  if (handle_ != nullptr) curl_easy_cleanup(static_cast<CURL*>(handle_));
}

void HttpClient::Get(const std::string& url, const PieceSink& sink) {
  if (handle_ == nullptr) return;
  CURL* curl = static_cast<CURL*>(handle_);
  Transfer transfer{&sink, nullptr};
  if (curl_easy_setopt(curl, CURLOPT_URL, url.c_str()) != CURLE_OK) return;
  if (curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer) != CURLE_OK) return;
  // The outcome does not matter: whatever arrived before a failure has been handed on.
  curl_easy_perform(curl);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, nullptr);
  if (transfer.failure) std::rethrow_exception(transfer.failure);
}

}  // namespace quorvex::platform

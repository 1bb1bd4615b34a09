// A synchronous HTTP client for one GET at a time, with the user's proxy settings and finite
// time-outs (the caller blocks the window while it waits).
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace quorvex::platform {

class HttpClient {
 public:
  // Limits of one request: the connection must stand within kConnectTimeoutMs, the whole
  // request must end within kRequestTimeoutMs.
  static constexpr long kConnectTimeoutMs = 2000;
  static constexpr long kRequestTimeoutMs = 3000;

  // Receives the body piece by piece, in order; returns false to stop the transfer.
  using PieceSink = std::function<bool(std::string_view piece)>;

  explicit HttpClient(const std::string& user_agent);
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // False when the client could not be set up; Get then does nothing.
  explicit operator bool() const noexcept { return handle_ != nullptr; }

  // Sends a GET for `url` and hands every piece of the answer's body, whatever its status, to
  // `sink`. A failure part-way ends the transfer with the pieces handed on so far; an exception
  // thrown by `sink` ends it and is thrown on after the transfer has been cleaned up.
  void Get(const std::string& url, const PieceSink& sink);

 private:
  void* handle_ = nullptr;
};

}  // namespace quorvex::platform

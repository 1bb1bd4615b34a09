// HTTP fetch, the computer name and the public address as the echo service sees it.
#pragma once

#include <cstddef>
#include <string>

namespace quorvex::net {

// Host of the address-echo service (a build setting); the request URL is "http://" + host +
// "/ip.php". Empty when the build names none: then no request is made and no name looked up.
extern const char* const AddressEchoHost;

// A growable in-memory byte stream with one position.
class TMemoryStream {
 public:
  void Seek(std::size_t position) noexcept { position_ = position; }
  std::size_t Position() const noexcept { return position_; }
  std::size_t Size() const noexcept { return bytes_.size(); }
  // Writes at the position (overwriting, then growing) and moves the position past the bytes.
  void Write(const char* data, std::size_t count);
  const std::string& Bytes() const noexcept { return bytes_; }

 private:
  std::string bytes_;
  std::size_t position_ = 0;
};

// GET `url` and write the body into `stream` from its start, whatever the HTTP status. Writes
// nothing when the server cannot be reached. Never throws except when memory runs out.
void HttpGetToStream(const std::string& url, TMemoryStream& stream);

// The body of `url` decoded from the ANSI code page, untrimmed; empty when nothing was received.
std::string HttpGetString(const std::string& url);

// The computer name, or empty text on failure.
std::string GetLocalComputerName();

// The echo service's answer as received, or empty text. Blocks for up to the HTTP client's
// time-outs: the window calls it off its own thread.
std::string GetExternalIpAddress();

// The same for an echo service on `host`; an empty host gives empty text without any request.
std::string GetExternalIpAddressFrom(const std::string& host);

}  // namespace quorvex::net

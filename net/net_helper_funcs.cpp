// NetHelperFuncs: the HTTP fetch, the computer name and the public address.
#include "net/net_helper_funcs.h"

#include <algorithm>
#include <new>
#include <stdexcept>

#include "net/http_limits.h"
#include "platform/ansi_codepage.h"
#include "platform/host_name.h"
#include "platform/http_client.h"

namespace quorvex::net {

const char* const AddressEchoHost = QUORVEX_ADDRESS_ECHO_HOST;

void TMemoryStream::Write(const char* data, std::size_t count) {
  if (count == 0) return;
  const std::size_t end = position_ + count;
  if (end > bytes_.size()) bytes_.resize(end);  // a gap before the position reads as zeros
  bytes_.replace(position_, count, data, count);
  position_ = end;
}

void HttpGetToStream(const std::string& url, TMemoryStream& stream) {
  platform::HttpClient client("Mozilla/3.0");
  if (!client) return;  // the stream stays untouched
  stream.Seek(0);
  std::size_t received = 0;
  client.Get(url, [&](std::string_view piece) {
    const std::size_t take = std::min(piece.size(), kMaxHttpBodyBytes - received);
    stream.Write(piece.data(), take);
    received += take;
    return take == piece.size();
  });
}

std::string HttpGetString(const std::string& url) {
  std::string result;
  TMemoryStream stream;
  HttpGetToStream(url, stream);
  if (stream.Size() > 0) {
    try {
      result = platform::AnsiToUtf8(stream.Bytes());
    } catch (const std::bad_alloc&) {
      throw;
    } catch (const std::exception&) {
      result.clear();  // the decoder is unavailable: no answer rather than an error
    }
  }
  return result;
}

std::string GetLocalComputerName() {
  return platform::HostName().value_or(std::string());
}

std::string GetExternalIpAddress() {
  return GetExternalIpAddressFrom(AddressEchoHost);
}

std::string GetExternalIpAddressFrom(const std::string& host) {
  if (host.empty()) return std::string();
  return HttpGetString("http://" + host + "/ip.php");
}

}  // namespace quorvex::net

// Fuzzes the helper's request checks: arbitrary bytes as a header and payload. Nothing may crash
// or allocate past the bounds, and every request that passes must encode back to the very bytes
// it came from, so the parser neither drops nor invents anything.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>

#include "helper/helper_protocol.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quorvex::helper;
  if (size < kHeaderSize) return 0;
  const std::span<const std::byte> bytes(reinterpret_cast<const std::byte*>(data), size);
  const Header header = DecodeHeader(bytes.first<kHeaderSize>());
  if (CheckRequestHeader(header) != Status::Ok) return 0;
  // The helper reads exactly `length` bytes after the header; a short input is a closed stream.
  if (bytes.size() - kHeaderSize < header.length) return 0;
  const auto payload = bytes.subspan(kHeaderSize, header.length);
  Request request;
  if (ParseRequest(static_cast<Verb>(header.code), payload, request) != Status::Ok) return 0;
  const auto encoded = EncodeRequest(request);
  if (encoded.size() != kHeaderSize + header.length ||
      std::memcmp(encoded.data(), data, encoded.size()) != 0) {
    std::abort();
  }
  return 0;
}

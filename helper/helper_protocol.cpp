// Encoding and checked parsing of the helper's messages (layout in helper_protocol.h).
#include "helper/helper_protocol.h"

#include <cstring>

namespace quorvex::helper {
namespace {

// Appends the least significant byte first, so 0x01020304 is written as 04 03 02 01.
template <typename Number>
void PutLittleEndian(std::vector<std::byte>& out, Number value) {
  for (std::size_t i = 0; i < sizeof(Number); ++i) {
    out.push_back(static_cast<std::byte>((value >> (8 * i)) & 0xff));
  }
}

// Reads the first sizeof(Number) bytes without a bounds check, so callers must make sure that many
// bytes are there.
template <typename Number>
Number GetLittleEndian(std::span<const std::byte> bytes) {
  Number value = 0;
  for (std::size_t i = 0; i < sizeof(Number); ++i) {
    value |= static_cast<Number>(std::to_integer<std::uint8_t>(bytes[i])) << (8 * i);
  }
  return value;
}

// A count followed by `count` items of `item_size` bytes each, filling the whole payload. The
// count is checked against `max_count` and against the bytes that are really there before any
// item is read, so a hostile count allocates nothing.
Status CheckCountedPayload(std::span<const std::byte> payload, std::uint32_t max_count,
                           std::size_t item_size, std::uint32_t& count) {
  if (payload.size() < 4) return Status::Malformed;
  count = GetLittleEndian<std::uint32_t>(payload);
  if (count > max_count) return Status::TooMany;
  // The items must fill the rest exactly. For example, Owners with count 3 needs 4 + 3 * 8 = 28
  // bytes, and 27 or 29 bytes are Malformed.
  if ((payload.size() - 4) != static_cast<std::size_t>(count) * item_size) return Status::Malformed;
  return Status::Ok;
}

}  // namespace

// Byte 0 is the version, byte 1 the verb or status code, bytes 2-3 the reserved field, and bytes
// 4-7 the payload length, both little-endian.
std::array<std::byte, kHeaderSize> EncodeHeader(const Header& header) {
  std::array<std::byte, kHeaderSize> bytes{};
  bytes[0] = static_cast<std::byte>(header.version);
  bytes[1] = static_cast<std::byte>(header.code);
  for (std::size_t i = 0; i < 2; ++i) {
    bytes[2 + i] = static_cast<std::byte>((header.reserved >> (8 * i)) & 0xff);
  }
  for (std::size_t i = 0; i < 4; ++i) {
    bytes[4 + i] = static_cast<std::byte>((header.length >> (8 * i)) & 0xff);
  }
  return bytes;
}

Header DecodeHeader(std::span<const std::byte, kHeaderSize> bytes) {
  Header header;
  header.version = std::to_integer<std::uint8_t>(bytes[0]);
  header.code = std::to_integer<std::uint8_t>(bytes[1]);
  header.reserved = GetLittleEndian<std::uint16_t>(bytes.subspan(2));
  header.length = GetLittleEndian<std::uint32_t>(bytes.subspan(4));
  return header;
}

Status CheckRequestHeader(const Header& header) {
  // The length is checked first. On any refusal the caller skips `length` bytes, so the stream
  // stays aligned on the next header.
  if (header.length > kMaxRequestPayload) return Status::TooLarge;
  if (header.version != kProtocolVersion) return Status::BadVersion;
  if (header.reserved != 0) return Status::Malformed;
  // Codes above EndByName's value are refused here. A lower code that names no Verb still ends in
  // UnknownVerb at the end of ParseRequest.
  if (header.code > static_cast<std::uint8_t>(Verb::EndByName)) return Status::UnknownVerb;
  return Status::Ok;
}

Status ParseRequest(Verb verb, std::span<const std::byte> payload, Request& request) {
  // Reset first, because the caller reuses one Request across messages and no earlier field may
  // survive into this one.
  request = Request{};
  request.verb = verb;
  std::uint32_t count = 0;
  switch (verb) {
    case Verb::Hello:
      // Hello carries no payload; any byte makes it Malformed.
      return payload.empty() ? Status::Ok : Status::Malformed;
    case Verb::Owners: {
      if (const Status s = CheckCountedPayload(payload, kMaxInodes, 8, count); s != Status::Ok) {
        return s;
      }
      request.inodes.reserve(count);
      for (std::uint32_t i = 0; i < count; ++i) {
        request.inodes.push_back(GetLittleEndian<std::uint64_t>(payload.subspan(4 + 8 * i)));
      }
      return Status::Ok;
    }
    case Verb::Processes: {
      if (const Status s = CheckCountedPayload(payload, kMaxPids, 4, count); s != Status::Ok) {
        return s;
      }
      request.pids.reserve(count);
      for (std::uint32_t i = 0; i < count; ++i) {
        request.pids.push_back(GetLittleEndian<std::uint32_t>(payload.subspan(4 + 4 * i)));
      }
      return Status::Ok;
    }
    case Verb::EndListed: {
      if (const Status s = CheckCountedPayload(payload, kMaxPids, 12, count); s != Status::Ok) {
        return s;
      }
      request.listed.reserve(count);
      for (std::uint32_t i = 0; i < count; ++i) {
        // Each item is a u32 pid followed by a u64 start time, 12 bytes in all.
        const auto item = payload.subspan(4 + 12 * std::size_t{i});
        request.listed.push_back({GetLittleEndian<std::uint32_t>(item),
                                  GetLittleEndian<std::uint64_t>(item.subspan(4))});
      }
      return Status::Ok;
    }
    case Verb::EndByName: {
      // The whole payload is the name, with no count or length field. It must be 1 to
      // kMaxNameBytes bytes, none of them zero.
      if (payload.empty() || payload.size() > kMaxNameBytes) return Status::BadName;
      for (const std::byte b : payload) {
        if (b == std::byte{0}) return Status::BadName;
      }
      request.name.assign(reinterpret_cast<const char*>(payload.data()), payload.size());
      return Status::Ok;
    }
  }
  return Status::UnknownVerb;
}

// Mirrors ParseRequest's layouts and returns header and payload as one buffer, ready to write.
std::vector<std::byte> EncodeRequest(const Request& request) {
  PayloadWriter payload;
  switch (request.verb) {
    case Verb::Hello:
      break;
    case Verb::Owners:
      payload.U32(static_cast<std::uint32_t>(request.inodes.size()));
      for (const std::uint64_t inode : request.inodes) payload.U64(inode);
      break;
    case Verb::Processes:
      payload.U32(static_cast<std::uint32_t>(request.pids.size()));
      for (const std::uint32_t pid : request.pids) payload.U32(pid);
      break;
    case Verb::EndListed:
      payload.U32(static_cast<std::uint32_t>(request.listed.size()));
      for (const ListedProcess& process : request.listed) {
        payload.U32(process.pid);
        payload.U64(process.start_time);
      }
      break;
    case Verb::EndByName:
      for (const char c : request.name) payload.U8(static_cast<std::uint8_t>(c));
      break;
  }
  const auto header = EncodeHeader({kProtocolVersion, static_cast<std::uint8_t>(request.verb), 0,
                                    static_cast<std::uint32_t>(payload.Bytes().size())});
  std::vector<std::byte> message(kHeaderSize + payload.Bytes().size());
  std::memcpy(message.data(), header.data(), kHeaderSize);
  // data() of an empty vector may be null, and memcpy with a null pointer is undefined even for
  // zero bytes.
  if (!payload.Bytes().empty()) {
    std::memcpy(message.data() + kHeaderSize, payload.Bytes().data(), payload.Bytes().size());
  }
  return message;
}

void PayloadWriter::U8(std::uint8_t value) {
  bytes_.push_back(static_cast<std::byte>(value));
}
void PayloadWriter::U32(std::uint32_t value) {
  PutLittleEndian(bytes_, value);
}
void PayloadWriter::U64(std::uint64_t value) {
  PutLittleEndian(bytes_, value);
}
// A u32 length, then the raw bytes with no terminator, so "ab" becomes 02 00 00 00 61 62.
void PayloadWriter::Text(std::string_view text) {
  U32(static_cast<std::uint32_t>(text.size()));
  const auto* data = reinterpret_cast<const std::byte*>(text.data());
  bytes_.insert(bytes_.end(), data, data + text.size());
}

// Each reader returns nullopt and consumes nothing when too few bytes remain.
std::optional<std::uint8_t> PayloadReader::U8() {
  if (bytes_.empty()) return std::nullopt;
  const auto value = std::to_integer<std::uint8_t>(bytes_[0]);
  bytes_ = bytes_.subspan(1);
  return value;
}

std::optional<std::uint32_t> PayloadReader::U32() {
  if (bytes_.size() < 4) return std::nullopt;
  const auto value = GetLittleEndian<std::uint32_t>(bytes_);
  bytes_ = bytes_.subspan(4);
  return value;
}

std::optional<std::uint64_t> PayloadReader::U64() {
  if (bytes_.size() < 8) return std::nullopt;
  const auto value = GetLittleEndian<std::uint64_t>(bytes_);
  bytes_ = bytes_.subspan(8);
  return value;
}

// Rejects a length above max_length or beyond the remaining bytes before allocating anything. The
// length's 4 bytes are already consumed on rejection, and callers stop at the first nullopt.
std::optional<std::string> PayloadReader::Text(std::uint32_t max_length) {
  const auto length = U32();
  if (!length || *length > max_length || *length > bytes_.size()) return std::nullopt;
  std::string text(reinterpret_cast<const char*>(bytes_.data()), *length);
  bytes_ = bytes_.subspan(*length);
  return text;
}

// The answer must be exactly 12 bytes: a version and a capability mask.
std::optional<HelloAnswer> ParseHelloAnswer(std::span<const std::byte> payload) {
  PayloadReader reader(payload);
  const auto version = reader.U32();
  const auto capabilities = reader.U64();
  if (!version || !capabilities || reader.Left() != 0) return std::nullopt;
  return HelloAnswer{*version, *capabilities};
}

std::optional<std::vector<OwnerAnswer>> ParseOwnersAnswer(std::span<const std::byte> payload) {
  PayloadReader reader(payload);
  const auto count = reader.U32();
  // The exact size check before allocating guarantees every read below has its bytes, so the
  // optionals are dereferenced without a check. For example, count 2 needs exactly 24 bytes after
  // the count.
  if (!count || static_cast<std::size_t>(*count) * 12 != reader.Left()) return std::nullopt;
  std::vector<OwnerAnswer> owners(*count);
  for (OwnerAnswer& owner : owners) {
    owner.inode = *reader.U64();
    owner.pid = *reader.U32();
  }
  return owners;
}

std::optional<std::vector<ProcessAnswer>> ParseProcessesAnswer(std::span<const std::byte> payload) {
  // The exe link is at most a page (d_path); a fixed bound keeps a bad length from allocating.
  constexpr std::uint32_t kMaxTextBytes = 64 * 1024;
  PayloadReader reader(payload);
  const auto count = reader.U32();
  // Items vary in length, so their size cannot be checked up front. The count is bounded by
  // kMaxPids before reserving, and each field is checked as it is read.
  if (!count || *count > kMaxPids) return std::nullopt;
  std::vector<ProcessAnswer> processes;
  processes.reserve(*count);
  for (std::uint32_t i = 0; i < *count; ++i) {
    ProcessAnswer process;
    const auto pid = reader.U32();
    const auto start_time = reader.U64();
    if (!pid || !start_time) return std::nullopt;
    auto name = reader.Text(kMaxTextBytes);
    if (!name) return std::nullopt;
    auto path = reader.Text(kMaxTextBytes);
    if (!path) return std::nullopt;
    processes.push_back({*pid, *start_time, std::move(*name), std::move(*path)});
  }
  // Bytes left after the last item make the whole answer invalid.
  if (reader.Left() != 0) return std::nullopt;
  return processes;
}

std::optional<std::vector<EndAnswer>> ParseEndAnswer(std::span<const std::byte> payload) {
  PayloadReader reader(payload);
  const auto count = reader.U32();
  // Each item is a u32 pid and a u8 outcome, 5 bytes.
  if (!count || static_cast<std::size_t>(*count) * 5 != reader.Left()) return std::nullopt;
  std::vector<EndAnswer> answers(*count);
  for (EndAnswer& answer : answers) {
    answer.pid = *reader.U32();
    const std::uint8_t outcome = *reader.U8();
    // An outcome byte above Failed rejects the whole answer, not just the item.
    if (outcome > static_cast<std::uint8_t>(EndOutcome::Failed)) return std::nullopt;
    answer.outcome = static_cast<EndOutcome>(outcome);
  }
  return answers;
}

}  // namespace quorvex::helper

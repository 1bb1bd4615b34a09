// The protocol between the program and quorvex-helper, its privileged helper, spoken over the
// helper's standard input (requests) and standard output (answers). The helper treats every
// request as hostile: this file holds the bounds and the parser it checks them with, and the
// encoders and parsers the program uses on its side.
//
// Every message, either way, is an 8-byte header and then `length` bytes of payload:
//   byte 0     protocol version, kProtocolVersion
//   byte 1     request: the verb; answer: the status (0 ok, else an error and no payload)
//   bytes 2-3  zero
//   bytes 4-7  payload length, unsigned 32-bit little-endian
// The header's layout is the same in every version, so a request of another version or with an
// unknown verb can be skipped by its length and answered with an error. Numbers in payloads are
// unsigned little-endian; u32 counts come before the items they count.
//
// Requests and their answers:
//   Hello      empty                      → u32 version, u64 effective capabilities of the helper
//                                            (bit n is capability n, capabilities(7))
//   Owners     u32 n, n × u64 inode       → u32 m, m × (u64 inode, u32 pid): the socket inodes
//                                            that some process holds, each with the lowest such PID
//   Processes  u32 n, n × u32 pid         → u32 m, m × (u32 pid, u64 start time, u32 length, image
//                                            name, u32 length, executable path) for the PIDs that
//                                            are still there, in request order; the path is empty
//                                            where there is no executable
//   EndListed  u32 n, n × (u32 pid,       → u32 m, m × (u32 pid, u8 outcome): each process ended
//              u64 start time)               only while it is still the one with that start time
//   EndByName  the name's bytes           → u32 m, m × (u32 pid, u8 outcome): every process whose
//                                            image name matches, in the order of the process list
// The helper answers each request with exactly one answer, in order, and ends when its input
// ends.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quorvex::helper {

inline constexpr const char* kHelperFileName = "quorvex-helper";

inline constexpr std::uint8_t kProtocolVersion = 1;
inline constexpr std::size_t kHeaderSize = 8;

// Bounds on requests. A client with more to ask splits it into several requests.
inline constexpr std::uint32_t kMaxInodes = 1u << 20;
inline constexpr std::uint32_t kMaxPids = 4096;
// A Linux file name is at most 255 bytes (NAME_MAX); the kernel's own names are shorter.
inline constexpr std::uint32_t kMaxNameBytes = 255;
// The largest request any verb can need: an Owners request of kMaxInodes.
inline constexpr std::uint32_t kMaxRequestPayload = 4 + 8 * kMaxInodes;
// What the client reads at most in one answer; a Processes answer of kMaxPids names and paths of
// a page each (d_path's limit) stays well below it.
inline constexpr std::uint32_t kMaxAnswerPayload = 64u << 20;

enum class Verb : std::uint8_t {
  Hello = 0,
  Owners = 1,
  Processes = 2,
  EndListed = 3,
  EndByName = 4,
};

enum class Status : std::uint8_t {
  Ok = 0,
  BadVersion = 1,   // a protocol version the helper does not speak
  UnknownVerb = 2,  // no such verb in this version
  Malformed = 3,    // reserved header bytes not zero, or a payload that does not fit its verb
  TooLarge = 4,     // payload length over kMaxRequestPayload; the payload is skipped unread
  TooMany = 5,      // a count over its bound
  BadName = 6,      // an empty name, one with a NUL byte, or one over kMaxNameBytes
};

// What became of one request to end a process.
enum class EndOutcome : std::uint8_t {
  Ended = 0,         // the kill signal was accepted
  Gone = 1,          // not there any more, or its PID now names another process
  NoPermission = 2,  // the system refused
  Failed = 3,        // any other failure
};

struct Header {
  std::uint8_t version = 0;
  std::uint8_t code = 0;  // verb or status
  std::uint16_t reserved = 0;
  std::uint32_t length = 0;
};

std::array<std::byte, kHeaderSize> EncodeHeader(const Header& header);
Header DecodeHeader(std::span<const std::byte, kHeaderSize> bytes);

struct ListedProcess {
  std::uint32_t pid = 0;
  std::uint64_t start_time = 0;
};

struct Request {
  Verb verb = Verb::Hello;
  std::vector<std::uint64_t> inodes;  // Owners
  std::vector<std::uint32_t> pids;    // Processes
  std::vector<ListedProcess> listed;  // EndListed
  std::string name;                   // EndByName
};

// The helper's check of a request header, before it reads the payload: Ok, or the error to
// answer. The payload of a header that fails is skipped by its length.
Status CheckRequestHeader(const Header& header);

// Parses the payload of a request whose header passed. Ok with `request` filled, or the error to
// answer. Counts are checked against their bounds before anything is allocated.
Status ParseRequest(Verb verb, std::span<const std::byte> payload, Request& request);

// Whole messages as the client sends them.
std::vector<std::byte> EncodeRequest(const Request& request);

// Little-endian writer of answer payloads.
class PayloadWriter {
 public:
  void U8(std::uint8_t value);
  void U32(std::uint32_t value);
  void U64(std::uint64_t value);
  void Text(std::string_view text);  // u32 length, then the bytes
  std::vector<std::byte>& Bytes() noexcept { return bytes_; }

 private:
  std::vector<std::byte> bytes_;
};

// Bounded reader of payloads: every read fails once the payload is used up.
class PayloadReader {
 public:
  explicit PayloadReader(std::span<const std::byte> bytes) : bytes_(bytes) {}
  std::optional<std::uint8_t> U8();
  std::optional<std::uint32_t> U32();
  std::optional<std::uint64_t> U64();
  std::optional<std::string> Text(std::uint32_t max_length);
  std::size_t Left() const noexcept { return bytes_.size(); }

 private:
  std::span<const std::byte> bytes_;
};

// The answers, as the client reads them back; nothing when the payload does not parse.
struct HelloAnswer {
  std::uint32_t version = 0;
  std::uint64_t capabilities = 0;
};
struct OwnerAnswer {
  std::uint64_t inode = 0;
  std::uint32_t pid = 0;
};
struct ProcessAnswer {
  std::uint32_t pid = 0;
  std::uint64_t start_time = 0;
  std::string image_name;
  std::string image_path;
};
struct EndAnswer {
  std::uint32_t pid = 0;
  EndOutcome outcome = EndOutcome::Failed;
};

std::optional<HelloAnswer> ParseHelloAnswer(std::span<const std::byte> payload);
std::optional<std::vector<OwnerAnswer>> ParseOwnersAnswer(std::span<const std::byte> payload);
std::optional<std::vector<ProcessAnswer>> ParseProcessesAnswer(std::span<const std::byte> payload);
std::optional<std::vector<EndAnswer>> ParseEndAnswer(std::span<const std::byte> payload);

}  // namespace quorvex::helper

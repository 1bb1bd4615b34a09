// The fake TCP table provider and the example database of the window's tests.
#include "tests/app/fake_tcp_table.h"

#include <cstring>
#include <fstream>
#include <optional>
#include <stdexcept>

#include "platform/dotted_address.h"

namespace quorvex::testing {

namespace {

// Follows the two-call protocol: a call without a buffer counts a size query, reports the bytes
// needed and returns SizeAnswer; a call with a buffer counts a fill and returns FillAnswer when
// that is set to an error. With 3 rows, the bytes needed are the header plus 3 row sizes.
std::uint32_t QUORVEX_SYSTEM_API FakeProvider(void* pTcpTable, std::uint32_t* pdwSize,
                                              platform::SystemFlag, std::uint32_t,
                                              connections::TCP_TABLE_CLASS, std::uint32_t) {
  TFakeTcpTable& table = FakeTcpTable();
  const auto count = static_cast<std::uint32_t>(table.Rows.size());
  const std::uint32_t needed =
      static_cast<std::uint32_t>(connections::kTcpTableHeaderSize) +
      count * static_cast<std::uint32_t>(sizeof(connections::MIB_TCPROW_OWNER_PID));
  if (pTcpTable == nullptr) {
    ++table.SizeQueries;
    *pdwSize = needed;
    return table.SizeAnswer;
  }
  ++table.Fills;
  if (table.FillAnswer != connections::kNoError) return table.FillAnswer;
  // A buffer that is too small gets the needed size back so the caller can grow it and retry;
  // nothing is written into it.
  if (*pdwSize < needed) {
    *pdwSize = needed;
    return connections::kErrorInsufficientBuffer;
  }
  auto* bytes = static_cast<unsigned char*>(pTcpTable);
  std::memcpy(bytes, &count, sizeof count);  // little-endian host, as the layout wants
  // Skipped for an empty table, whose Rows.data() may be null, because memcpy from null is
  // undefined even for zero bytes.
  if (count != 0) {
    std::memcpy(bytes + connections::kTcpTableHeaderSize, table.Rows.data(),
                count * sizeof(connections::MIB_TCPROW_OWNER_PID));
  }
  return connections::kNoError;
}

std::uint32_t AddressField(const std::string& dotted) {
  const std::optional<std::uint32_t> address = platform::ParseDottedText(dotted);
  // A malformed address in a test throws here instead of building a row from it.
  if (!address) throw std::invalid_argument("not an address: " + dotted);
  return platform::ToNetworkOrder(*address);
}

// The port in network byte order in the low 16 bits of the field.
std::uint32_t PortField(std::uint16_t port) {
  return platform::ToNetworkOrder(std::uint32_t{port} << 16);
}

}  // namespace

TFakeTcpTable& FakeTcpTable() {
  // Built on first use and shared by the provider and every test in the process.
  static TFakeTcpTable table;
  return table;
}

void InstallFakeTcpTable() {
  // Reset first, so rows, answers and counters set by an earlier test do not carry over into this
  // one.
  FakeTcpTable() = TFakeTcpTable{};
  connections::GetExtendedTcpTable = &FakeProvider;
}

connections::MIB_TCPROW_OWNER_PID MakeTcpRow(std::uint32_t pid, const std::string& local,
                                             std::uint16_t localPort, const std::string& remote,
                                             std::uint16_t remotePort, std::uint32_t state) {
  // Braced in the struct's field order: state first, owning PID last.
  return {
      state, AddressField(local), PortField(localPort), AddressField(remote), PortField(remotePort),
      pid};
}

void WriteExampleDatabase(const std::string& path) {
  static const unsigned char kBytes[] = {
      0x20, 0x00, 0x00, 0x00, 0x27, 0x00, 0x00, 0x00,  // header
      0xFF, 0xFF, 0xFF, 0x00, 0x41, 0x00, 0x42, 0x00,  // record 1: inline "A" "B"
      0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x18, 0x00, 0x00,  // record 2: both redirected to 0x18
      0x02, 0x0C, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00,  // country -> "A", area pointer 0
      0x00, 0x00, 0x00, 0x00, 0x08, 0x00, 0x00,        // index 1: 0.0.0.0 -> 0x08
      0x00, 0x00, 0x00, 0x01, 0x10, 0x00, 0x00,        // index 2: 1.0.0.0 -> 0x10
  };
  static_assert(sizeof kBytes == 46);
  // Truncating replaces any longer file at that path; the check after the write catches a failed
  // open as well as a failed write.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(kBytes), sizeof kBytes);
  if (!out) throw std::runtime_error("cannot write " + path);
}

}  // namespace quorvex::testing

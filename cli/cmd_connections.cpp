// quorvex-cli without a subcommand: the start-up steps of the window that the rows need (local
// addresses, computer name, table binding, database), then one refresh, or one every SECONDS
// until interrupted, printed as an aligned table, TSV or JSON.
#include <algorithm>
#include <array>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <exception>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "cli/commands.h"
#include "cli/options.h"
#include "connections/connection_refresh.h"
#include "geo/location_db.h"
#include "net/local_addresses.h"
#include "net/net_helper_funcs.h"

namespace quorvex::cli {
namespace {

using connections::TConnectionRow;

constexpr const char* kHelp =
    "usage: quorvex-cli [--all] [--format table|tsv|json] [--watch SECONDS] [--db PATH]\n"
    "\n"
    "Lists the IPv4 TCP connections of this machine's programs, one refresh as the window makes\n"
    "it (the public-address request included), with the location of each remote end.\n"
    "\n"
    "  --all              also list connections whose remote end is this machine\n"
    "  --format FORMAT    table (aligned columns, default), tsv (a header line, then the PID and\n"
    "                     the 11 texts of each row, tab-separated) or json (one array of objects\n"
    "                     per refresh, on one line)\n"
    "  --watch SECONDS    refresh every SECONDS (1 to 86400) until interrupted (Ctrl-C)\n"
    "  --db PATH          the location database (default: QQWry.Dat beside this program)\n"
    "\n"
    "Control characters and backslashes in the texts are written as \\xHH, \\u00HH and \\\\ in\n"
    "the table and TSV output.\n";

constexpr std::array<std::string_view, 12> kCaptions = {
    "PID",        "程序名称", "协议",     "本地主机", "本地IP", "本地端口",
    "远程服务器", "远程IP",   "远程端口", "状态",     "地址",   "文件路径"};

enum class Format { Table, Tsv, Json };

volatile std::sig_atomic_t interrupted = 0;

void OnInterrupt(int) {
  interrupted = 1;
}

// One code point of UTF-8 at `text[at]`; `length` receives its byte count. Invalid sequences
// (overlong, surrogates, out of range, truncated) give nothing and a length of 1.
std::optional<char32_t> DecodeUtf8(std::string_view text, std::size_t at, std::size_t& length) {
  length = 1;
  const auto lead = static_cast<unsigned char>(text[at]);
  if (lead < 0x80) return lead;
  std::size_t count;
  char32_t cp;
  char32_t minimum;
  if (lead >= 0xC2 && lead <= 0xDF) {
    count = 2, cp = lead & 0x1F, minimum = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    count = 3, cp = lead & 0x0F, minimum = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    count = 4, cp = lead & 0x07, minimum = 0x10000;
  } else {
    return std::nullopt;
  }
  if (at + count > text.size()) return std::nullopt;
  for (std::size_t i = 1; i < count; ++i) {
    const auto next = static_cast<unsigned char>(text[at + i]);
    if ((next & 0xC0) != 0x80) return std::nullopt;
    cp = cp << 6 | (next & 0x3F);
  }
  if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
  length = count;
  return cp;
}

bool IsControl(char32_t cp) {
  return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F);
}

std::string Hex2(unsigned value) {
  constexpr char kDigits[] = "0123456789ABCDEF";
  return {kDigits[value >> 4 & 0xF], kDigits[value & 0xF]};
}

// A field for the table or TSV: a file name may hold tabs, line breaks or terminal escape
// sequences, which must neither break the layout nor reach the terminal.
std::string SafeText(std::string_view text) {
  std::string out;
  for (std::size_t at = 0, length = 0; at < text.size(); at += length) {
    const std::optional<char32_t> cp = DecodeUtf8(text, at, length);
    if (!cp) {
      out += "\\x" + Hex2(static_cast<unsigned char>(text[at]));
    } else if (*cp == '\\') {
      out += "\\\\";
    } else if (IsControl(*cp)) {
      out += (*cp < 0x80 ? "\\x" : "\\u00") + Hex2(*cp);
    } else {
      out.append(text.substr(at, length));
    }
  }
  return out;
}

// A JSON string; bytes that are not UTF-8 become U+FFFD.
std::string JsonString(std::string_view text) {
  std::string out = "\"";
  for (std::size_t at = 0, length = 0; at < text.size(); at += length) {
    const std::optional<char32_t> cp = DecodeUtf8(text, at, length);
    if (!cp) {
      out += "\xEF\xBF\xBD";
    } else if (*cp == '"' || *cp == '\\') {
      out += '\\';
      out += static_cast<char>(*cp);
    } else if (IsControl(*cp)) {
      out += "\\u00" + Hex2(*cp);
    } else {
      out.append(text.substr(at, length));
    }
  }
  return out + "\"";
}

// Columns a terminal gives the text: two for East Asian wide and fullwidth characters.
std::size_t DisplayWidth(std::string_view text) {
  std::size_t width = 0;
  for (std::size_t at = 0, length = 0; at < text.size(); at += length) {
    const char32_t cp = DecodeUtf8(text, at, length).value_or(U'?');
    const bool wide = (cp >= 0x1100 && cp <= 0x115F) || (cp >= 0x2E80 && cp <= 0xA4CF) ||
                      (cp >= 0xAC00 && cp <= 0xD7A3) || (cp >= 0xF900 && cp <= 0xFAFF) ||
                      (cp >= 0xFE30 && cp <= 0xFE4F) || (cp >= 0xFF00 && cp <= 0xFF60) ||
                      (cp >= 0xFFE0 && cp <= 0xFFE6) || (cp >= 0x20000 && cp <= 0x3FFFD);
    width += wide ? 2 : 1;
  }
  return width;
}

std::array<std::string, 12> Fields(const TConnectionRow& row) {
  std::array<std::string, 12> fields;
  fields[0] = row.Caption;
  for (std::size_t i = 0; i < row.SubItems.size(); ++i) fields[i + 1] = row.SubItems[i];
  return fields;
}

std::string FormatTable(const std::vector<TConnectionRow>& rows) {
  std::vector<std::array<std::string, 12>> lines;
  std::array<std::string, 12> header;
  for (std::size_t i = 0; i < kCaptions.size(); ++i) header[i] = kCaptions[i];
  lines.push_back(header);
  for (const TConnectionRow& row : rows) {
    std::array<std::string, 12> fields = Fields(row);
    for (std::string& field : fields) field = SafeText(field);
    lines.push_back(std::move(fields));
  }
  std::array<std::size_t, 12> widths{};
  for (const auto& line : lines) {
    for (std::size_t i = 0; i < line.size(); ++i) {
      widths[i] = std::max(widths[i], DisplayWidth(line[i]));
    }
  }
  std::string out;
  for (const auto& line : lines) {
    std::string text;
    for (std::size_t i = 0; i < line.size(); ++i) {
      if (i != 0) text += "  ";
      text += line[i];
      if (i + 1 < line.size()) text.append(widths[i] - DisplayWidth(line[i]), ' ');
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();
    out += text + "\n";
  }
  return out;
}

std::string FormatTsv(const std::vector<TConnectionRow>& rows) {
  std::string out;
  for (std::size_t i = 0; i < kCaptions.size(); ++i) {
    if (i != 0) out += '\t';
    out += kCaptions[i];
  }
  out += "\n";
  for (const TConnectionRow& row : rows) {
    const std::array<std::string, 12> fields = Fields(row);
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (i != 0) out += '\t';
      out += SafeText(fields[i]);
    }
    out += "\n";
  }
  return out;
}

std::string FormatJson(const std::vector<TConnectionRow>& rows) {
  std::string out = "[";
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const std::array<std::string, 12> fields = Fields(rows[r]);
    out += r == 0 ? "{" : ",{";
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (i != 0) out += ',';
      out += JsonString(kCaptions[i]);
      out += ':';
      out += JsonString(fields[i]);
    }
    out += "}";
  }
  return out + "]\n";
}

Format ParseFormat(const std::optional<std::string>& text) {
  if (!text || *text == "table") return Format::Table;
  if (*text == "tsv") return Format::Tsv;
  if (*text == "json") return Format::Json;
  throw UsageError("--format must be table, tsv or json");
}

int ParseSeconds(const std::string& text) {
  int seconds = 0;
  for (const char c : text) {
    if (c < '0' || c > '9' || seconds > 86400) throw UsageError("--watch needs 1 to 86400 seconds");
    seconds = seconds * 10 + (c - '0');
  }
  if (text.empty() || seconds < 1 || seconds > 86400) {
    throw UsageError("--watch needs 1 to 86400 seconds");
  }
  return seconds;
}

// Sleeps for `seconds`, waking early when SIGINT arrives. Returns false when interrupted.
bool WaitUnlessInterrupted(int seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!interrupted && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return !interrupted;
}

}  // namespace

int RunConnections(Args args) {
  const ParsedArgs parsed = ParseArgs(args, {"format", "watch", "db"}, {"all"});
  if (parsed.Has("help")) {
    std::fputs(kHelp, stdout);
    return 0;
  }
  if (!parsed.positionals.empty()) {
    throw UsageError("unexpected argument '" + parsed.positionals.front() + "'");
  }
  const Format format = ParseFormat(parsed.Value("format"));
  // 0: one refresh only (ParseSeconds never gives 0).
  const int watch = parsed.Value("watch") ? ParseSeconds(*parsed.Value("watch")) : 0;
  const bool remoteOnly = !parsed.Has("all");

  // The window's creation steps that the rows rely on, in its order.
  std::vector<std::string> FLocalIpAddresses;
  net::AddLocalIpAddresses(FLocalIpAddresses);
  const std::string FLocalComputerName = net::GetLocalComputerName();
  connections::BindGetExtendedTcpTable();
  geo::TLocationDatabase database;
  try {
    database.Open(parsed.Value("db").value_or(geo::QQWryDatabasePath()));
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception& e) {
    // The window shows this in its error box and lists on without a database: so do we.
    std::fprintf(stderr, "quorvex-cli: %s\n", e.what());
  }

  const connections::TRefreshEnvironment env{
      FLocalIpAddresses, FLocalComputerName, [remoteOnly] { return remoteOnly; },
      [&database](const std::string& address) { return database.GetIPtoAdder(address); }, nullptr};
  if (watch != 0) std::signal(SIGINT, OnInterrupt);

  std::optional<connections::TcpTableBuffer> FExtendedTcpTable;
  std::string FExternalIpAddress;
  for (;;) {
    std::vector<TConnectionRow> rows;
    connections::RefreshConnectionRows(
        env, FExtendedTcpTable, FExternalIpAddress,
        [&rows](TConnectionRow&& row) { rows.push_back(std::move(row)); });
    const std::string text = format == Format::Table ? FormatTable(rows)
                             : format == Format::Tsv ? FormatTsv(rows)
                                                     : FormatJson(rows);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
    if (watch == 0 || interrupted || !WaitUnlessInterrupted(watch)) break;
    if (format == Format::Table) std::fputs("\n", stdout);  // a blank line between refreshes
  }
  return 0;
}

}  // namespace quorvex::cli

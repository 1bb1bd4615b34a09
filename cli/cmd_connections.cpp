// quorvex-cli without a subcommand: the start-up steps of the window that the rows need (local
// addresses, computer name, table binding, database), then one refresh, or one every SECONDS
// until interrupted, printed as an aligned table, TSV or JSON.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <mutex>
#include <new>
#include <numeric>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/commands.h"
#include "cli/geo_database.h"
#include "cli/options.h"
#include "connections/connection_refresh.h"
#include "connections/row_columns.h"
#include "connections/row_export.h"
#include "connections/row_filter.h"
#include "connections/row_sort.h"
#include "connections/row_text.h"
#include "geo/location_db.h"
#include "net/local_addresses.h"
#include "net/net_helper_funcs.h"
#include "net/reverse_lookup.h"
#include "platform/termination_requests.h"
#include "platform/text_collation.h"

namespace quorvex::cli {
namespace {

using connections::DisplayWidth;
using connections::SafeText;
using connections::TConnectionRow;
using connections::TRowColumn;
using connections::TRowRefs;

// Printed for --help; the option names here must match the lists that RunConnections passes to
// ParseArgs.
constexpr const char* kHelp =
    "usage: quorvex-cli [--all] [--format table|tsv|json] [--watch SECONDS] [--db PATH]\n"
    "                   [--sort [-]COLUMN] [--filter TEXT] [--bytes] [--resolve]\n"
    "\n"
    "Lists the IPv4 TCP connections of this machine's programs, one refresh as the window makes\n"
    "it (the public-address request included), with the location of each remote end.\n"
    "\n"
    "  --all              also list connections whose remote end is this machine\n"
    "  --format FORMAT    table (aligned columns, default), tsv (a header line, then the PID and\n"
    "                     the 11 texts of each row, tab-separated) or json (one array of objects\n"
    "                     per refresh, on one line, named by the captions)\n"
    "  --watch SECONDS    refresh every SECONDS (1 to 86400) until interrupted (Ctrl-C)\n"
    "  --db PATH          the location database (default: $QUORVEX_DB when set, else\n"
    "                     QQWry.Dat beside this program)\n"
    "  --sort [-]COLUMN   sort by a column, descending with '-': pid, name, protocol, host,\n"
    "                     local-ip, local-port, server, remote-ip, remote-port, state,\n"
    "                     location, path, sent, received (or the column's caption); numbers\n"
    "                     and addresses by value, texts in the order of the user's locale\n"
    "  --filter TEXT      keep the rows whose image name, path, addresses, ports, state,\n"
    "                     location or host name contain TEXT, ignoring case\n"
    "  --bytes            add the bytes sent (acknowledged by the peer) and received of each\n"
    "                     connection: sizes in the table, exact numbers in TSV and JSON\n"
    "  --resolve          fill the remote-server column with the remote address's host name\n"
    "                     (reverse lookup; waits at most 5 seconds for the answers)\n"
    "\n"
    "Control characters and backslashes in the texts are written as \\xHH, \\u00HH and \\\\ in\n"
    "the table and TSV output.\n";

// Chooses which of FormatTable, RowsAsTsv or RowsAsJson builds the refresh's text.
enum class Format { Table, Tsv, Json };

// The columns printed: the 12 text columns, and the byte counts with --bytes.
std::vector<TRowColumn> PrintedColumns(bool withBytes) {
  return connections::ExportColumns(withBytes);
}

// The header row of the table, with one caption per printed column.
std::vector<std::string> Captions(const std::vector<TRowColumn>& columns) {
  std::vector<std::string> captions;
  for (const TRowColumn column : columns) {
    captions.emplace_back(connections::ColumnInfo(column).Caption);
  }
  return captions;
}

// Works in two passes: it builds every line (captions, then SafeText-escaped cells), then measures
// each column's widest cell with DisplayWidth, so the padding counts terminal columns rather than
// bytes.
std::string FormatTable(const TRowRefs& rows, const std::vector<TRowColumn>& columns) {
  std::vector<std::vector<std::string>> lines;
  lines.push_back(Captions(columns));
  for (const TConnectionRow* row : rows) {
    std::vector<std::string> fields;
    for (const TRowColumn column : columns) {
      fields.push_back(SafeText(connections::RowDisplayText(*row, column)));
    }
    lines.push_back(std::move(fields));
  }
  std::vector<std::size_t> widths(columns.size());
  for (const auto& line : lines) {
    for (std::size_t i = 0; i < line.size(); ++i) {
      widths[i] = std::max(widths[i], DisplayWidth(line[i]));
    }
  }
  std::string out;
  for (const auto& line : lines) {
    std::string text;
    for (std::size_t i = 0; i < line.size(); ++i) {
      // Two spaces separate the columns; each field except the last is padded to its column's
      // width, so widths 3 and 5 turn the cells "a" and "bc" into "a    bc".
      if (i != 0) text += "  ";
      text += line[i];
      if (i + 1 < line.size()) text.append(widths[i] - DisplayWidth(line[i]), ' ');
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();
    out += text + "\n";
  }
  return out;
}

struct SortChoice {
  TRowColumn Column;
  connections::TSortOrder Order;
};

// "COLUMN" sorts ascending, "-COLUMN" descending; COLUMN is an ASCII name or a caption.
SortChoice ParseSort(const std::string& text) {
  // A leading '-' is stripped before the lookup, and the error lists every ASCII column name from
  // RowColumns.
  const bool descending = text.starts_with('-');
  const std::optional<TRowColumn> column =
      connections::RowColumnByName(std::string_view(text).substr(descending ? 1 : 0));
  if (!column) {
    std::string names;
    for (const auto& info : connections::RowColumns) {
      names += names.empty() ? "" : ", ";
      names += info.Name;
    }
    throw UsageError("--sort needs a column: " + names +
                     " (or its caption), '-' before it "
                     "for descending order");
  }
  return {*column,
          descending ? connections::TSortOrder::Descending : connections::TSortOrder::Ascending};
}

// Host names for the remote-server cells, kept across the refreshes of --watch.
class HostNames {
 public:
  // The callback takes mutex_ before notifying; Fill checks Pending while holding it, so an answer
  // cannot slip in between that check and the wait.
  HostNames()
      : lookup_(net::SystemHostNameResolver(), net::TReverseLookupLimits{}, [this] {
          const std::lock_guard lock(mutex_);
          answered_.notify_all();
        }) {}

  // Fills the cells, waiting at most `limit` for the answers: a terminal can wait, but not for a
  // resolver that never answers.
  void Fill(std::vector<TConnectionRow>& rows, std::chrono::milliseconds limit) {
    // Indexes into SubItems: column 5 receives the host name of the address in column 6.
    constexpr std::size_t kRemoteServer = 5;
    constexpr std::size_t kRemoteAddress = 6;
    // This first pass only asks for every remote address, so the unknown ones become pending; the
    // returned names are not used yet.
    for (const TConnectionRow& row : rows) lookup_.HostName(row.SubItems[kRemoteAddress]);
    const auto end = std::chrono::steady_clock::now() + limit;
    {
      std::unique_lock lock(mutex_);
      // Waits until nothing is pending or the limit passes; the 100 ms wait rechecks the deadline
      // even when no answer arrives.
      while (lookup_.Pending() != 0 && std::chrono::steady_clock::now() < end) {
        answered_.wait_for(lock, std::chrono::milliseconds(100));
      }
    }
    // The second pass writes whatever HostName returns now, including for addresses that were not
    // answered in time.
    for (TConnectionRow& row : rows) {
      row.SubItems[kRemoteServer] = lookup_.HostName(row.SubItems[kRemoteAddress]);
    }
  }

 private:
  std::mutex mutex_;
  std::condition_variable answered_;
  // Declared after mutex_ and answered_, so both exist before lookup_ is constructed and before
  // its callback can run.
  net::TReverseLookup lookup_;
};

Format ParseFormat(const std::optional<std::string>& text) {
  if (!text || *text == "table") return Format::Table;
  if (*text == "tsv") return Format::Tsv;
  if (*text == "json") return Format::Json;
  throw UsageError("--format must be table, tsv or json");
}

// Accepts digits only; the bound is checked before each multiplication, so a long digit string
// stops at the first digit after 86400 is passed instead of overflowing int. Leading zeros are
// accepted, so "0005" gives 5, while an empty text or 0 is rejected.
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

}  // namespace

int RunConnections(Args args) {
  const ParsedArgs parsed =
      ParseArgs(args, {"format", "watch", "db", "sort", "filter"}, {"all", "bytes", "resolve"});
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
  // Remote-only is the default; --all turns it off.
  const bool remoteOnly = !parsed.Has("all");
  const bool withBytes = parsed.Has("bytes");
  const std::optional<SortChoice> sort =
      parsed.Value("sort") ? std::optional(ParseSort(*parsed.Value("sort"))) : std::nullopt;
  // An empty filter text keeps every row; the refresh checks Empty() first.
  const connections::TRowFilter filter(parsed.Value("filter").value_or(""));
  const std::vector<TRowColumn> columns = PrintedColumns(withBytes);

  // The window's creation steps that the rows rely on, in its order.
  std::vector<std::string> FLocalIpAddresses;
  net::AddLocalIpAddresses(FLocalIpAddresses);
  const std::string FLocalComputerName = net::GetLocalComputerName();
  connections::BindGetExtendedTcpTable();
  geo::TLocationDatabase database;
  try {
    // One listing looks up a few hundred addresses and ends: it reads only the pages those
    // lookups need. A watch copies the file once, as the window does.
    database.Open(DatabasePath(parsed),
                  watch == 0 ? geo::TQQWryReading::OnDemand : geo::TQQWryReading::Copy);
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception& e) {
    // The window shows this in its error box and lists on without a database: so do we.
    std::fprintf(stderr, "quorvex-cli: %s\n", e.what());
  }

  // The lookup lambda holds database by reference, so database must outlive every refresh; it is
  // declared earlier in this function, which keeps that true.
  const connections::TRefreshEnvironment env{
      FLocalIpAddresses,
      FLocalComputerName,
      [remoteOnly] { return remoteOnly; },
      [&database](const std::string& address) { return database.GetIPtoAdder(address); },
      nullptr,
      withBytes};
  // A collation is created only when sorting, because only the sort comparator calls SortKey.
  std::optional<platform::TextCollation> collation;
  if (sort) collation.emplace();
  std::optional<HostNames> hostNames;
  if (parsed.Has("resolve")) hostNames.emplace();

  // Kept outside the lambda, so with --watch each refresh reuses the same table buffer.
  std::optional<connections::TcpTableBuffer> FExtendedTcpTable;
  std::string FExternalIpAddress;
  const auto refresh = [&] {
    std::vector<TConnectionRow> rows;
    // As the window's refresh: the public-address request first (none when no host is set).
    FExternalIpAddress = net::GetExternalIpAddress();
    connections::RefreshConnectionRows(
        env, FExtendedTcpTable, [&rows](TConnectionRow&& row) { rows.push_back(std::move(row)); });
    if (hostNames) hostNames->Fill(rows, std::chrono::seconds(5));
    // Without --sort the rows keep the order in which RefreshConnectionRows delivered them.
    std::vector<std::size_t> order(rows.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    if (sort) {
      order = connections::SortedRowOrder(
          rows, sort->Column, sort->Order,
          [&collation](std::string_view text) { return collation->SortKey(text); });
    }
    // Pointers into rows, which stay valid because rows is not changed until the text has been
    // built.
    TRowRefs shown;
    for (const std::size_t index : order) {
      // Without a find text every row is kept, and no row's search text is built.
      if (filter.Empty() || filter.Matches(connections::RowSearchText(rows[index]))) {
        shown.push_back(&rows[index]);
      }
    }
    // JSON receives the bytes flag instead of the column list.
    return format == Format::Table ? FormatTable(shown, columns)
           : format == Format::Tsv ? connections::RowsAsTsv(shown, columns)
                                   : connections::RowsAsJson(shown, withBytes);
  };
  if (watch == 0) {
    const std::string text = refresh();
    std::fwrite(text.data(), 1, text.size(), stdout);
    return 0;
  }

  // The loop ends as soon as Write or Sleep returns false, and the command still exits with 0.
  const platform::TerminationRequests termination;
  const std::string separator = format == Format::Table ? "\n" : "";  // a blank line between tables
  // The separator is put in front of each refresh after the first, so no blank line follows the
  // last table.
  for (std::string text = refresh();; text = separator + refresh()) {
    if (!termination.Write(text) || !termination.Sleep(watch)) break;
  }
  return 0;
}

}  // namespace quorvex::cli

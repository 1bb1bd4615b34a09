// A small option parser shared by the subcommands: "--name VALUE", "--name=VALUE", bare flags,
// positionals, and "--" to end the options.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "cli/commands.h"

namespace quorvex::cli {

// Raised for an unknown option or a missing value; the caller prints it and exits with 2.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct ParsedArgs {
  std::map<std::string, std::string, std::less<>> values;
  std::set<std::string, std::less<>> flags;
  std::vector<std::string> positionals;

  bool Has(std::string_view flag) const { return flags.contains(flag); }
  std::optional<std::string> Value(std::string_view name) const {
    const auto it = values.find(name);
    if (it == values.end()) return std::nullopt;
    return it->second;
  }
};

// `with_value` names the options that take a value, `flags` those that do not ("--help" is
// always a flag). Throws UsageError for anything else that begins with "--".
ParsedArgs ParseArgs(Args args, const std::set<std::string_view>& with_value,
                     const std::set<std::string_view>& flags);

}  // namespace quorvex::cli

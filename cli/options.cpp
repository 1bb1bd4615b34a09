/*
 * Splits a subcommand's arguments into values, flags and positionals in one left-to-right pass.
 * Anything not starting with "--" is positional, and after "--" everything is.
 */
#include "cli/options.h"

namespace quorvex::cli {

ParsedArgs ParseArgs(Args args, const std::set<std::string_view>& with_value,
                     const std::set<std::string_view>& flags) {
  ParsedArgs parsed;
  bool options_ended = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    // A single "-x" or a lone "-" counts as a positional, not an option.
    if (options_ended || !arg.starts_with("--")) {
      parsed.positionals.emplace_back(arg);
      continue;
    }
    if (arg == "--") {
      options_ended = true;
      continue;
    }
    std::string_view name = arg.substr(2);
    std::optional<std::string_view> inline_value;
    // Only the first '=' splits, so --db=a=b gives the name db and the value a=b.
    if (const auto eq = name.find('='); eq != std::string_view::npos) {
      inline_value = name.substr(eq + 1);
      name = name.substr(0, eq);
    }
    if (name == "help" || flags.contains(name)) {
      if (inline_value) throw UsageError("option --" + std::string(name) + " takes no value");
      parsed.flags.emplace(name);
    } else if (with_value.contains(name)) {
      if (inline_value) {
        // A repeated option overwrites, so the last value wins. A separate value is taken even
        // when it begins with "--".
        parsed.values[std::string(name)] = std::string(*inline_value);
      } else if (i + 1 < args.size()) {
        parsed.values[std::string(name)] = std::string(args[++i]);
      } else {
        throw UsageError("option --" + std::string(name) + " needs a value");
      }
    } else {
      throw UsageError("unknown option --" + std::string(name));
    }
  }
  return parsed;
}

}  // namespace quorvex::cli

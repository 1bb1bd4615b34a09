// The image-name rules of ending processes by name, over a process list handed in.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/process_list.h"

namespace quorvex::process {

// Changes only the letters a to z; every other byte (UTF-8 sequences of other letters included)
// stays as it is. No locale is consulted.
std::string UpperCaseAscii(std::string_view text);

// The part of an entry name after its last "\" or ":", or the whole name.
std::string_view FileNamePart(std::string_view entry_name);

// True when the file-name part of `entry_name`, or else the whole of it, equals `name`, ASCII
// case aside. `name` is compared as given: neither trimmed nor cut to its file-name part.
bool ImageNameMatches(std::string_view entry_name, std::string_view name);

// True when any process of the list matches `name`.
bool AnyProcessMatches(const std::vector<platform::ProcessRecord>& processes,
                       std::string_view name);

// Asks every matching process to end through `request_end`, in list order, whatever the outcome
// of the requests before. The outcome of the last request; false when none was made.
bool RequestEndOfMatching(const std::vector<platform::ProcessRecord>& processes,
                          std::string_view name,
                          const std::function<bool(const platform::ProcessRecord&)>& request_end);

}  // namespace quorvex::process

// The image-name rules of ending processes by name, over a process list handed in.
#pragma once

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

// Under the Windows rules: true when the file-name part of `entry_name`, or else the whole of it,
// equals `name`, ASCII case aside. Under the exact rules: true when the two are the same bytes.
// `name` is compared as given: neither trimmed nor cut to its file-name part.
bool ImageNameMatches(std::string_view entry_name, std::string_view name,
                      platform::ImageNameRules rules = platform::ImageNameRules::Windows);

// The name to look for, from the image-name cell of a list row. Under the Windows rules the
// cell's leading and trailing characters up to U+0020 go; under the exact rules a blank is part
// of a file name, so the cell is taken whole.
std::string NameFromCell(std::string_view cell, platform::ImageNameRules rules);

// The processes of the list that match `name`, in list order.
std::vector<platform::ProcessRecord> MatchingProcesses(
    const std::vector<platform::ProcessRecord>& processes, std::string_view name,
    platform::ImageNameRules rules);

}  // namespace quorvex::process

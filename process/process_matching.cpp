// Matching processes by image name, and the walk that asks the matching ones to end.
#include "process/process_matching.h"

namespace quorvex::process {

std::string UpperCaseAscii(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}

std::string_view FileNamePart(std::string_view entry_name) {
  // Both separators are ASCII, and UTF-8 never uses ASCII bytes inside another character.
  const auto separator = entry_name.find_last_of("\\:");
  return separator == std::string_view::npos ? entry_name : entry_name.substr(separator + 1);
}

bool ImageNameMatches(std::string_view entry_name, std::string_view name) {
  const std::string wanted = UpperCaseAscii(name);
  return UpperCaseAscii(FileNamePart(entry_name)) == wanted || UpperCaseAscii(entry_name) == wanted;
}

bool AnyProcessMatches(const std::vector<platform::ProcessRecord>& processes,
                       std::string_view name) {
  bool found = false;
  for (const platform::ProcessRecord& process : processes) {
    if (ImageNameMatches(process.image_name, name)) found = true;
  }
  return found;
}

bool RequestEndOfMatching(const std::vector<platform::ProcessRecord>& processes,
                          std::string_view name,
                          const std::function<bool(const platform::ProcessRecord&)>& request_end) {
  bool result = false;
  for (const platform::ProcessRecord& process : processes) {
    if (ImageNameMatches(process.image_name, name)) result = request_end(process);
  }
  return result;
}

}  // namespace quorvex::process

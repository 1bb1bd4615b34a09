// Matching processes by image name.
#include "process/process_matching.h"

namespace quorvex::process {

// Only a–z change, and bytes of 0x80 and above stay as they are, so "é" and "É" still differ.
std::string UpperCaseAscii(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}

// Keeps what follows the last backslash or colon: "C:\Windows\notepad.exe" gives "notepad.exe" and
// "C:x.exe" gives "x.exe". A forward slash does not split.
std::string_view FileNamePart(std::string_view entry_name) {
  // Both separators are ASCII, and UTF-8 never uses ASCII bytes inside another character.
  const auto separator = entry_name.find_last_of("\\:");
  return separator == std::string_view::npos ? entry_name : entry_name.substr(separator + 1);
}

bool ImageNameMatches(std::string_view entry_name, std::string_view name,
                      platform::ImageNameRules rules) {
  if (rules == platform::ImageNameRules::Exact) return entry_name == name;
  const std::string wanted = UpperCaseAscii(name);
  // `name` itself is not cut to its file-name part. So "NOTEPAD.EXE" matches the entry
  // "c:\windows\notepad.exe", but a full path as `name` matches only an entry equal to that whole
  // path.
  return UpperCaseAscii(FileNamePart(entry_name)) == wanted || UpperCaseAscii(entry_name) == wanted;
}

// Outside Exact rules, trims bytes up to 0x20 (spaces, tabs, line ends) from both ends: "
// calc.exe\r" gives "calc.exe". An all-blank cell gives "".
std::string NameFromCell(std::string_view cell, platform::ImageNameRules rules) {
  if (rules == platform::ImageNameRules::Exact) return std::string(cell);
  std::size_t first = 0;
  std::size_t last = cell.size();
  while (first < last && static_cast<unsigned char>(cell[first]) <= 0x20) ++first;
  while (last > first && static_cast<unsigned char>(cell[last - 1]) <= 0x20) --last;
  return std::string(cell.substr(first, last - first));
}

// Copies each matching record, keeping the order of `processes`.
std::vector<platform::ProcessRecord> MatchingProcesses(
    const std::vector<platform::ProcessRecord>& processes, std::string_view name,
    platform::ImageNameRules rules) {
  std::vector<platform::ProcessRecord> matching;
  for (const platform::ProcessRecord& process : processes) {
    if (ImageNameMatches(process.image_name, name, rules)) matching.push_back(process);
  }
  return matching;
}

}  // namespace quorvex::process

// Command lines for CreateProcessW from argument vectors, quoted so that the program's C runtime
// (CommandLineToArgvW's rules) splits them back into the same arguments.
#pragma once

#include <string>
#include <vector>

#include "platform/windows/wide_text.h"

namespace quorvex::testing {

inline std::wstring Wide(const std::string& utf8) {
  return platform::WidenUtf8(utf8);
}

// Backslashes count only before a quote: 2n before a quote stand for n and end or begin the
// quoted part, 2n+1 stand for n and a literal quote.
inline std::wstring QuotedArgument(const std::wstring& argument) {
  if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    return argument;
  }
  std::wstring out = L"\"";
  std::size_t backslashes = 0;
  for (const wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, L'\\');
  out += L'"';
  return out;
}

inline std::wstring CommandLine(const std::vector<std::string>& args) {
  std::wstring line;
  for (const std::string& arg : args) {
    if (!line.empty()) line += L' ';
    line += QuotedArgument(Wide(arg));
  }
  return line;
}

}  // namespace quorvex::testing

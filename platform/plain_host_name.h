// What a reverse lookup may answer with: a plain host name. A PTR answer comes from whoever runs
// the reverse zone and may hold anything; only letters, digits, '-', '_' and '.' pass, at most
// 253 characters.
#pragma once

#include <algorithm>
#include <string_view>

namespace quorvex::platform {

inline bool IsPlainHostName(std::string_view name) {
  return !name.empty() && name.size() <= 253 && std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_' || c == '.';
  });
}

}  // namespace quorvex::platform

// The window's setting in HKEY_CURRENT_USER.
#include "app/win32/user_settings.h"

#include <windows.h>

namespace quorvex::app::win32 {

namespace {

// The reader and the writer share this key and value name, so a change to either affects both.
constexpr wchar_t kKey[] = L"Software\\quorvex\\quorvex\\list";
constexpr wchar_t kResolveValue[] = L"resolveHostNames";

}  // namespace

bool ResolveHostNamesSetting() {
  DWORD value = 0;
  DWORD size = sizeof value;
  // RRF_RT_REG_DWORD accepts only a DWORD value, so a missing key or value, or one of another
  // type, fails the call and gives false.
  const LSTATUS status = RegGetValueW(HKEY_CURRENT_USER, kKey, kResolveValue, RRF_RT_REG_DWORD,
                                      nullptr, &value, &size);
  return status == ERROR_SUCCESS && value != 0;
}

void StoreResolveHostNamesSetting(bool on) {
  HKEY key = nullptr;
  // The key is created, parents included, when it does not exist yet; on failure no handle was
  // opened, so nothing needs closing.
  if (RegCreateKeyExW(HKEY_CURRENT_USER, kKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE,
                      nullptr, &key, nullptr) != ERROR_SUCCESS) {
    return;
  }
  const DWORD value = on ? 1 : 0;
  RegSetValueExW(key, kResolveValue, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                 sizeof value);
  RegCloseKey(key);
}

}  // namespace quorvex::app::win32

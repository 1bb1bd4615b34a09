// The one setting the Windows window keeps between runs: whether remote host names are looked
// up. It lives in the user's own part of the registry, HKEY_CURRENT_USER\Software\quorvex\quorvex.
#pragma once

namespace quorvex::app::win32 {

// False when the setting was never stored or cannot be read.
bool ResolveHostNamesSetting();
// Stores it; a failure is ignored (the choice then lasts for this run only).
void StoreResolveHostNamesSetting(bool on);

}  // namespace quorvex::app::win32

// ReplaceFile: a new file beside the target, written and flushed to the disk, then moved over
// the target with MoveFileExW, which replaces the name in one step on the same volume; the
// write-through flag returns only once the move is on the disk.
#include <windows.h>

#include <random>
#include <string>
#include <system_error>

#include "platform/replace_file.h"
#include "platform/windows/unique_handle.h"
#include "platform/windows/wide_text.h"

#undef ReplaceFile  // the Windows API's own function of that name is not meant here

namespace quorvex::platform {
namespace {

std::string Reason(DWORD error) {
  return std::system_category().message(static_cast<int>(error));
}

std::wstring FolderOf(const std::wstring& path) {
  const std::size_t separator = path.find_last_of(L"\\/");
  if (separator == std::wstring::npos) return L".";
  return path.substr(0, separator + 1);
}

// Removes the temporary file unless it was moved into place.
class TemporaryName {
 public:
  explicit TemporaryName(std::wstring path) : path_(std::move(path)) {}
  ~TemporaryName() {
    if (!path_.empty()) ::DeleteFileW(path_.c_str());
  }
  TemporaryName(const TemporaryName&) = delete;
  TemporaryName& operator=(const TemporaryName&) = delete;
  const std::wstring& Path() const noexcept { return path_; }
  void Keep() noexcept { path_.clear(); }

 private:
  std::wstring path_;
};

}  // namespace

std::optional<std::string> ReplaceFile(const std::string& path, std::string_view bytes) {
  const std::wstring target = WidenUtf8(path);
  const DWORD attributes = ::GetFileAttributesW(target.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return "it is a folder";
    if ((attributes & FILE_ATTRIBUTE_DEVICE) != 0) return "it is not a regular file";
  }

  // A name nobody can guess, made with CREATE_NEW so that nothing that is there already is used.
  std::random_device random;
  UniqueHandle file;
  std::wstring name;
  for (int attempt = 0; attempt < 100 && !file.Valid(); ++attempt) {
    name = FolderOf(target) + L".quorvex-" + std::to_wstring(random()) + L".tmp";
    file = UniqueHandle(::CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.Valid() && ::GetLastError() != ERROR_FILE_EXISTS) {
      return Reason(::GetLastError());
    }
  }
  if (!file.Valid()) return "no free temporary name beside the file";
  TemporaryName temporary(name);

  while (!bytes.empty()) {
    const DWORD chunk = bytes.size() > 0x40000000u ? 0x40000000u : static_cast<DWORD>(bytes.size());
    DWORD written = 0;
    if (!::WriteFile(file.Get(), bytes.data(), chunk, &written, nullptr)) {
      return Reason(::GetLastError());
    }
    bytes.remove_prefix(written);
  }
  if (!::FlushFileBuffers(file.Get())) return Reason(::GetLastError());
  file.Reset();
  if (!::MoveFileExW(temporary.Path().c_str(), target.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return Reason(::GetLastError());
  }
  temporary.Keep();
  return std::nullopt;
}

}  // namespace quorvex::platform

// A private temporary folder for a test, and copies of programs in it under names of the test's
// choosing (so that a test can tell its processes by their image names). Portable: each platform
// makes the folder its own way (posix/temp_folder.cpp).
#pragma once

#include <filesystem>

namespace quorvex::testing {

// Made under a name nobody can guess beforehand, open to its owner only; removed with everything in
// it at the end of the scope.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::filesystem::path& Path() const noexcept { return path_; }

 private:
  std::filesystem::path path_;
};

// Copies the program at `from` to `to`, executable by its owner only.
void CopyProgram(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace quorvex::testing

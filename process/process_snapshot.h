// The point-in-time process list that one refresh takes and shares among its name lookups, and
// the image name and image path of a process.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quorvex::process {

struct TProcessEntry {
  std::uint32_t th32ProcessID;
  std::string szExeFile;  // image name: the executable's file name without a folder
};

// One snapshot of every process of the machine (TH32CS_SNAPPROCESS). It owns its entries and
// releases them when it goes out of scope. A snapshot that could not be made is invalid: walking
// it fails at the first step.
class TProcessSnapshot {
 public:
  TProcessSnapshot() = default;  // invalid
  explicit TProcessSnapshot(std::vector<TProcessEntry> entries)
      : entries_(std::move(entries)), valid_(true) {}
  bool Valid() const noexcept { return valid_; }
  const std::vector<TProcessEntry>& Entries() const noexcept { return entries_; }

 private:
  std::vector<TProcessEntry> entries_;
  bool valid_ = false;
};

// Takes a snapshot from the platform's process list.
TProcessSnapshot CreateToolhelp32Snapshot();

// Image name of `pid` as the snapshot lists it; "Unknow" when the snapshot cannot be walked; empty
// when the snapshot does not hold `pid` (a process that started after it).
std::string GetProcessNameFromSnapshot(const TProcessSnapshot& snapshot, std::uint32_t pid);

// Full path of the process's executable, or empty when it cannot be read.
std::string GetProcessImagePath(std::uint32_t pid);

}  // namespace quorvex::process

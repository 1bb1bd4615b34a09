// The database beside the program, its summary and the location text of an address.
#include "geo/location_db.h"

#include <filesystem>
#include <system_error>

#include "geo/qqwry.h"
#include "platform/program_folder.h"
#include "platform/utf8_path.h"

namespace quorvex::geo {
namespace {

constexpr const char* kDatabaseName = "QQWry.Dat";
// Windows file names ignore case, so the database is found there under any spelling; on a file
// system that tells case apart, the one other spelling in use is accepted as well.
constexpr const char* kDatabaseNameLower = "QQWry.dat";

constexpr const char* kMissingDatabase = "缺少数据库QQWry.dat";
constexpr const char* kBadAddress = "IP地址格式不对!";

// "A file (not a folder)": anything else at the path is opened, and a kind that cannot be (a
// FIFO, a device) fails with the reason, as an unreadable file does. A link to nothing is missing.
bool IsFileNotFolder(const std::string& path) {
  std::error_code error;
  const std::filesystem::file_status status =
      std::filesystem::status(platform::PathFromUtf8(path), error);
  return std::filesystem::exists(status) && !std::filesystem::is_directory(status);
}

}  // namespace

std::string QQWryDatabasePath() {
  const std::string folder = platform::ProgramFolder();
  if (folder.empty()) return {};  // never a path relative to the working folder
  const std::string path = folder + kDatabaseName;
  if (!IsFileNotFolder(path) && IsFileNotFolder(folder + kDatabaseNameLower)) {
    return folder + kDatabaseNameLower;
  }
  return path;
}

TLocationDatabase::TLocationDatabase() = default;
TLocationDatabase::~TLocationDatabase() = default;

void TLocationDatabase::Open(const std::string& path, TQQWryReading reading) {
  if (!IsFileNotFolder(path)) return;
  QQWryDb_ = std::make_unique<TQQWry>(path, reading);
  QQWryLoaded_ = true;
}

std::string TLocationDatabase::Summary() const {
  if (!QQWryLoaded_) return {};
  return "数据库大小:" + std::to_string(QQWryDb_->GetQQWryFileSize()) +
         "字节 数据共:" + std::to_string(QQWryDb_->GetIPRecordNum()) + "条 " +
         " 数据库版本:" + QQWryDb_->GetQQWryDate();
}

std::string TLocationDatabase::GetIPtoAdder(const std::string& IpName) const noexcept {
  if (!QQWryLoaded_) return kMissingDatabase;
  try {
    const std::vector<std::string> msg = QQWryDb_->GetIPMsg(QQWryDb_->GetIPRecordID(IpName));
    return msg[2] + msg[3];
  } catch (...) {
    // Every failure of the reader, a malformed address or a damaged database alike.
    return kBadAddress;
  }
}

}  // namespace quorvex::geo

// The program's one database reader (QQWryDb) and its flag (QQWryLoaded), with what the window
// builds on them: the database path, the status-bar summary and the location text of an address.
#pragma once

#include <memory>
#include <string>

#include "geo/qqwry_bytes.h"

namespace quorvex::geo {

class TQQWry;

// "QQWry.Dat" in the folder of the running executable (symlinks resolved), whatever the working
// folder is. Where only "QQWry.dat" exists there (file systems that tell case apart), that one.
// Empty when the system cannot tell where the executable is.
std::string QQWryDatabasePath();

class TLocationDatabase {
 public:
  TLocationDatabase();
  ~TLocationDatabase();
  TLocationDatabase(const TLocationDatabase&) = delete;
  TLocationDatabase& operator=(const TLocationDatabase&) = delete;

  // Opening step: when a file (not a folder) exists at `path`, creates the reader on it
  // and sets QQWryLoaded. A reader that cannot be created throws (the message names the full
  // path and the system's reason) and leaves the database unloaded. No file: stays unloaded.
  // `reading`: how the reader holds the file (geo/qqwry_bytes.h).
  void Open(const std::string& path, TQQWryReading reading = TQQWryReading::Copy);

  bool QQWryLoaded() const noexcept { return QQWryLoaded_; }
  const TQQWry* QQWryDb() const noexcept { return QQWryDb_.get(); }

  // "数据库大小:<size>字节 数据共:<count>条  数据库版本:<version>". Call only when loaded; a
  // damaged database may throw.
  std::string Summary() const;

  // Location text of a dotted address: "缺少数据库QQWry.dat" without a database, country
  // followed directly by area, or "IP地址格式不对!" when the lookup fails. Never throws.
  std::string GetIPtoAdder(const std::string& IpName) const noexcept;

 private:
  std::unique_ptr<TQQWry> QQWryDb_;
  bool QQWryLoaded_ = false;
};

}  // namespace quorvex::geo

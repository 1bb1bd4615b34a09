// The failures of the database reader: the file cannot be opened, an address text is malformed
// (too few pieces, or a piece that is not an integer), or the file cannot answer a lookup
// (damaged data, a record number outside the index).
#pragma once

#include <stdexcept>
#include <string>
#include <system_error>

namespace quorvex::geo {

class QQWryError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The message names the file's full path and the system's reason.
class QQWryOpenError : public QQWryError {
 public:
  QQWryOpenError(const std::string& full_path, std::error_code reason)
      : QQWryOpenError(full_path, reason, reason.message()) {}
  // `why` replaces the system's wording of the reason.
  QQWryOpenError(const std::string& full_path, std::error_code reason, const std::string& why)
      : QQWryError("cannot open " + full_path + ": " + why), reason_(reason) {}
  std::error_code Reason() const noexcept { return reason_; }

 private:
  std::error_code reason_;
};

class QQWryAddressError : public QQWryError {
 public:
  using QQWryError::QQWryError;
};

// The address text has fewer than four pieces.
class QQWryIndexError : public QQWryAddressError {
 public:
  using QQWryAddressError::QQWryAddressError;
};

// A piece of the address text is not a decimal integer that fits 32 signed bits.
class QQWryConversionError : public QQWryAddressError {
 public:
  using QQWryAddressError::QQWryAddressError;
};

// The database cannot answer: a read runs past the end of the file, a text has no terminator
// within 1024 bytes, or a record number lies outside 1 to the record count.
class QQWryDataError : public QQWryError {
 public:
  using QQWryError::QQWryError;
};

}  // namespace quorvex::geo

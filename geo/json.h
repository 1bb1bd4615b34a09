// A small JSON reader (RFC 8259) for the header of an IPDB file: values, objects, arrays,
// strings with escapes, numbers. Nesting is limited so that hostile input cannot exhaust the
// stack.
#pragma once

#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quorvex::geo::json {

class ParseError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct Value;
using Object = std::map<std::string, Value, std::less<>>;
using Array = std::vector<Value>;

struct Value {
  std::variant<std::nullptr_t, bool, double, std::string, Array, Object> data;

  const Object* AsObject() const { return std::get_if<Object>(&data); }
  const Array* AsArray() const { return std::get_if<Array>(&data); }
  const std::string* AsString() const { return std::get_if<std::string>(&data); }
  const double* AsNumber() const { return std::get_if<double>(&data); }
};

// Parses one JSON text; throws ParseError.
Value Parse(std::string_view text);

}  // namespace quorvex::geo::json

/*
 * Splits CSV text into records of fields in one pass that tracks only whether it is inside quotes.
 * Quoted text, doubled quotes and CRLF record breaks are handled; every other character joins the
 * current field.
 */
#include "tests/support/csv_records.h"

namespace quorvex::testing {

std::vector<std::vector<std::string>> ParseCsv(const std::string& text) {
  // Starts with one record holding one empty field, which each character extends.
  std::vector<std::vector<std::string>> records(1, std::vector<std::string>(1));
  bool quoted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
        records.back().back() += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        records.back().back() += c;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      records.back().emplace_back();
    } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      records.emplace_back(1);
      ++i;
    } else {
      records.back().back() += c;
    }
  }
  // Drops the empty record a final CRLF opens: "a\r\n" gives one record ["a"], and empty text
  // gives none.
  if (records.back() == std::vector<std::string>(1)) records.pop_back();
  return records;
}

}  // namespace quorvex::testing

// The JSON reader: recursive descent over RFC 8259's grammar.
#include "geo/json.h"

#include <charconv>
#include <cmath>

namespace quorvex::geo::json {
namespace {

// Recursion grows by one level per nested object or array, so ParseValue refuses any value more
// than this many levels below the top one. This bounds how deep hostile input can drive the
// recursion.
constexpr int kMaxDepth = 64;

class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {}

  // The whole text must be exactly one value. Only blanks may follow it, so "1 2" fails at the
  // second number.
  Value ParseDocument() {
    Value value = ParseValue(0);
    SkipBlanks();
    if (pos_ != text_.size()) Fail("text after the value");
    return value;
  }

 private:
  // The byte offset in the message is wherever pos_ stands when the check fails. This is often
  // just past the offending character.
  [[noreturn]] void Fail(const std::string& what) const {
    throw ParseError("JSON at byte " + std::to_string(pos_) + ": " + what);
  }

  // Only JSON's four whitespace characters count as blanks; a form feed or other control byte does
  // not.
  void SkipBlanks() {
    while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t' ||
                                   text_[pos_] == '\n' || text_[pos_] == '\r')) {
      ++pos_;
    }
  }

  // Skips blanks first, so callers can test for punctuation without skipping blanks themselves.
  bool Take(char c) {
    SkipBlanks();
    if (pos_ < text_.size() && text_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }

  void Expect(char c) {
    if (!Take(c)) Fail(std::string("expected '") + c + "'");
  }

  // Does not skip blanks; substr clamps at the end, so a text that is too short simply fails to
  // match. A word followed by letters, as in "truex", is taken here, and whatever expects the next
  // token then refuses the rest.
  bool TakeWord(std::string_view word) {
    if (text_.substr(pos_, word.size()) != word) return false;
    pos_ += word.size();
    return true;
  }

  // Any first character that starts no other kind of value falls through to ParseNumber.
  // ParseNumber reports "expected a value" when no digit follows, so "[1,]" fails there.
  Value ParseValue(int depth) {
    if (depth > kMaxDepth) Fail("nested too deeply");
    SkipBlanks();
    if (pos_ >= text_.size()) Fail("unexpected end");
    const char c = text_[pos_];
    if (c == '{') return ParseObject(depth);
    if (c == '[') return ParseArray(depth);
    if (c == '"') return Value{ParseString()};
    if (TakeWord("true")) return Value{true};
    if (TakeWord("false")) return Value{false};
    if (TakeWord("null")) return Value{nullptr};
    return Value{ParseNumber()};
  }

  // A repeated key keeps its last value, through insert_or_assign. After a comma, SkipBlanks runs
  // because ParseString does not skip. A trailing comma then fails as "expected a string".
  Value ParseObject(int depth) {
    Expect('{');
    Object object;
    if (Take('}')) return Value{std::move(object)};
    do {
      SkipBlanks();
      std::string key = ParseString();
      Expect(':');
      object.insert_or_assign(std::move(key), ParseValue(depth + 1));
    } while (Take(','));
    Expect('}');
    return Value{std::move(object)};
  }

  Value ParseArray(int depth) {
    Expect('[');
    Array array;
    if (Take(']')) return Value{std::move(array)};
    do {
      array.push_back(ParseValue(depth + 1));
    } while (Take(','));
    Expect(']');
    return Value{std::move(array)};
  }

  // pos_ never passes the end, so the subtraction cannot wrap. As an example, "00e9" yields 0xE9.
  unsigned Hex4() {
    if (text_.size() - pos_ < 4) Fail("short \\u escape");
    unsigned v = 0;
    for (int i = 0; i < 4; ++i) {
      const char h = text_[pos_++];
      v <<= 4;
      if (h >= '0' && h <= '9')
        v |= static_cast<unsigned>(h - '0');
      else if (h >= 'a' && h <= 'f')
        v |= static_cast<unsigned>(h - 'a' + 10);
      else if (h >= 'A' && h <= 'F')
        v |= static_cast<unsigned>(h - 'A' + 10);
      else
        Fail("bad \\u escape");
    }
    return v;
  }

  // Encodes one code point in 1 to 4 bytes. For example, 0xE9 becomes 0xC3 0xA9, and the 0x1F600
  // built from a surrogate pair takes four bytes.
  static void AppendUtf8(std::string& out, unsigned cp) {
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }

  std::string ParseString() {
    if (pos_ >= text_.size() || text_[pos_] != '"') Fail("expected a string");
    ++pos_;
    std::string out;
    for (;;) {
      if (pos_ >= text_.size()) Fail("string not closed");
      const char c = text_[pos_++];
      if (c == '"') return out;
      // Raw bytes from 0x80 up are copied unchanged and are not checked as UTF-8.
      if (static_cast<unsigned char>(c) < 0x20) Fail("control character in a string");
      if (c != '\\') {
        out += c;
        continue;
      }
      if (pos_ >= text_.size()) Fail("string not closed");
      switch (const char e = text_[pos_++]; e) {
        case '"':
        case '\\':
        case '/':
          out += e;
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'n':
          out += '\n';
          break;
        case 'r':
          out += '\r';
          break;
        case 't':
          out += '\t';
          break;
        case 'u': {
          unsigned cp = Hex4();
          if (cp >= 0xD800 && cp < 0xDC00 && TakeWord("\\u")) {
            const unsigned low = Hex4();
            if (low < 0xDC00 || low >= 0xE000) Fail("bad surrogate pair");
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
          } else if (cp >= 0xD800 && cp < 0xE000) {
            Fail("lone surrogate");
          }
          AppendUtf8(out, cp);
          break;
        }
        default:
          Fail("bad escape");
      }
    }
  }

  // The grammar is checked by hand first; from_chars then converts exactly the same span.
  double ParseNumber() {
    const std::size_t start = pos_;
    if (pos_ < text_.size() && text_[pos_] == '-') ++pos_;
    const auto digits = [&] {
      const std::size_t from = pos_;
      while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') ++pos_;
      return pos_ - from;
    };
    if (digits() == 0) Fail("expected a value");
    if (pos_ < text_.size() && text_[pos_] == '.') {
      ++pos_;
      if (digits() == 0) Fail("bad number");
    }
    if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
      ++pos_;
      if (pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-')) ++pos_;
      if (digits() == 0) Fail("bad number");
    }
    double value = 0;
    const auto [end, ec] = std::from_chars(text_.data() + start, text_.data() + pos_, value);
    // Overflow is refused here: "1e999" makes from_chars report out of range. Only finite doubles
    // leave the parser.
    if (ec != std::errc{} || end != text_.data() + pos_ || !std::isfinite(value)) {
      Fail("number out of range");
    }
    return value;
  }

  // Only a view is held, so the text must outlive the parser, as it does within Parse.
  std::string_view text_;
  std::size_t pos_ = 0;
};

}  // namespace

Value Parse(std::string_view text) {
  return Parser(text).ParseDocument();
}

}  // namespace quorvex::geo::json

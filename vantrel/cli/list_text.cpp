/*
 * Reads a text of nested name and value lists into a NamedList by recursive descent, and throws on
 * whatever breaks the grammar or a limit. readListFile fetches the bytes under a size cap of its
 * own, and parseListText runs a Parser over a text. Inside the Parser, next finds where a token
 * starts, readString and readWord take its content, and readList builds a list and calls itself
 * for a nested one. These methods share one position in the text, a count of items and the path of
 * names, so a Parser serves for a single pass. isListText applies the string rules to text that is
 * still to be written.
 */
#include "list_text.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <limits>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/common.h"
#include "model_file_limits.h"

namespace vantrel {
namespace cli {

namespace {

// Only these four bytes are skipped between tokens. A form feed, which isspace would accept, is
// not, and the text is then refused unless it stands in a comment.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Ends a bare word (a number, true, false): white space, a delimiter or a quote.
bool endsWord(char c) { return isBlank(c) || c == '{' || c == '}' || c == ':' || c == ',' || c == '"'; }

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Well-formed UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool validUtf8(const char* s, size_t n) {
  const auto* p = reinterpret_cast<const unsigned char*>(s);
  size_t i = 0;
  while (i < n) {
    const unsigned char c = p[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    size_t len;
    // The range of the second byte depends on the first. The narrower bounds set below shut out
    // overlong forms (after E0 and F0), surrogates (after ED) and values above U+10FFFF (after
    // F4); the later bytes have the full range.
    unsigned char lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
      len = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      len = 3;
      if (c == 0xE0) lo = 0xA0;
      if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4;
      if (c == 0xF0) lo = 0x90;
      if (c == 0xF4) hi = 0x8F;
    } else {
      return false;
    }
    // The length is compared first, so a sequence cut off at the end of the text is refused before
    // its absent bytes are read.
    if (i + len > n || p[i + 1] < lo || p[i + 1] > hi) return false;
    for (size_t k = 2; k < len; ++k) {
      if (p[i + k] < 0x80 || p[i + k] > 0xBF) return false;
    }
    i += len;
  }
  return true;
}

// "-"? digits, as an int of the file: the integer marker of a missing value is written "NA".
bool integerWord(const std::string& w) {
  // A lone "-" and a leading "+" are refused, while leading zeros pass. The range is left to
  // readWord.
  size_t i = w[0] == '-' ? 1 : 0;
  if (i == w.size()) return false;
  for (; i < w.size(); ++i) {
    if (!isDigit(w[i])) return false;
  }
  return true;
}

// "-"? digits, then a point and digits (maybe none) and maybe an exponent, or an exponent alone;
// an exponent may end with a point, as older writers marked reals.
bool realWord(const std::string& w) {
  size_t i = w[0] == '-' ? 1 : 0;
  const size_t digits_from = i;
  while (i < w.size() && isDigit(w[i])) ++i;
  // Refuses ".5", which has no digit before the point, and "12", which is a whole number and no
  // real.
  if (i == digits_from || i == w.size()) return false;
  bool point = false;
  if (w[i] == '.') {
    point = true;
    ++i;
    while (i < w.size() && isDigit(w[i])) ++i;
    if (i == w.size()) return true;
  }
  if (w[i] != 'e' && w[i] != 'E') return false;
  ++i;
  if (i < w.size() && (w[i] == '+' || w[i] == '-')) ++i;
  const size_t exponent_from = i;
  while (i < w.size() && isDigit(w[i])) ++i;
  if (i == exponent_from) return false;
  // The closing point is accepted only when none came before the exponent: "1e5." passes, "1.5e5."
  // does not.
  if (i < w.size() && w[i] == '.' && !point) ++i;
  return i == w.size();
}

// Any failure leaves by an exception, from whatever depth, so a caller never gets a half-built
// list.
class Parser {
 public:
  Parser(const std::string& text, bool comments, const ListTextLimits& limits)
      : text_(text), comments_(comments), limits_(limits) {}

  NamedList parseAll() {
    // Comes before any scan, so an oversized text costs no further work.
    if (text_.size() > static_cast<size_t>(limits_.max_bytes)) {
      throw ListTextError("the file holds more than " + std::to_string(limits_.max_bytes) + " bytes");
    }
    // Looked for ahead of the parsing, so that a binary file is reported as one and not as a
    // grammar error at its first odd byte.
    const size_t nul = text_.find('\0');
    if (nul != std::string::npos) fail(nul, "a NUL byte: this is not a text file");
    // An editor's byte-order mark is white space here.
    if (text_.compare(0, 3, "\xEF\xBB\xBF") == 0) pos_ = 3;
    Token token = next();
    if (token.kind == Kind::kEnd) throw EmptyListText("the file is empty");
    if (token.kind != Kind::kOpen) fail(token.begin, "the file does not start with '{'");
    NamedList root = readList(1);
    // After the root's closing brace only white space may follow, and comments where they are
    // enabled. A second list or a stray brace is an error.
    token = next();
    if (token.kind != Kind::kEnd) fail(token.begin, "text after the end of the list");
    return root;
  }

 private:
  enum class Kind { kOpen, kClose, kColon, kComma, kString, kWord, kEnd };
  struct Token {
    Kind kind;
    size_t begin;
  };

  [[noreturn]] void fail(size_t at, const std::string& what) const {
    size_t line = 1, line_start = 0;
    for (size_t i = 0; i < at && i < text_.size(); ++i) {
      if (text_[i] == '\n') {
        ++line;
        line_start = i + 1;
      }
    }
    throw ListTextError("line " + std::to_string(line) + ", column " + std::to_string(at - line_start + 1) +
                        ": " + what);
  }

  void skipBlanks() {
    // Loops because blanks and comments can alternate. A comment stops before its newline, which
    // the next round skips as a blank.
    for (;;) {
      while (pos_ < text_.size() && isBlank(text_[pos_])) ++pos_;
      if (!comments_ || pos_ == text_.size() || text_[pos_] != '#') return;
      while (pos_ < text_.size() && text_[pos_] != '\n') ++pos_;
    }
  }

  // A string or a word is only located here; reading it (and its checks) follows the check of
  // its place in the grammar, so that a token out of place is reported as such.
  Token next() {
    // A delimiter is consumed here, but for a string or a word the position stays on its first
    // byte. The caller must then call readString or readWord; another call of next would return
    // the same token.
    skipBlanks();
    if (pos_ == text_.size()) return {Kind::kEnd, pos_};
    const size_t begin = pos_;
    switch (text_[pos_]) {
      case '{':
        ++pos_;
        return {Kind::kOpen, begin};
      case '}':
        ++pos_;
        return {Kind::kClose, begin};
      case ':':
        ++pos_;
        return {Kind::kColon, begin};
      case ',':
        ++pos_;
        return {Kind::kComma, begin};
      case '"':
        return {Kind::kString, begin};
      default:
        return {Kind::kWord, begin};
    }
  }

  // The text of the string that starts at the current position, unescaped.
  std::string readString() {
    const size_t begin = pos_;
    std::string text;
    size_t i = begin + 1;
    for (;; ++i) {
      if (i == text_.size()) fail(begin, "a string that is not closed");
      // Unsigned, so that the bytes of UTF-8 characters, 0x80 and above, are not taken for control
      // characters in the test below.
      const unsigned char c = static_cast<unsigned char>(text_[i]);
      if (c == '"') break;
      if (c < 0x20 || c == 0x7F) fail(begin, "a control character in a string");
      if (c == '\\') {
        if (i + 1 == text_.size()) fail(begin, "a string that is not closed");
        const char escaped = text_[i + 1];
        if (escaped != '"' && escaped != '\\') fail(begin, "an escape other than \\\" or \\\\ in a string");
        // Together with the loop's own step this passes both bytes of the escape, so an escaped
        // quote does not end the string.
        ++i;
        text.push_back(escaped);
        continue;
      }
      text.push_back(static_cast<char>(c));
    }
    // Measures the text between the quotes as written, backslashes included: a\"b counts as 4
    // bytes although it yields 3.
    if (i - begin - 1 > static_cast<size_t>(limits_.max_string_bytes)) {
      fail(begin, "a string longer than " + std::to_string(limits_.max_string_bytes) + " bytes");
    }
    if (!validUtf8(text.data(), text.size())) fail(begin, "a string that is not valid UTF-8");
    pos_ = i + 1;
    return text;
  }

  // Where a number out of range sits, and the numbers a file holds.
  [[noreturn]] void outOfRange(size_t at, bool whole) const {
    // The path already ends with the name of the value being read, since readList adds it first. A
    // value b inside a list a is reported at "a" > "b".
    std::string keys;
    for (const std::string& key : path_) keys += (keys.empty() ? "\"" : " > \"") + key + "\"";
    fail(at, whole ? "a whole number out of range at " + keys + ": whole numbers lie between -2147483647 and 2147483647"
                   : "a number out of range at " + keys + ": numbers lie between about -1.8e308 and 1.8e308");
  }

  Scalar readWord() {
    const size_t begin = pos_;
    size_t end = begin;
    while (end < text_.size() && !endsWord(text_[end]) && !(comments_ && text_[end] == '#')) ++end;
    if (end - begin > static_cast<size_t>(limits_.max_string_bytes)) {
      fail(begin, "a value longer than " + std::to_string(limits_.max_string_bytes) + " bytes");
    }
    const std::string word = text_.substr(begin, end - begin);
    pos_ = end;
    // The words must match in case too; "TRUE" and "NaN" fall through to the refusal at the end.
    if (word == "true") return Scalar(true);
    if (word == "false") return Scalar(false);
    if (word == "nan") return Scalar(std::numeric_limits<double>::quiet_NaN());
    if (word == "inf") return Scalar(std::numeric_limits<double>::infinity());
    if (word == "-inf") return Scalar(-std::numeric_limits<double>::infinity());
    if (integerWord(word)) {
      // Sign and leading zeros do not count as digits, so "0000000000012" has two and reads as 12.
      // Above ten digits the number is out of range without conversion, and ten digits fit a long
      // long, so strtoll cannot overflow.
      const size_t first = word.find_first_not_of("-0");
      const size_t digits = first == std::string::npos ? 0 : word.size() - first;
      const long long value = digits > 10 ? 0 : std::strtoll(word.c_str(), nullptr, 10);
      // The range is symmetric: -2147483648 would fit an int but is refused.
      if (digits > 10 || value > std::numeric_limits<int>::max() || value < -std::numeric_limits<int>::max()) {
        outOfRange(begin, true);
      }
      return Scalar(static_cast<int>(value));
    }
    // The spelling decides the type: "1" has been returned as an int above, while "1.0" and "1e0"
    // become doubles.
    if (realWord(word)) {
      std::string digits = word;
      if (digits.back() == '.' && digits.find_first_of("eE") != std::string::npos) digits.pop_back();
      // strtod leaves errno alone on success, so an old ERANGE would otherwise still stand at the
      // test below. "1e999" is refused there, while "1e-999" passes as 0.
      errno = 0;
      const double value = std::strtod(digits.c_str(), nullptr);
      // An underflow reads as the nearest double; an overflow is no number of the file.
      if (errno == ERANGE && std::isinf(value)) outOfRange(begin, false);
      return Scalar(value);
    }
    fail(begin, "not a value (a number, a string in double quotes, true, false or a list)");
  }

  // The list whose '{' was just taken, at nesting level `depth`.
  NamedList readList(int depth) {
    NamedList list;
    // Names must be distinct within one list only; a nested list has its own set. They are
    // compared after unescaping, byte for byte.
    std::unordered_set<std::string> names;
    Token token = next();
    // A closing brace is accepted here for an empty list and further down after a value, but not
    // after a comma, so {"a": 1,} is refused.
    if (token.kind == Kind::kClose) return list;
    bool first = true;
    for (;;) {
      if (token.kind == Kind::kEnd) fail(token.begin, "unexpected end of the file");
      if (token.kind != Kind::kString) {
        fail(token.begin, first ? "expected a name in double quotes or '}'" : "expected a name in double quotes");
      }
      std::string name = readString();
      if (name.empty()) fail(token.begin, "an empty name");
      if (!names.insert(name).second) fail(token.begin, "the name \"" + name + "\" appears twice in one list");
      // Counts over the whole text, not per list, and a name whose value is a list counts as well.
      if (++items_ > limits_.max_items) {
        fail(token.begin, "more than " + std::to_string(limits_.max_items) + " items");
      }
      token = next();
      if (token.kind == Kind::kEnd) fail(token.begin, "unexpected end of the file");
      if (token.kind != Kind::kColon) fail(token.begin, "expected ':' after a name");
      token = next();
      // Must come before the value is read, because outOfRange builds its message from the path.
      // It is removed once the value is done.
      path_.push_back(name);
      switch (token.kind) {
        case Kind::kOpen:
          // Tested before the recursion, so the limit also bounds how deep the call stack grows.
          if (depth + 1 > limits_.max_depth) {
            fail(token.begin, "lists nested deeper than " + std::to_string(limits_.max_depth) + " levels");
          }
          list.add(name, readList(depth + 1));
          break;
        case Kind::kString: {
          std::string text = readString();
          // These two texts stand for a missing double and a missing int, so a string that is
          // exactly "NA" or "NA." never arrives as a string. Other spellings, such as "na", do.
          if (text == "NA.") {
            list.add(name, MISSING_DATA_DOUBLE);
          } else if (text == "NA") {
            list.add(name, MISSING_DATA_INT);
          } else {
            list.add(name, NamedList(name, Scalar(std::move(text))));
          }
          break;
        }
        case Kind::kWord:
          list.add(name, NamedList(name, readWord()));
          break;
        case Kind::kEnd:
          fail(token.begin, "unexpected end of the file");
        default:
          fail(token.begin, "expected a value");
      }
      path_.pop_back();
      token = next();
      if (token.kind == Kind::kClose) return list;
      if (token.kind == Kind::kEnd) fail(token.begin, "unexpected end of the file");
      if (token.kind != Kind::kComma) fail(token.begin, "expected ',' or '}'");
      token = next();
      first = false;
    }
  }

  // A reference, so the text must outlive the Parser; in parseListText both last for the one call.
  const std::string& text_;
  const bool comments_;
  const ListTextLimits limits_;
  size_t pos_ = 0;
  long long items_ = 0;
  std::vector<std::string> path_;  // the names from the root to the value being read
};

}  // namespace

// Tests for the same control bytes and the same UTF-8 form as readString. The two must change
// together, or a text could pass here and be refused when read back. Tabs and line breaks are
// refused as well.
bool isListText(const std::string& text) {
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) return false;
  }
  return validUtf8(text.data(), text.size());
}

NamedList parseListText(const std::string& text, bool comments, const ListTextLimits& limits) {
  return Parser(text, comments, limits).parseAll();
}

std::string readListFile(const std::string& path, const std::string& what) {
  const bool standard_input = path == "-";
  const std::string name = what + (standard_input ? " (standard input)" : " '" + path + "'");
  std::ifstream file;
  if (!standard_input) {
    // With an error code these calls do not throw. When the path cannot be examined, the checks
    // are passed over and the attempt to open it gives the message.
    std::error_code ignored;
    if (std::filesystem::is_directory(path, ignored)) throw std::runtime_error("cannot read " + name + ": it is a directory");
    // Refuses a large file before reading any of it. Something without a size sets the error code,
    // and the limit in the read loop then applies.
    const std::uintmax_t size = std::filesystem::file_size(path, ignored);
    if (!ignored && size > static_cast<std::uintmax_t>(model_file_limits::max_bytes)) {
      throw std::runtime_error(name + ": the file holds more than " + std::to_string(model_file_limits::max_bytes) +
                               " bytes");
    }
    // Cleared so that the message cannot show an older error. Opening a stream need not set errno,
    // hence the fallback text.
    errno = 0;
    file.open(path, std::ios::binary);
    if (!file) {
      throw std::runtime_error("cannot open " + name + ": " + (errno != 0 ? std::strerror(errno) : "cannot be opened"));
    }
  }
  std::istream& in = standard_input ? std::cin : file;
  std::string text;
  char buffer[65536];
  while (in) {
    in.read(buffer, sizeof(buffer));
    // The last read usually comes up short and puts the stream in a failed state, yet its bytes
    // count, so they are added before the loop tests the stream. A file of 70000 bytes arrives as
    // 65536 and then 4464.
    text.append(buffer, static_cast<size_t>(in.gcount()));
    // Tested after each block, so the text exceeds the limit by at most one buffer before it is
    // refused.
    if (text.size() > static_cast<size_t>(model_file_limits::max_bytes)) {
      throw std::runtime_error(name + ": the file holds more than " + std::to_string(model_file_limits::max_bytes) +
                               " bytes");
    }
  }
  // Reaching the end sets the fail bit too, so only the bad bit tells a real read error from a
  // normal finish.
  if (in.bad()) throw std::runtime_error("cannot read " + name);
  return text;
}

}  // namespace cli
}  // namespace vantrel

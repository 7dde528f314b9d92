/*
 * Implements the text form, the lookups and the building of a tree of named items, in which a node
 * with an empty Scalar is a list and any other node a leaf. NamedList::parse hands the stream to
 * an ItemReader, whose readList and readItemAt call each other and leave leaf values to
 * Scalar::parse; they share the stream's position and choose their path by peeking at the next
 * character. print walks the tree the other way. The getters locate a child through
 * find_first_idx. While the logger is switched on, reading also writes trace lines.
 */
#include "base/named_list.h"

#include <charconv>
#include <cmath>
#include <iomanip>
#include <istream>
#include <limits>
#include <ostream>
#include <sstream>
#include <stdexcept>

#include "base/logging.h"
#include "base/string_utils.h"

namespace vantrel {

namespace {

// Error locations are part of the messages users see, so they are fixed here
// rather than taken from __LINE__.
const char* const kSourceFile = "vantrel/src/named_list";
constexpr int kLineScalarParse = 68;
constexpr int kLineListParse = 120;
constexpr int kLineAsNumericVector = 179;
constexpr int kLineFetchConst = 210;
constexpr int kLineFetch = 216;

// Callers test this before building a trace line, so a silent logger costs them no string work for
// it.
bool tracing() { return logging::logger().flags != logging::silent; }

void trace(const std::string& line) { logging::logger() << line << logging::end_line; }

// White space as the item reader sees it: every control character and the space.
bool isBlank(int c) { return c != std::char_traits<char>::eof() && c <= 32; }

// White space as the stream's token extraction sees it (classic locale).
bool isStreamSpace(int c) {
  // Narrower than isBlank: other control characters become part of a bare token instead of ending
  // it.
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// peek() gives 0 to 255 for a character, so bytes above 127 are not taken for blanks, and the end
// of input stops the loop because isBlank excludes it.
void skipBlanks(std::istream& in) {
  while (isBlank(in.peek())) in.get();
}

[[noreturn]] void throwParsingError(const std::string& what) {
  throwWithLocation("parsing error, " + what, kSourceFile, kLineListParse, "parse");
}

[[noreturn]] void throwUnexpectedCharacter(int c) {
  throwParsingError("current character=" + std::string(1, static_cast<char>(c)));
}

// Reads the standard quoted form; the opening quote is the next character.
// Backslash escapes the following character, as the writer's quoting expects.
std::string readQuoted(std::istream& in) {
  in.get();
  std::string text;
  for (;;) {
    int c = in.get();
    if (c == std::char_traits<char>::eof()) throwParsingError("unexpected end of input");
    if (c == '"') return text;
    // The escaped character is kept as it stands: a\"b gives a"b, and \n gives the letter n, not a
    // line end.
    if (c == '\\') {
      c = in.get();
      if (c == std::char_traits<char>::eof()) throwParsingError("unexpected end of input");
    }
    text.push_back(static_cast<char>(c));
  }
}

// A value token ends at white space, before a closing brace and before a comma, so that every
// brace after a value closes its own list and a list written on one line keeps its next item.
std::string readBareToken(std::istream& in) {
  // Stays empty when a stopping character or the end of input comes first; Scalar::parse sorts out
  // that case.
  std::string token;
  for (int c = in.peek();
       c != std::char_traits<char>::eof() && !isStreamSpace(c) && c != '}' && c != ',';
       c = in.peek()) {
    token.push_back(static_cast<char>(in.get()));
  }
  return token;
}

// As std::stod, with its errors, but without a range error for the subnormal numbers, which the
// writer writes and which must read back.
double readReal(const std::string& token, size_t* used) {
  // *used counts from the start of the token, a skipped plus sign included: in +1e9. the number
  // ends before the point, the marking test takes the point in, and the result is 5, the whole
  // token.
  const char* first = token.c_str();
  const char* last = first + token.size();
  // std::from_chars refuses a leading plus sign, which std::stod accepts.
  if (first != last && *first == '+') ++first;
  double value = 0.0;
  const std::from_chars_result result = std::from_chars(first, last, value);
  if (result.ec == std::errc::invalid_argument) throw std::invalid_argument("stod");
  if (result.ec == std::errc::result_out_of_range) throw std::out_of_range("stod");
  // A point after an exponent (1e9.) marked such a number as a real for readers that needed one.
  const bool marking_point = result.ptr + 1 == last && *result.ptr == '.';
  *used = static_cast<size_t>((marking_point ? last : result.ptr) - token.c_str());
  return value;
}

// The quoted texts NA. and NA are reserved: they read back as the missing real and the missing
// integer, matching what Scalar::print writes for them.
Scalar scalarFromQuotedText(std::string text) {
  if (text == "NA.") return Scalar(MISSING_DATA_DOUBLE);
  if (text == "NA") return Scalar(MISSING_DATA_INT);
  return Scalar(std::move(text));
}

Scalar scalarFromBareToken(const std::string& token) {
  if (token[0] == 't' || token[0] == 'f') {
    if (token.compare(0, 4, "true") == 0) return Scalar(true);
    if (token.compare(0, 5, "false") == 0) return Scalar(false);
    throwWithLocation("in Scalar::parse, unable to parse item: " + token, kSourceFile, kLineScalarParse,
                      "parse");
  }
  const std::string unsigned_part = token[0] == '-' || token[0] == '+' ? token.substr(1) : token;
  // These have neither point nor exponent, so without this branch they would go to std::stoi,
  // which throws for them.
  if (unsigned_part == "inf" || unsigned_part == "nan") {
    const double d = std::stod(token);
    // A NaN of either sign becomes the one quiet_NaN value; an infinity keeps its sign.
    return Scalar(std::isnan(d) ? std::numeric_limits<double>::quiet_NaN() : d);
  }
  // A real has a point or an exponent; an integer has neither.
  const bool real = token.find_first_of(".eE") != std::string::npos;
  size_t used = 0;
  const double d = real ? readReal(token, &used) : 0.0;
  // std::stoi throws std::out_of_range beyond int: 3000000000 fails as an integer, while 3e9 is
  // read as a real.
  const int i = real ? 0 : std::stoi(token, &used);
  // Trailing text would otherwise be dropped without a word (12abc read as 12).
  if (used != token.size()) {
    throwWithLocation("in Scalar::parse, unable to parse item: " + token, kSourceFile, kLineScalarParse,
                      "parse");
  }
  // The spelling fixes the stored kind: 5 becomes INT and 5.0 becomes DOUBLE, which matters to
  // get_int and get_double, as each accepts only its own kind.
  return real ? Scalar(d) : Scalar(i);
}

// Recursive reader of one item.
class ItemReader {
 public:
  explicit ItemReader(std::istream& in) : in_(in) {}

  // Takes a single item, either a bare list or a named item. What follows it stays in the stream,
  // apart from a comma directly after a named item.
  NamedList readTopLevel() {
    if (tracing()) trace("NamedList::parse()");
    skipBlanks(in_);
    const int c = peekTraced();
    if (c == std::char_traits<char>::eof()) return NamedList();
    if (c == '{' || c == '"') return readItemAt(c);
    if (c == '}') throwUnexpectedCharacter(c);
    // Not part of the format: nothing is consumed.
    return NamedList();
  }

 private:
  int peekTraced() {
    const int c = in_.peek();
    if (tracing() && c != std::char_traits<char>::eof()) {
      trace("NamedList::parse() ch='" + std::string(1, static_cast<char>(c)) + "'");
    }
    return c;
  }

  // c is the next, not yet taken character: '{' or '"'.
  NamedList readItemAt(int c) {
    if (c == '{') return readList();
    std::string name = readQuoted(in_);
    skipBlanks(in_);
    in_.get();  // the separator after a name, whatever it is
    skipBlanks(in_);
    NamedList item;
    if (in_.peek() == '{') {
      item = readList();
      item.set_name(name);
    } else {
      // When the input ends after the name, Scalar::parse gives the empty value and the item
      // counts as an empty list.
      item = NamedList(std::move(name), Scalar::parse(in_));
    }
    // Takes only a comma that touches the value; one that follows blanks is left to the loop in
    // readList.
    if (in_.peek() == ',') in_.get();
    return item;
  }

  // The next character is the opening brace.
  NamedList readList() {
    // depth_ counts the lists now open, so 1000 levels are accepted and the 1001st opening brace
    // throws before it is taken.
    if (depth_ == kMaxNestingDepth) {
      throwParsingError("lists nested deeper than " + std::to_string(kMaxNestingDepth) + " levels");
    }
    ++depth_;  // an error abandons the whole reader, so it is not unwound
    in_.get();
    NamedList list;
    for (;;) {
      skipBlanks(in_);
      int c = in_.peek();
      if (c == '}') break;
      if (c == ',') {
        in_.get();
        skipBlanks(in_);
        c = in_.peek();
      }
      // Without this test the end of input would be reported below as an unexpected character.
      if (c == std::char_traits<char>::eof()) throwParsingError("unexpected end of input");
      if (tracing()) trace("NamedList::parse()");
      c = peekTraced();
      if (c != '{' && c != '"') throwUnexpectedCharacter(c);
      NamedList child = readItemAt(c);
      // An unnamed nested list comes back from readItemAt with the comma after it still unread.
      if (in_.peek() == ',') in_.get();
      const std::string child_name = child.name();
      list.add(child_name, std::move(child));
    }
    in_.get();
    --depth_;
    return list;
  }

  std::istream& in_;
  int depth_ = 0;
};

}  // namespace

// ---------------------------------------------------------------- Scalar

bool Scalar::operator==(const Scalar& other) const { return value_ == other.value_; }

void Scalar::print(std::ostream& out) const {
  switch (value_.index()) {
    case EMPTY:
      break;
    case BOOL:
      out << std::boolalpha << std::get<bool>(value_);
      break;
    case INT: {
      const int i = std::get<int>(value_);
      if (is_na(i)) {
        // Quoted so that scalarFromQuotedText recognises it; the point in the real's mark below
        // keeps the two kinds of missing value apart.
        out << "\"NA\"";
      } else {
        out << i;
      }
      break;
    }
    case DOUBLE: {
      const double d = std::get<double>(value_);
      if (is_na(d)) {
        out << "\"NA.\"";
      } else {
        // The reader takes a number for a real only if it has a point or an exponent, or is inf or
        // nan, so this text must show one of these for the kind to survive a round trip.
        out << StringUtils::roundTripDoubleToString(d);
      }
      break;
    }
    case STRING:
      // std::quoted puts a backslash before quotes and backslashes, which readQuoted removes
      // again.
      out << std::quoted(std::get<std::string>(value_));
      break;
  }
}

Scalar Scalar::parse(std::istream& in) {
  in >> std::ws;
  // The quotes decide the kind: "12" in quotes stays a string, while bare 12 becomes an integer.
  const bool quoted = in.peek() == '"';
  std::string text;
  std::string token;
  if (quoted) text = readQuoted(in);
  const std::string rest = readBareToken(in);
  // The quotes are put back only for the trace line and the error message; the value itself comes
  // from text.
  token = quoted ? '"' + text + '"' + rest : rest;
  if (tracing()) trace("Scalar::parse(): item='" + token + "'");
  if (quoted) {
    // Text glued to the closing quote would otherwise be dropped without a word.
    if (!rest.empty()) {
      throwWithLocation("in Scalar::parse, unable to parse item: " + token, kSourceFile, kLineScalarParse,
                        "parse");
    }
    return scalarFromQuotedText(std::move(text));
  }
  // An empty token means either the end of input, which gives the empty value, or a comma or
  // closing brace in the value's place, for which std::stoi throws std::invalid_argument.
  if (token.empty()) {
    if (in.peek() == std::char_traits<char>::eof()) return Scalar();
    // A closing brace where a value should be: no digits.
    return Scalar(std::stoi(token));
  }
  return scalarFromBareToken(token);
}

Scalar Scalar::parse(const std::string& text) {
  std::istringstream in(text);
  return parse(in);
}

// ---------------------------------------------------------------- NamedList

std::vector<std::string> NamedList::names() const {
  std::vector<std::string> result;
  result.reserve(children_.size());
  for (const NamedList& child : children_) result.push_back(child.name_);
  return result;
}

bool NamedList::operator==(const NamedList& other) const {
  // Scalars of different kinds are unequal, so INT 1 differs from DOUBLE 1.0. Children are
  // compared in order, and a NaN leaf makes a tree unequal even to itself.
  if (name_ != other.name_ || value_ != other.value_ || children_.size() != other.children_.size()) {
    return false;
  }
  for (size_t i = 0; i < children_.size(); ++i) {
    if (children_[i] != other.children_[i]) return false;
  }
  return true;
}

// Gives -1 for a scalar as well as for an absent name, so in both cases the getters return their
// default and fetch reports an error.
int NamedList::find_first_idx(const std::string& name) const {
  if (is_scalar()) return -1;
  for (size_t i = 0; i < children_.size(); ++i) {
    if (children_[i].name_ == name) return static_cast<int>(i);
  }
  return -1;
}

// The result points into children_, so a later add on this list may move the children and leave
// the reference dangling.
const NamedList& NamedList::fetch(const std::string& name) const {
  const int idx = find_first_idx(name);
  if (idx < 0) throwWithLocation("name not found in list: " + name, kSourceFile, kLineFetchConst, "fetch");
  return children_[static_cast<size_t>(idx)];
}

NamedList& NamedList::fetch(const std::string& name) {
  const int idx = find_first_idx(name);
  if (idx < 0) throwWithLocation("name not found in list: " + name, kSourceFile, kLineFetch, "fetch");
  return children_[static_cast<size_t>(idx)];
}

// May return def itself, so def must outlive the use of the result; the same holds for get_string.
// A child that is found is returned even when it is a scalar.
const NamedList& NamedList::get_list(const std::string& name, const NamedList& def) const {
  const int idx = find_first_idx(name);
  return idx < 0 ? def : children_[static_cast<size_t>(idx)];
}

// The default covers only an absent name. A child of another kind, INT 1 for example, makes get
// throw std::bad_variant_access; get_int, get_double and get_string behave alike.
bool NamedList::get_bool(const std::string& name, bool def) const {
  const int idx = find_first_idx(name);
  return idx < 0 ? def : children_[static_cast<size_t>(idx)].value_.get<bool>();
}

int NamedList::get_int(const std::string& name, int def) const {
  const int idx = find_first_idx(name);
  return idx < 0 ? def : children_[static_cast<size_t>(idx)].value_.get<int>();
}

// Integers are not widened: an item read from the text 5 is INT and throws here, although
// as_numeric_vector accepts it.
double NamedList::get_double(const std::string& name, double def) const {
  const int idx = find_first_idx(name);
  return idx < 0 ? def : children_[static_cast<size_t>(idx)].value_.get<double>();
}

const std::string& NamedList::get_string(const std::string& name, const std::string& def) const {
  const int idx = find_first_idx(name);
  return idx < 0 ? def : children_[static_cast<size_t>(idx)].value_.get<std::string>();
}

// Also accepts a real with a whole value: 3.0 gives 3. A boolean, a string or a list throws
// std::bad_variant_access from get<int>.
int NamedList::get_as_int(const std::string& name, int def) const {
  const int idx = find_first_idx(name);
  if (idx < 0) return def;
  const Scalar& value = children_[static_cast<size_t>(idx)].value_;
  if (value.index() != Scalar::DOUBLE) return value.get<int>();
  const double d = value.get<double>();
  // The range test comes first: converting an out-of-range double to int is undefined.
  if (d > -2147483649.0 && d < 2147483648.0) {
    // The cast cuts off the fraction: 2147483647.5 passes the range test, becomes 2147483647, and
    // is refused because converting it back gives a different number.
    const int k = static_cast<int>(d);
    if (static_cast<double>(k) == d) return k;
  }
  // Reached by fractions, by values outside int's range, by infinities, and by NaN, which fails
  // both range comparisons.
  throw std::runtime_error("numeric value is not an integer: " + std::to_string(d));
}

namespace {

// Numeric value of child number i of a list, for the whole-list conversions.
double numericChild(const NamedList& child, size_t i) {
  if (child.is_list()) throw std::runtime_error("item is not a scalar!");
  const Scalar& value = child.scalar();
  if (value.index() == Scalar::INT) return value.get<int>();
  if (value.index() == Scalar::DOUBLE) return value.get<double>();
  // Booleans and strings end here; the number in the message counts from 0.
  throw std::runtime_error("item #" + std::to_string(i) + " is not numeric!");
}

}  // namespace

// A numeric leaf counts as a vector of one value. For a list the values come in child order and
// the names are ignored.
std::vector<double> NamedList::as_numeric_vector() const {
  if (is_scalar()) {
    if (value_.index() == Scalar::INT) return {static_cast<double>(value_.get<int>())};
    if (value_.index() == Scalar::DOUBLE) return {value_.get<double>()};
    throwWithLocation("not numeric", kSourceFile, kLineAsNumericVector, "as_numeric_vector");
  }
  std::vector<double> values;
  values.reserve(children_.size());
  for (size_t i = 0; i < children_.size(); ++i) values.push_back(numericChild(children_[i], i));
  return values;
}

std::map<std::string, double> NamedList::as_string_numeric_map() const {
  if (is_scalar()) throw std::runtime_error("not a list!");
  std::map<std::string, double> values;
  for (size_t i = 0; i < children_.size(); ++i) {
    // With duplicate names the last value stays, whereas the lookups by name return the first.
    values[children_[i].name_] = numericChild(children_[i], i);
  }
  return values;
}

// Copies the whole subtree before children_ changes, so a list can be added to itself. Like the
// other overloads it appends without looking for an existing child of that name.
void NamedList::add(const std::string& name, const NamedList& list) {
  NamedList copy(list);
  copy.name_ = name;
  children_.push_back(std::move(copy));
}

// Takes over the subtree without copying its children and replaces whatever name it had.
void NamedList::add(const std::string& name, NamedList&& list) {
  list.name_ = name;
  children_.push_back(std::move(list));
}

void NamedList::add(const std::string& name, double value) { children_.emplace_back(name, Scalar(value)); }

void NamedList::add(const std::string& name, int value) { children_.emplace_back(name, Scalar(value)); }

void NamedList::add(const std::string& name, bool value) { children_.emplace_back(name, Scalar(value)); }

void NamedList::add(const std::string& name, const std::string& value) {
  children_.emplace_back(name, Scalar(value));
}

// Without this overload a string literal would choose the bool one, because pointer to bool is a
// built-in conversion and ranks above the one to std::string. value must not be null, since a
// std::string is built from it.
void NamedList::add(const std::string& name, const char* value) {
  children_.emplace_back(name, Scalar(value));
}

// Stored as a list whose children are named by position from 1: {0.5, 2.0} gives "1":0.5 and
// "2":2.0. as_numeric_vector turns it back.
void NamedList::add(const std::string& name, const std::vector<double>& values) {
  NamedList list(name);
  list.children_.reserve(values.size());
  for (size_t i = 0; i < values.size(); ++i) list.add(std::to_string(i + 1), values[i]);
  children_.push_back(std::move(list));
}

// Children come in the map's key order, and as_string_numeric_map gives the same map back.
void NamedList::add(const std::string& name, const std::map<std::string, double>& values) {
  NamedList list(name);
  list.children_.reserve(values.size());
  for (const auto& entry : values) list.add(entry.first, entry.second);
  children_.push_back(std::move(list));
}

// ---------------------------------------------------------------- text form

void NamedList::print(std::ostream& out, int indent, bool newline) const {
  const std::string margin(static_cast<size_t>(indent > 0 ? indent : 0), ' ');
  out << margin;
  // An unnamed item gets neither name nor colon. The reader accepts that for a list, but a leaf
  // needs its name to be read back.
  if (!name_.empty()) out << std::quoted(name_) << ':';
  if (is_scalar()) {
    value_.print(out);
  } else {
    out << '{';
    if (!children_.empty()) {
      out << std::endl;
      for (size_t i = 0; i < children_.size(); ++i) {
        // No line end after the child, so that the comma can touch the value, where readItemAt
        // looks for it.
        children_[i].print(out, indent + 2, false);
        if (i + 1 < children_.size()) out << ',';
        out << std::endl;
      }
      out << margin;
    }
    out << '}';
  }
  if (newline) out << std::endl;
}

std::string NamedList::to_string() const {
  std::ostringstream out;
  print(out, 0, true);
  return out.str();
}

// Each call has its own ItemReader, so the depth count starts at 0; after an error the stream
// stays where reading stopped.
NamedList NamedList::parse(std::istream& in) { return ItemReader(in).readTopLevel(); }

NamedList NamedList::parse(const std::string& text) {
  std::istringstream in(text);
  return parse(in);
}

std::ostream& operator<<(std::ostream& out, const NamedList& list) {
  list.print(out, 0, true);
  return out;
}

}  // namespace vantrel

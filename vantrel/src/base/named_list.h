#ifndef VANTREL_NAMED_LIST_H
#define VANTREL_NAMED_LIST_H

#include <iosfwd>
#include <map>
#include <string>
#include <variant>
#include <vector>

#include "base/common.h"

namespace vantrel {

// Deepest nesting of lists that the readers of outside input (the text reader, the R conversion)
// accept: far beyond any description or parameter set, and shallow enough for every recursive walk
// of the tree to stay within the stack.
constexpr int kMaxNestingDepth = 1000;

// Placeholder alternative of a Scalar that marks a list item.
struct EmptyValue {
  bool operator==(const EmptyValue&) const { return true; }
};

// One value of a NamedList leaf: empty, boolean, integer, real or string (in this index order).
class Scalar {
 public:
  using Variant = std::variant<EmptyValue, bool, int, double, std::string>;
  enum Kind { EMPTY = 0, BOOL = 1, INT = 2, DOUBLE = 3, STRING = 4 };

  Scalar() = default;
  Scalar(bool b) : value_(b) {}
  Scalar(int i) : value_(i) {}
  Scalar(double d) : value_(d) {}
  Scalar(const std::string& s) : value_(s) {}
  Scalar(std::string&& s) : value_(std::move(s)) {}
  Scalar(const char* s) : value_(std::string(s)) {}

  // Throws std::bad_variant_access when T is not the active alternative.
  template <class T>
  const T& get() const {
    return std::get<T>(value_);
  }
  int index() const { return static_cast<int>(value_.index()); }
  bool is_empty() const { return value_.index() == EMPTY; }
  const Variant& variant() const { return value_; }

  // Reals compare with ==, so NaN is never equal.
  bool operator==(const Scalar& other) const;
  bool operator!=(const Scalar& other) const { return !(*this == other); }

  void print(std::ostream& out) const;
  static Scalar parse(std::istream& in);
  static Scalar parse(const std::string& text);

 private:
  Variant value_;
};

// Ordered tree of named items; a leaf holds a Scalar, a list item holds children.
class NamedList {
 public:
  NamedList() = default;
  explicit NamedList(std::string name) : name_(std::move(name)) {}
  NamedList(std::string name, Scalar value) : name_(std::move(name)), value_(std::move(value)) {}

  const std::string& name() const { return name_; }
  void set_name(const std::string& name) { name_ = name; }
  const Scalar& scalar() const { return value_; }
  bool is_list() const { return value_.is_empty(); }
  bool is_scalar() const { return !value_.is_empty(); }
  int size() const { return static_cast<int>(children_.size()); }
  bool empty() const { return is_list() && children_.empty(); }
  const std::vector<NamedList>& children() const { return children_; }

  // Range-tested: throws std::out_of_range.
  const NamedList& at(int i) const { return children_.at(static_cast<size_t>(i)); }
  NamedList& at(int i) { return children_.at(static_cast<size_t>(i)); }
  std::vector<std::string> names() const;

  bool operator==(const NamedList& other) const;
  bool operator!=(const NamedList& other) const { return !(*this == other); }

  // Lookup by name: the first child of that name wins.
  int find_first_idx(const std::string& name) const;
  const NamedList& fetch(const std::string& name) const;
  NamedList& fetch(const std::string& name);
  const NamedList& get_list(const std::string& name, const NamedList& def) const;

  bool get_bool(const std::string& name, bool def) const;
  int get_int(const std::string& name, int def) const;
  double get_double(const std::string& name, double def) const;
  const std::string& get_string(const std::string& name, const std::string& def) const;
  int get_as_int(const std::string& name, int def) const;

  std::vector<double> as_numeric_vector() const;
  std::map<std::string, double> as_string_numeric_map() const;

  void add(const std::string& name, const NamedList& list);
  void add(const std::string& name, NamedList&& list);
  void add(const std::string& name, double value);
  void add(const std::string& name, int value);
  void add(const std::string& name, bool value);
  void add(const std::string& name, const std::string& value);
  void add(const std::string& name, const char* value);
  void add(const std::string& name, const std::vector<double>& values);
  void add(const std::string& name, const std::map<std::string, double>& values);

  // Text form.
  void print(std::ostream& out, int indent = 0, bool newline = true) const;
  std::string to_string() const;
  static NamedList parse(std::istream& in);
  static NamedList parse(const std::string& text);

 private:
  std::string name_;
  Scalar value_;
  std::vector<NamedList> children_;
};

std::ostream& operator<<(std::ostream& out, const NamedList& list);

}  // namespace vantrel

#endif

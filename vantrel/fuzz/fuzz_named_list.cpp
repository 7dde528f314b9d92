// The named-list text reader: any text is either read or refused with an exception, and a tree
// that was read is written as text that reads back into the same tree (reals bit for bit), where
// the text form can hold it.
#include <cmath>
#include <string>

#include "base/named_list.h"
#include "base/string_utils.h"
#include "fuzz_common.h"

using vantrel::NamedList;
using vantrel::Scalar;
using namespace vantrel_fuzz;

namespace {

// The writer writes no name for an item that holds a value under an empty name: such trees are
// written as text that reads otherwise.
bool readableWhenWritten(const NamedList& item) {
  if (item.is_scalar()) return !item.name().empty();
  for (const NamedList& child : item.children()) {
    if (!readableWhenWritten(child)) return false;
  }
  return true;
}

// Reals read back bit for bit, but NaN equals nothing; the strings "NA" and "NA." read back as the
// missing markers.
bool keptExactlyWhenWritten(const NamedList& item) {
  const Scalar& value = item.scalar();
  if (value.index() == Scalar::DOUBLE && std::isnan(value.get<double>())) return false;
  if (value.index() == Scalar::STRING) {
    const std::string& s = value.get<std::string>();
    if (s == "NA" || s == "NA.") return false;
  }
  for (const NamedList& child : item.children()) {
    if (!keptExactlyWhenWritten(child)) return false;
  }
  return true;
}

// The typed reads on every child name, for what they do with whatever the text held.
void readEveryWay(const NamedList& tree) {
  runCleanly([&] { tree.as_numeric_vector(); });
  runCleanly([&] { tree.as_string_numeric_map(); });
  for (const std::string& name : tree.names()) {
    runCleanly([&] { tree.get_as_int(name, 0); });
    runCleanly([&] { tree.get_int(name, 0); });
    runCleanly([&] { tree.get_double(name, 0.0); });
    runCleanly([&] { tree.get_bool(name, false); });
    runCleanly([&] { tree.get_string(name, ""); });
    runCleanly([&] { tree.fetch(name).as_numeric_vector(); });
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const LoggingFor logging(size);
  const std::string text = asText(data, size);
  runCleanly([&] { Scalar::parse(text); });
  runCleanly([&] { vantrel::StringUtils::stripComments(text); });

  NamedList tree;
  if (!parseText(data, size, tree)) return 0;
  readEveryWay(tree);

  const std::string written = tree.to_string();
  if (!readableWhenWritten(tree)) return 0;
  NamedList reread;
  try {
    reread = NamedList::parse(written);
  } catch (const std::exception& e) {
    fail(std::string("written text not readable: ") + e.what() + "\n" + written);
  }
  if (reread.to_string() != written) fail("writing the re-read tree changes the text:\n" + written);
  if (keptExactlyWhenWritten(tree) && reread != tree) {
    fail("the written text reads back into another tree:\n" + written);
  }
  return 0;
}

// The delimited-text readers and DataFrame::assign. The first byte chooses the delimiter and
// whether the first column holds row names; the rest is the text.
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "base/dataframe.h"
#include "base/file_utils.h"
#include "fuzz_common.h"

using vantrel::DataFrame;
using namespace vantrel_fuzz;
namespace FileUtils = vantrel::FileUtils;

namespace {

// Some of them keep their regular-expression meaning in the reader.
const char kDelimiters[] = {';', ',', '\t', ' ', ':', '|', '.', '*'};

bool missing(double x) { return vantrel::is_na(x); }

// Cells too close to zero print in a form that reads back out of range, hence as missing.
bool readsBackAsNumber(double x) { return x == 0 || !(std::fabs(x) < 1e-300); }

// Written with ';' and read back without row names, a frame keeps its shape, its column names
// and its missing cells, as long as its last column name is not empty (an empty last field is
// not a field) and no name holds the delimiter.
void checkWrittenTextReadsBack(const DataFrame& df) {
  if (df.nbcols() == 0 || df.colnames().back().empty()) return;
  for (const std::string& name : df.colnames()) {
    if (name.find(';') != std::string::npos) return;
  }
  std::ostringstream out;
  FileUtils::writeCSV(out, df, ';');
  DataFrame back;
  try {
    back = DataFrame(out.str(), false);
  } catch (const std::exception& e) {
    fail(std::string("written frame not readable: ") + e.what() + "\n" + out.str());
  }
  if (back.nbrows() != df.nbrows() || back.nbcols() != df.nbcols() || back.colnames() != df.colnames()) {
    fail("written frame reads back in another shape:\n" + out.str());
  }
  for (int j = 0; j < df.nbcols(); ++j) {
    for (int i = 0; i < df.nbrows(); ++i) {
      const double x = df.at(i, j);
      if (missing(x) != missing(back.at(i, j)) && readsBackAsNumber(x)) {
        fail("a cell changes its missingness when written:\n" + out.str());
      }
    }
  }
}

void useFrame(const DataFrame& df) {
  discard() << df;
  runCleanly([&] { df.subsetColumns(df.colnames()); });
  if (df.nbcols() > 0) {
    const DataFrame all = df.subsetColumns(df.nbcols() - 1, 0);
    if (all.nbcols() != df.nbcols() || all.nbrows() != df.nbrows()) fail("subset of every column");
    if (df.nbrows() > 0) df.fetchRow(df.nbrows() - 1);
  }
  checkWrittenTextReadsBack(df);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const unsigned choice = data[0];
  const char delimiter = kDelimiters[(choice >> 1) % sizeof(kDelimiters)];
  const std::string text = asText(data + 1, size - 1);

  FileUtils::Rows quoted_rows;
  runCleanly([&] { FileUtils::parseQuotedCSV(text, quoted_rows, delimiter); });
  for (const std::vector<std::string>& row : quoted_rows) {
    if (row.empty()) fail("a line read by the quoted reader as a row without fields");
  }

  FileUtils::Rows rows;
  if (!runCleanly([&] { FileUtils::parseCSV(text, rows, delimiter); })) return 0;
  for (const std::vector<std::string>& row : rows) {
    if (row.empty()) fail("a line read as a row without fields");
  }
  // Both readings of the same rows; the chosen one first.
  const bool first_flag = (choice & 1) != 0;
  for (const bool has_rownames : {first_flag, !first_flag}) {
    DataFrame df;
    if (!runCleanly([&] { df.assign(rows, has_rownames); })) continue;
    if (df.nbrows() != static_cast<int>(rows.size()) - 1) fail("row count");
    if (has_rownames && static_cast<int>(df.rownames().size()) != df.nbrows()) fail("row names count");
    useFrame(df);
  }
  return 0;
}

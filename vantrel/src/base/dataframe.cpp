/*
 * Builds, fills, slices and prints a numeric table held as one vector per column. Text and file
 * input both go through assign(), which sizes the frame with reset() and then converts the cells.
 * The subsetColumns() forms taking a range or names reduce to the one taking indices, which checks
 * the bounds and copies the cells, while splitOffColumns() moves them out. The counts, the columns
 * and their names must change together, since cell access relies on them without a check; row
 * names may be absent.
 */
#include "base/dataframe.h"

#include <algorithm>
#include <filesystem>
#include <iomanip>
#include <limits>
#include <ostream>
#include <unordered_map>
#include <utility>

#include "base/file_utils.h"

namespace vantrel {

namespace {

// Error locations are part of the messages users see, so they are fixed here
// rather than taken from __LINE__.
const char* const kSourceFile = "vantrel/src/dataframe";
constexpr int kLineNoRows = 37;
constexpr int kLineNoColumns = 42;
constexpr int kLineBadRowLength = 66;
constexpr int kLineColnames = 80;
constexpr int kLineRownames = 86;
constexpr int kLineBadIndex = 134;
constexpr int kLineUndefinedColnames = 148;
constexpr int kLineUnknownName = 158;

// Unusable cells become missing values rather than errors.
double cellValue(const std::string& cell) {
  // stod reads the longest numeric prefix, so "1.5kg" gives 1.5. It throws when there is no number
  // ("NA" or an empty cell) or when the value is out of range ("1e999"), and both cases end as
  // missing.
  try {
    return std::stod(cell);
  } catch (const std::exception&) {
    return MISSING_DATA_DOUBLE;
  }
}

// The size test also guards the subtraction, which is unsigned and would wrap for a text wider
// than the column; such a text is written whole.
void writeRightAligned(std::ostream& out, const std::string& text, size_t width) {
  if (text.size() < width) out << std::string(width - text.size(), ' ');
  out << text;
}

}  // namespace

DataFrame::DataFrame() { reset(0, 0); }

DataFrame::DataFrame(int nbrows, int nbcols) { reset(nbrows, nbcols); }

DataFrame::DataFrame(std::vector<std::string> colnames, std::vector<std::vector<double>> columns,
                     std::vector<std::string> rownames)
    : columns_(std::move(columns)), rownames_(std::move(rownames)), colnames_(std::move(colnames)) {
  // The checks read the members, because the parameters have already been moved from.
  if (colnames_.size() != columns_.size()) {
    // Reports the same location as the colnames() setter, so both paths give the same message.
    throwWithLocation("bad colnames size!", kSourceFile, kLineColnames, "colnames");
  }
  const size_t nb_rows = columns_.empty() ? rownames_.size() : columns_[0].size();
  for (const std::vector<double>& column : columns_) {
    if (column.size() != nb_rows) THROW_WITH_LOCATION("columns of different lengths", kSourceFile);
  }
  if (!rownames_.empty() && rownames_.size() != nb_rows) {
    throwWithLocation("bad rownames size!", kSourceFile, kLineRownames, "rownames");
  }
  // Tested before the casts below, which would otherwise narrow a larger count to a wrong int.
  if (nb_rows > static_cast<size_t>(std::numeric_limits<int>::max()) ||
      columns_.size() > static_cast<size_t>(std::numeric_limits<int>::max())) {
    THROW_WITH_LOCATION("more rows or columns than an int counts", kSourceFile);
  }
  nbrows_ = static_cast<int>(nb_rows);
  nbcols_ = static_cast<int>(columns_.size());
}

DataFrame::DataFrame(const std::string& text, bool has_rownames) {
  FileUtils::Rows rows;
  FileUtils::parseCSV(text, rows, ';');
  assign(rows, has_rownames);
}

DataFrame DataFrame::load(const std::string& filename, bool has_rownames) {
  FileUtils::Rows rows;
  rows.reserve(1000);
  // The explicit path selects the overload that opens a file; a plain string would be parsed as
  // the CSV text itself.
  FileUtils::parseCSV(std::filesystem::path(filename), rows, ';');
  DataFrame df;
  df.assign(rows, has_rownames);
  return df;
}

// Zeroes every cell and drops the row names, but columns that survive the resize keep their names
// until the caller replaces them.
void DataFrame::reset(int nbrows, int nbcols) {
  nbrows_ = nbrows;
  nbcols_ = nbcols;
  rownames_.clear();
  colnames_.resize(static_cast<size_t>(nbcols));
  columns_.resize(static_cast<size_t>(nbcols));
  for (std::vector<double>& column : columns_) column.assign(static_cast<size_t>(nbrows), 0.0);
}

void DataFrame::assign(const std::vector<std::vector<std::string>>& rows, bool has_rownames) {
  const size_t nb_rows = rows.size();
  if (nb_rows == 0) throwWithLocation("Error in DataFrame::assign(): no rows", kSourceFile, kLineNoRows, "assign");
  const std::vector<std::string>& header = rows[0];
  const size_t nb_cells = header.size();
  if (nb_cells == 0) {
    throwWithLocation("Error in DataFrame::assign(): no columns", kSourceFile, kLineNoColumns, "assign");
  }
  const size_t first = has_rownames ? 1 : 0;
  // The header is not a data row, and the row-name column is not a data column: 4 rows of 3 cells
  // with row names give a 3 by 2 frame. The header's first cell is then ignored.
  reset(static_cast<int>(nb_rows - 1), static_cast<int>(nb_cells) - static_cast<int>(first));
  for (size_t j = first; j < nb_cells; ++j) colnames_[j - first] = header[j];
  if (has_rownames) {
    rownames_.reserve(nb_rows - 1);
    // A data row without cells has no name to give; it gets an empty one.
    for (size_t i = 1; i < nb_rows; ++i) rownames_.push_back(rows[i].empty() ? std::string() : rows[i][0]);
  }
  // With only a header, or only the row-name column, there are no cells to convert, and row
  // lengths are not checked.
  if (first >= nb_cells || nb_rows < 2) return;

  for (size_t j = first; j < nb_cells; ++j) {
    std::vector<double>& column = columns_[j - first];
    for (size_t i = 1; i < nb_rows; ++i) {
      const std::vector<std::string>& row = rows[i];
      // The pass over the first column already visits every row, so a bad length is found before a
      // second column is filled. Row numbers count the header as 0. The frame has been reset by
      // then, so its former content is gone.
      if (row.size() != nb_cells) {
        throwWithLocation("Error in DataFrame::assign(): bad number of columns:" + std::to_string(row.size()) +
                              " at row " + std::to_string(i),
                          kSourceFile, kLineBadRowLength, "assign");
      }
      column[i - 1] = cellValue(row[j]);
    }
  }
}

// Expects a valid row and at least nbcols_ values; neither is checked.
void DataFrame::fillRow(int row, const std::vector<double>& values) {
  for (int j = 0; j < nbcols_; ++j) columns_[j][row] = values[j];
}

// The vector replaces the whole column, so it must hold nbrows_ values to keep the columns equally
// long.
void DataFrame::fillCol(int col, const std::vector<double>& values) { columns_[col] = values; }

void DataFrame::colnames(const std::vector<std::string>& names) {
  if (names.size() != static_cast<size_t>(nbcols_)) {
    throwWithLocation("bad colnames size!", kSourceFile, kLineColnames, "colnames");
  }
  colnames_ = names;
}

void DataFrame::rownames(const std::vector<std::string>& names) {
  // An empty list is accepted and removes the row names.
  if (!names.empty() && names.size() != static_cast<size_t>(nbrows_)) {
    throwWithLocation("bad rownames size!", kSourceFile, kLineRownames, "rownames");
  }
  rownames_ = names;
}

std::vector<double> DataFrame::fetchRow(int row) const {
  std::vector<double> values(static_cast<size_t>(nbcols_));
  for (int j = 0; j < nbcols_; ++j) values[j] = columns_[j][row];
  return values;
}

// Indices may repeat and come in any order: {2, 0, 2} gives three columns. An empty list gives no
// columns but keeps the row count and row names.
DataFrame DataFrame::subsetColumns(const std::vector<int>& indices) const {
  DataFrame result;
  result.nbrows_ = nbrows_;
  result.nbcols_ = static_cast<int>(indices.size());
  result.columns_.reserve(indices.size());
  result.colnames_.reserve(indices.size());
  for (const int idx : indices) {
    if (idx < 0 || idx >= nbcols_) {
      throwWithLocation("bad column index " + std::to_string(idx), kSourceFile, kLineBadIndex, "subsetColumns");
    }
    result.columns_.push_back(columns_[idx]);
    result.colnames_.push_back(colnames_[idx]);
  }
  result.rownames_ = rownames_;
  return result;
}

DataFrame DataFrame::subsetColumns(int from, int to) const {
  // Both ends are included and may be swapped: (3, 1) selects columns 1, 2, 3, in ascending order.
  const int lo = std::min(from, to);
  const int hi = std::max(from, to);
  std::vector<int> indices;
  indices.reserve(static_cast<size_t>(hi - lo) + 1);
  for (int j = lo; j <= hi; ++j) indices.push_back(j);
  return subsetColumns(indices);
}

DataFrame DataFrame::subsetColumns(const std::vector<std::string>& names) const {
  std::unordered_map<std::string, int> index_of;
  for (int j = 0; j < nbcols_; ++j) {
    // Every column needs a name, even those not asked for.
    if (colnames_[j].empty()) {
      throwWithLocation("in subsetColumns(col_names), the data frame must have defined colnames", kSourceFile,
                        kLineUndefinedColnames, "subsetColumns");
    }
    // A later duplicate overwrites the earlier one, so with names a, b, a, the name "a" selects
    // column 2.
    index_of[colnames_[j]] = j;
  }
  std::vector<int> indices;
  indices.reserve(names.size());
  for (const std::string& name : names) {
    const auto found = index_of.find(name);
    if (found == index_of.end()) {
      throwWithLocation("column name " + name + " can not be found in the data frame", kSourceFile,
                        kLineUnknownName, "subsetColumns");
    }
    indices.push_back(found->second);
  }
  return subsetColumns(indices);
}

std::ostream& operator<<(std::ostream& out, const DataFrame& df) {
  if (df.nbrows() == 0 || df.nbcols() == 0) {
    out << "empty DataFrame (0 columns)" << std::endl;
    return out;
  }
  const std::vector<std::string>& rownames = df.rownames();
  const bool has_rownames = !rownames.empty();
  size_t rowname_width = 0;
  for (const std::string& name : rownames) rowname_width = std::max(rowname_width, name.size());
  std::vector<size_t> widths;
  widths.reserve(static_cast<size_t>(df.nbcols()));
  // The minimum of 4 leaves room for short values under short names; longer values are not cut and
  // push their line out.
  for (const std::string& name : df.colnames()) widths.push_back(std::max<size_t>(name.size(), 4));

  out << std::string(rowname_width, ' ') << " |";
  for (int j = 0; j < df.nbcols(); ++j) {
    out << ' ';
    writeRightAligned(out, df.colnames()[j], widths[j]);
    out << " |";
  }
  out << std::endl;

  out << std::string(rowname_width, '-') << " |";
  // The 2 extra dashes cover the spaces on either side of a cell: a column named "x" has width 4
  // and gets 6 dashes.
  for (int j = 0; j < df.nbcols(); ++j) out << std::string(widths[j] + 2, '-') << '|';
  out << std::endl;

  for (int i = 0; i < df.nbrows(); ++i) {
    if (has_rownames) writeRightAligned(out, rownames[i], rowname_width);
    out << " |";
    for (int j = 0; j < df.nbcols(); ++j) {
      out << ' ';
      const double value = df.at(i, j);
      if (is_na(value)) {
        writeRightAligned(out, "NA", widths[j]);
      } else {
        // setw lasts for one output only, so it is set again for each value.
        out << std::setw(static_cast<int>(widths[j])) << value;
      }
      out << " |";
    }
    out << std::endl;
  }
  out << std::endl;
  return out;
}

DataFrame DataFrame::splitOffColumns(int from) {
  // from may equal nbcols_, which moves nothing and returns a frame without columns but with the
  // same row count.
  if (from < 0 || from > nbcols_) {
    THROW_WITH_LOCATION("bad column index " + std::to_string(from), kSourceFile);
  }
  std::vector<std::vector<double>> columns;
  std::vector<std::string> names;
  // Reserving both vectors before the first move means that a failed allocation here leaves this
  // frame intact.
  columns.reserve(static_cast<size_t>(nbcols_ - from));
  names.reserve(static_cast<size_t>(nbcols_ - from));
  for (int j = from; j < nbcols_; ++j) {
    columns.push_back(std::move(columns_[static_cast<size_t>(j)]));
    names.push_back(static_cast<size_t>(j) < colnames_.size() ? std::move(colnames_[static_cast<size_t>(j)])
                                                              : std::string());
  }
  // Drops the emptied vectors left by the moves. With 5 columns and from = 3, columns 0 to 2 stay
  // and the result gets 2.
  columns_.resize(static_cast<size_t>(from));
  colnames_.resize(static_cast<size_t>(from));
  nbcols_ = from;
  DataFrame result;
  result.nbrows_ = nbrows_;
  result.nbcols_ = static_cast<int>(columns.size());
  result.columns_ = std::move(columns);
  result.colnames_ = std::move(names);
  result.rownames_ = rownames_;
  return result;
}

}  // namespace vantrel

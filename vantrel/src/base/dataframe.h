#ifndef VANTREL_DATAFRAME_H
#define VANTREL_DATAFRAME_H

#include <iosfwd>
#include <string>
#include <vector>

#include "base/common.h"

namespace vantrel {

// Numeric table stored by column; missing cells hold MISSING_DATA_DOUBLE.
class DataFrame {
 public:
  DataFrame();
  DataFrame(int nbrows, int nbcols);
  // Takes the columns and names without copying them. The columns hold the same number of rows;
  // the row names are as many, or none. Without columns, the row names give the number of rows.
  DataFrame(std::vector<std::string> colnames, std::vector<std::vector<double>> columns,
            std::vector<std::string> rownames = {});
  // Parses ';'-separated text (header first); see FileUtils::parseCSV.
  DataFrame(const std::string& text, bool has_rownames);
  static DataFrame load(const std::string& filename, bool has_rownames);

  void reset(int nbrows, int nbcols);
  void assign(const std::vector<std::vector<std::string>>& rows, bool has_rownames);
  void fillRow(int row, const std::vector<double>& values);
  void fillCol(int col, const std::vector<double>& values);
  // Throws unless there is one name per column; the names themselves may be empty or repeated.
  void colnames(const std::vector<std::string>& names);
  void rownames(const std::vector<std::string>& names);

  int nbrows() const { return nbrows_; }
  int nbcols() const { return nbcols_; }
  // Unchecked access: the inner loops of inference read cells through it.
  double at(int row, int col) const { return columns_[col][row]; }
  double& at(int row, int col) { return columns_[col][row]; }
  const std::vector<double>& column(int col) const { return columns_[col]; }
  const std::vector<std::string>& colnames() const { return colnames_; }
  const std::vector<std::string>& rownames() const { return rownames_; }
  std::vector<double> fetchRow(int row) const;

  DataFrame subsetColumns(const std::vector<int>& indices) const;
  DataFrame subsetColumns(int from, int to) const;
  DataFrame subsetColumns(const std::vector<std::string>& names) const;
  // Moves the columns from `from` on into a frame of their own (with a copy of the row names), and
  // keeps the others: a split without a copy of the cells.
  DataFrame splitOffColumns(int from);

 private:
  int nbcols_ = 0;
  int nbrows_ = 0;
  // Outer index is the column, inner index the row; each inner vector is expected to hold nbrows_
  // cells.
  std::vector<std::vector<double>> columns_;
  // Either empty, for a table without row names, or one entry per row.
  std::vector<std::string> rownames_;
  std::vector<std::string> colnames_;
};

std::ostream& operator<<(std::ostream& out, const DataFrame& df);

}  // namespace vantrel

#endif

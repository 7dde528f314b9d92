/*
 * Holds a table as a vector of row vectors, sized by the constructor or redim and reached by index
 * or through rows().
 */
#ifndef VANTREL_MATRIX_H
#define VANTREL_MATRIX_H

#include <vector>

namespace vantrel {

// Rows of values; one row per variable. No operation checks indices.
template <class T>
class Matrix {
 public:
  Matrix() = default;
  Matrix(int nbrows, int nbcols) : rows_(static_cast<size_t>(nbrows), std::vector<T>(static_cast<size_t>(nbcols))) {}

  // Cells inside both the old and the new size keep their values; added ones are
  // value-initialised, 0 for numbers.
  void redim(int nbrows, int nbcols) {
    rows_.resize(static_cast<size_t>(nbrows));
    for (auto& row : rows_) row.resize(static_cast<size_t>(nbcols));
  }
  int nbrows() const { return static_cast<int>(rows_.size()); }
  // Read from the first row only, so whoever resizes a row through rows() must keep all lengths
  // equal. Matrix(0, 5) reports 0 columns.
  int nbcols() const { return rows_.empty() ? 0 : static_cast<int>(rows_.front().size()); }

  std::vector<T>& operator[](int row) { return rows_[static_cast<size_t>(row)]; }
  const std::vector<T>& operator[](int row) const { return rows_[static_cast<size_t>(row)]; }
  T& operator()(int row, int col) { return rows_[static_cast<size_t>(row)][static_cast<size_t>(col)]; }
  const T& operator()(int row, int col) const { return rows_[static_cast<size_t>(row)][static_cast<size_t>(col)]; }

  void fill(const T& value) {
    for (auto& row : rows_)
      for (auto& cell : row) cell = value;
  }

  std::vector<std::vector<T>>& rows() { return rows_; }
  const std::vector<std::vector<T>>& rows() const { return rows_; }

 private:
  std::vector<std::vector<T>> rows_;
};

}  // namespace vantrel

#endif

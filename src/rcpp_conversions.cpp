// Conversions between R lists / data frames and NamedList / DataFrame.
#include "Rvantrel_types.h"

#include <stdexcept>
#include <string>
#include <vector>

namespace {

using vantrel::MISSING_DATA_DOUBLE;
using vantrel::NamedList;

// Gives an empty string when the list has no names, and the text "NA" for a missing name. The
// length is passed explicitly, so the bytes are copied without a search for a terminator.
std::string element_name(SEXP names, R_xlen_t i) {
  if (Rf_isNull(names)) return std::string();
  SEXP s = STRING_ELT(names, i);
  if (s == NA_STRING) return "NA";
  return std::string(CHAR(s), static_cast<size_t>(LENGTH(s)));
}

// Whether row names are the numbers 1, 2, ..., n (R's automatic row names).
bool is_row_sequence(SEXP rn) {
  if (TYPEOF(rn) != INTSXP) return false;
  const int* values = INTEGER(rn);
  const R_xlen_t n = Rf_xlength(rn);
  for (R_xlen_t i = 0; i < n; ++i) {
    if (values[i] != i + 1) return false;
  }
  return true;
}

// Guards the [0] reads in convert_list: an empty vector has no element 0 to read, and a longer one
// would silently lose its tail. Both cases throw.
void check_single_value(SEXP element) {
  const R_xlen_t n = Rf_xlength(element);
  if (n > 1) throw std::invalid_argument("vectors (size > 1) are not supported");
  if (n == 0) throw Rcpp::index_out_of_bounds("Index out of bounds: [index=0; extent=0].");
}

// depth counts the lists entered, the outermost one being 1. R builds deep lists cheaply (x <- list(x)
// in a loop); refusing them here keeps this recursion, and every later walk of the tree, off the end
// of the C stack.
NamedList convert_list(SEXP list, int depth) {
  // The outermost call passes 1, so a list of exactly kMaxNestingDepth levels is accepted and one
  // more level is refused.
  if (depth > vantrel::kMaxNestingDepth) {
    throw std::invalid_argument("lists nested deeper than " + std::to_string(vantrel::kMaxNestingDepth) +
                                " levels");
  }
  NamedList result;
  const R_xlen_t n = Rf_xlength(list);
  SEXP names = Rf_getAttrib(list, R_NamesSymbol);
  // STRING_ELT in element_name needs a character vector, so a names attribute of another type is
  // treated as no names.
  if (!Rf_isNull(names) && TYPEOF(names) != STRSXP) names = R_NilValue;
  for (R_xlen_t i = 0; i < n; ++i) {
    SEXP element = VECTOR_ELT(list, i);
    const std::string name = element_name(names, i);
    // The choice rests on the storage type alone and ignores class attributes: a factor of length
    // one arrives as its integer code, and a nested data frame is walked as a list of its columns.
    switch (TYPEOF(element)) {
      case NILSXP:
        throw std::invalid_argument("NULL not supported yet for NamedList");
      case LGLSXP: {
        check_single_value(element);
        const int v = LOGICAL(element)[0];
        // NA_LOGICAL is a nonzero int, so without this test the comparison below would store NA as
        // true.
        if (v == NA_LOGICAL) throw std::invalid_argument("NA (logical) not supported by NamedList");
        result.add(name, v != 0);
        break;
      }
      case INTSXP:
        check_single_value(element);
        result.add(name, INTEGER(element)[0]);
        break;
      case REALSXP: {
        check_single_value(element);
        const double d = REAL(element)[0];
        // ISNAN holds for both NA and NaN, so the two are merged here and wrap_list gives back NA
        // for either.
        result.add(name, ISNAN(d) ? MISSING_DATA_DOUBLE : d);
        break;
      }
      case STRSXP: {
        check_single_value(element);
        SEXP s = STRING_ELT(element, 0);
        // CHAR(NA_STRING) is the ordinary text "NA", so a missing string must be caught before the
        // copy or it would pass for real data. For names, element_name accepts that same text.
        if (s == NA_STRING) throw std::invalid_argument("NA_character_ not supported by NamedList");
        result.add(name, std::string(CHAR(s), static_cast<size_t>(LENGTH(s))));
        break;
      }
      case VECSXP:
        result.add(name, convert_list(element, depth + 1));
        break;
      default:
        throw std::invalid_argument("Unsupported type at index " + std::to_string(i));
    }
  }
  return result;
}

// The returned CHARSXP is not protected, so callers store it in a string vector at once, before
// anything else allocates.
SEXP make_char(const std::string& text) {
  return Rf_mkCharLenCE(text.data(), static_cast<int>(text.size()), CE_NATIVE);
}

}  // namespace

namespace Rcpp {
namespace traits {

vantrel::NamedList Exporter<vantrel::NamedList>::get() {
  // This local keeps the list protected from R's garbage collector while convert_list walks the
  // bare SEXPs inside it.
  Rcpp::List list(x_);  // anything else goes through as.list, so NULL is an empty list
  return convert_list(list, 1);
}

vantrel::DataFrame Exporter<vantrel::DataFrame>::get() {
  Rcpp::DataFrame df(x_);  // anything else goes through as.data.frame
  const int nbcols = static_cast<int>(df.size());
  const int nbrows = df.nrows();
  vantrel::DataFrame result;
  result.reset(nbrows, nbcols);

  std::vector<std::string> colnames(static_cast<size_t>(nbcols));
  SEXP names = Rf_getAttrib(df, R_NamesSymbol);
  if (TYPEOF(names) == STRSXP) {
    for (int j = 0; j < nbcols; ++j) colnames[j] = element_name(names, j);
  }
  result.colnames(colnames);

  // Row names 1..n, as R makes them, stay implicit: a string per row of a million rows cost more
  // than the numbers themselves on every call.
  SEXP rn_sexp = PROTECT(Rf_getAttrib(df, R_RowNamesSymbol));
  if (!is_row_sequence(rn_sexp)) {
    Rcpp::CharacterVector rn(rn_sexp);
    std::vector<std::string> rownames;
    rownames.reserve(static_cast<size_t>(rn.size()));
    for (R_xlen_t i = 0; i < rn.size(); ++i) rownames.push_back(element_name(rn, i));
    if (static_cast<int>(rownames.size()) == nbrows) result.rownames(rownames);
  }
  UNPROTECT(1);

  for (int j = 0; j < nbcols; ++j) {
    SEXP col = VECTOR_ELT(df, j);
    const int type = TYPEOF(col);
    if (type != INTSXP && type != REALSXP) {
      Rcpp::stop("incompatible dataframe colum: only numeric columns are allowed");
    }
    // A hand-made data frame can hold columns shorter than its row names.
    if (Rf_xlength(col) != nbrows) {
      Rcpp::stop("incompatible dataframe column: column " + std::to_string(j + 1) + " has " +
                 std::to_string(Rf_xlength(col)) + " values for " + std::to_string(nbrows) + " rows");
    }
    // R's NA and NaN become the library's missing value, which learning and inference skip.
    if (type == INTSXP) {
      const int* values = INTEGER(col);
      for (int i = 0; i < nbrows; ++i) {
        result.at(i, j) = values[i] == NA_INTEGER ? MISSING_DATA_DOUBLE : static_cast<double>(values[i]);
      }
    } else {
      const double* values = REAL(col);
      for (int i = 0; i < nbrows; ++i) result.at(i, j) = ISNAN(values[i]) ? MISSING_DATA_DOUBLE : values[i];
    }
  }
  return result;
}

}  // namespace traits

// The reverse of convert_list: recurses into child lists and turns each scalar into an R vector of
// length one.
List wrap_list(const vantrel::NamedList& list) {
  const int n = list.size();
  List out(n);
  CharacterVector names(n);
  // Set as soon as one child has a name. A wholly unnamed list then gets no names attribute, while
  // a partly named one has "" for its unnamed elements.
  bool named = false;
  for (int i = 0; i < n; ++i) {
    const vantrel::NamedList& child = list.at(i);
    if (child.is_list()) {
      out[i] = wrap_list(child);
    } else {
      const vantrel::Scalar& value = child.scalar();
      switch (value.index()) {
        case vantrel::Scalar::BOOL:
          out[i] = LogicalVector::create(value.get<bool>());
          break;
        case vantrel::Scalar::INT:
          out[i] = IntegerVector::create(value.get<int>());  // MISSING_DATA_INT is R's NA_integer_
          break;
        case vantrel::Scalar::DOUBLE: {
          const double d = value.get<double>();
          out[i] = NumericVector::create(vantrel::is_na(d) ? NA_REAL : d);
          break;
        }
        // Whatever is not a bool, int or double is read as a string.
        default: {
          // make_char allocates and may trigger a collection while nothing else refers to s, hence
          // the PROTECT. Once s is stored in out it is reachable from there, so the protection can
          // be dropped.
          SEXP s = PROTECT(Rf_allocVector(STRSXP, 1));
          SET_STRING_ELT(s, 0, make_char(value.get<std::string>()));
          out[i] = s;
          UNPROTECT(1);
          break;
        }
      }
    }
    if (!child.name().empty()) named = true;
    SET_STRING_ELT(names, i, make_char(child.name()));
  }
  if (named) out.attr("names") = names;
  return out;
}

// Lets Rcpp's generic wrap accept a NamedList, for example as the return value of an exposed
// method.
template <>
SEXP wrap(const vantrel::NamedList& list) {
  return wrap_list(list);
}

// Builds the columns as a named list, turns that into a data frame, then adds the row names.
// Missing values come back as NA, including those that entered as NaN.
template <>
SEXP wrap(const vantrel::DataFrame& df) {
  List columns;
  for (int j = 0; j < df.nbcols(); ++j) {
    const std::vector<double>& values = df.column(j);
    NumericVector v(df.nbrows());
    for (int i = 0; i < df.nbrows(); ++i) v[i] = vantrel::is_na(values[i]) ? NA_REAL : values[i];
    // With columns named "a", "b", "a", the third overwrites the first and the result has two
    // columns.
    columns[df.colnames()[j]] = v;  // an existing name is replaced, as R's by-name assignment does
  }
  DataFrame result(columns);
  // With no stored row names, the data frame keeps the automatic ones.
  if (!df.rownames().empty()) {
    CharacterVector rn(df.rownames().size());
    for (size_t i = 0; i < df.rownames().size(); ++i) SET_STRING_ELT(rn, i, make_char(df.rownames()[i]));
    result.attr("row.names") = rn;
  }
  return result;
}

}  // namespace Rcpp

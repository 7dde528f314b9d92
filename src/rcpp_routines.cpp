// The one-call routines registered with R.
#include "Rvantrel_types.h"

// Converts an R data frame to the library's DataFrame and back, to show what the library sees.
// [[Rcpp::export]]
Rcpp::DataFrame df_convert(vantrel::DataFrame df) {
  return Rcpp::DataFrame(Rcpp::wrap(df));
}

// Converts an R list to the library's NamedList and back.
// [[Rcpp::export]]
Rcpp::List lst_convert(vantrel::NamedList lst) {
  return Rcpp::wrap_list(lst);
}

#ifndef RVANTREL_TYPES_H
#define RVANTREL_TYPES_H

// Conversions between R objects and the library's containers, declared before Rcpp.h
// so that Rcpp's as<>/wrap find them.
#include <RcppCommon.h>

#include "base/dataframe.h"
#include "base/named_list.h"

namespace Rcpp {
namespace traits {

template <>
class Exporter<vantrel::NamedList> {
 public:
  explicit Exporter(SEXP x) : x_(x) {}
  vantrel::NamedList get();

 private:
  SEXP x_;
};

template <>
class Exporter<vantrel::DataFrame> {
 public:
  explicit Exporter(SEXP x) : x_(x) {}
  vantrel::DataFrame get();

 private:
  SEXP x_;
};

}  // namespace traits

template <>
SEXP wrap(const vantrel::NamedList& list);
template <>
SEXP wrap(const vantrel::DataFrame& df);

}  // namespace Rcpp

#include <Rcpp.h>

namespace Rcpp {
List wrap_list(const vantrel::NamedList& list);
}

#endif

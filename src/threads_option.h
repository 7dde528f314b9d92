#ifndef RVANTREL_THREADS_OPTION_H
#define RVANTREL_THREADS_OPTION_H

#include <Rcpp.h>

#include <cmath>
#include <stdexcept>
#include <string>

#include "learning/vantrel_fitness_method.h"

// The threads that score a search's populations: the R option Rvantrel.threads, 1 when it is unset.
// Read on R's thread when a search or a stepwise learner starts; the library's threads never call R.
inline int threads_option() {
  const SEXP value = Rf_GetOption1(Rf_install("Rvantrel.threads"));
  if (Rf_isNull(value)) return 1;
  const double threads = (Rf_isInteger(value) || Rf_isReal(value)) && Rf_length(value) == 1 ? Rf_asReal(value) : NAN;
  if (!(threads >= 1 && threads <= vantrel::MAX_THREADS && threads == std::floor(threads))) {
    throw std::invalid_argument("the option Rvantrel.threads must be a whole number between 1 and " +
                                std::to_string(vantrel::MAX_THREADS) + "; set it with options(Rvantrel.threads = 2)");
  }
  return static_cast<int>(threads);
}

#endif

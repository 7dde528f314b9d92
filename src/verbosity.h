#ifndef RVANTREL_VERBOSITY_H
#define RVANTREL_VERBOSITY_H

#include <Rcpp.h>

#include "base/logging.h"

// Switches the process-wide logger on or off; the setting outlives the call on purpose,
// so a stepwise learner keeps the verbosity of the routine that last set it.
// The log goes to R's error console, so that R front ends show it and capture.output() sees it.
inline void set_verbosity(bool verbose) {
  vantrel::logging::Logger& log = vantrel::logging::logger();
  if (auto* console = dynamic_cast<vantrel::logging::Console_Logger*>(&log)) console->setStream(Rcpp::Rcerr);
  if (verbose) {
    log.flags &= ~vantrel::logging::silent;
  } else {
    log.flags |= vantrel::logging::silent;
  }
}

#endif

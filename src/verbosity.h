#ifndef RVANTREL_VERBOSITY_H
#define RVANTREL_VERBOSITY_H

#include "logging.h"

// Switches the process-wide logger on or off; the setting outlives the call on purpose,
// so a stepwise learner keeps the verbosity of the routine that last set it.
inline void set_verbosity(bool verbose) {
  vantrel::logging::Logger& log = vantrel::logging::logger();
  if (verbose) {
    log.flags &= ~vantrel::logging::silent;
  } else {
    log.flags |= vantrel::logging::silent;
  }
}

#endif

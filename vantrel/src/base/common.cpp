/*
 * Raises located errors as a std::runtime_error, printing the file and line exactly as the caller
 * passed them, without returning.
 */
#include "base/common.h"

#include <stdexcept>

namespace vantrel {

void throwWithLocation(const std::string& message, const std::string& file, int line,
                       const std::string& function) {
  throw std::runtime_error("Exception: " + message + "\nFile: " + file + ":" + std::to_string(line) +
                           "\nFunction: " + function);
}

}  // namespace vantrel

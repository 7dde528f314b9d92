#ifndef VANTREL_COMMON_H
#define VANTREL_COMMON_H

#include <climits>
#include <limits>
#include <string>

namespace vantrel {

// Missing values share the bit pattern of R's integer NA and the lowest finite double.
constexpr int MISSING_DATA_INT = INT_MIN;
constexpr double MISSING_DATA_DOUBLE = std::numeric_limits<double>::lowest();

inline bool is_na(int x) { return x == MISSING_DATA_INT; }
inline bool is_na(double x) { return x == MISSING_DATA_DOUBLE; }

// Throws a std::runtime_error whose text is
// "Exception: <message>\nFile: <file>:<line>\nFunction: <function>".
[[noreturn]] void throwWithLocation(const std::string& message, const std::string& file, int line,
                                    const std::string& function);

}  // namespace vantrel

// The line is passed explicitly by callers whose messages are part of the contract,
// so that moving code does not change the text users see.
#define THROW_WITH_LOCATION_AT(message, file, line) \
  ::vantrel::throwWithLocation((message), (file), (line), __func__)

#define THROW_WITH_LOCATION(message, file) \
  ::vantrel::throwWithLocation((message), (file), __LINE__, __func__)

#endif

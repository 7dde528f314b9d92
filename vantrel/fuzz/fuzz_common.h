#ifndef VANTREL_FUZZ_COMMON_H
#define VANTREL_FUZZ_COMMON_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <ostream>
#include <stdexcept>
#include <streambuf>
#include <string>

#include "base/logging.h"
#include "base/named_list.h"

namespace vantrel_fuzz {

inline std::string asText(const uint8_t* data, size_t size) {
  return std::string(reinterpret_cast<const char*>(data), size);
}

// A property of the library does not hold: report it as a crash, with the input saved by libFuzzer.
[[noreturn]] inline void fail(const std::string& what) {
  std::fprintf(stderr, "property violated: %s\n", what.c_str());
  std::abort();
}

// Runs f; a clean exception is a normal answer to bad input, but running out of memory is not:
// the library must refuse absurd sizes before allocating them.
template <class F>
bool runCleanly(F&& f) {
  try {
    f();
    return true;
  } catch (const std::bad_alloc&) {
    fail("allocation failure instead of a refusal");
  } catch (const std::exception&) {
    return false;
  }
}

// Swallows everything written to it, so that printers run in full without any output.
class DiscardBuffer : public std::streambuf {
 protected:
  int_type overflow(int_type c) override { return traits_type::not_eof(c); }
  std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

inline std::ostream& discard() {
  static DiscardBuffer buffer;
  static std::ostream out(&buffer);
  out.clear();
  return out;
}

// Logging switched on, into the void, for the inputs of odd length, so that the code formatting
// the log lines runs too; silent again afterwards.
class LoggingFor {
 public:
  explicit LoggingFor(size_t input_size) : on_(input_size % 2 == 1) {
    if (!on_) return;
    auto& log = dynamic_cast<vantrel::logging::Console_Logger&>(vantrel::logging::logger());
    log.setStream(discard());
    log.flags = 0;
  }
  ~LoggingFor() {
    if (on_) vantrel::logging::logger().flags = vantrel::logging::silent;
  }
  LoggingFor(const LoggingFor&) = delete;
  LoggingFor& operator=(const LoggingFor&) = delete;

 private:
  bool on_;
};

// The tree read from a fuzzed text, or false when the text is refused.
inline bool parseText(const uint8_t* data, size_t size, vantrel::NamedList& tree) {
  return runCleanly([&] { tree = vantrel::NamedList::parse(asText(data, size)); });
}

}  // namespace vantrel_fuzz

#endif

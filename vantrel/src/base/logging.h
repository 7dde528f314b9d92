#ifndef VANTREL_LOGGING_H
#define VANTREL_LOGGING_H

#include <ostream>
#include <streambuf>

namespace vantrel {
namespace logging {

// Commands given with << and state values of the flags word.
enum Flags {
  clear_flags = 0,
  no_tabs = 1,
  time_stamp = 2,
  flush_line = 3,
  end_line = 4,
  start_flushing = 5,
  silent = 6,
  tabs = 16,
  always_flush = 32
};

class Null_Buff : public std::streambuf {
 protected:
  int_type overflow(int_type c) override { return traits_type::not_eof(c); }
};

extern Null_Buff null_buff;
extern std::ostream null_ostream;

class Logger {
 public:
  explicit Logger(int initial_flags = silent) : flags(initial_flags) {}
  virtual ~Logger() = default;

  virtual void flush();
  virtual int open();
  virtual std::ostream& stream();
  // Hands out the next stream that must receive the same item (null when done).
  virtual Logger& mirror_stream(std::ostream*& s) = 0;
  virtual void logTime();

  template <class T>
  Logger& log(const T& value) {
    if (flags == silent) return *this;  // the only cost while switched off
    std::ostream* s = &stream();
    Logger* l = this;
    do {
      if ((flags & tabs) != 0 || (flags & 7) == time_stamp) *s << '\t';
      *s << value;
      l = &l->mirror_stream(s);
    } while (s != nullptr);
    flags &= ~time_stamp;
    return *this;
  }

  template <class T>
  Logger& operator<<(const T& value) {
    return log(value);
  }
  Logger& operator<<(Flags command);

  // Written directly by the R routines to switch logging on (flags & ~6) or off (flags | 6).
  int flags;

 private:
  void writeToEachStream(const char* text);
};

class Console_Logger : public Logger {
 public:
  Console_Logger(std::ostream& out, int initial_flags = silent) : Logger(initial_flags), out_(&out) {}
  std::ostream& stream() override;
  Logger& mirror_stream(std::ostream*& s) override;
  // Lets a host send the log to its own console (R's, for one).
  void setStream(std::ostream& out) { out_ = &out; }

 private:
  std::ostream* out_;
};

// The process-wide logger, silent until switched on, writing to the standard log stream.
Logger& logger();

}  // namespace logging
}  // namespace vantrel

#endif

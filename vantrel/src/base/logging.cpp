/*
 * Turns values and commands given with << into log lines, steered by one flags word whose low
 * three bits hold a state and whose higher bits hold tabs and always_flush. A write starts at
 * stream() and goes on through mirror_stream until that yields null. While flags equals silent,
 * commands return at once.
 */
#include "base/logging.h"

#include <ctime>
#include <iostream>

namespace vantrel {
namespace logging {

Null_Buff null_buff;
std::ostream null_ostream(&null_buff);

void Logger::flush() {
  stream().flush();
  flags &= ~5;
}

int Logger::open() { return 0; }

std::ostream& Logger::stream() { return null_ostream; }

void Logger::logTime() {
  if (flags != silent) {
    std::time_t now = std::time(nullptr);
    std::tm local{};
#if defined(_WIN32)
    localtime_s(&local, &now);
#else
    localtime_r(&now, &local);
#endif
    char text[32];
    std::strftime(text, sizeof(text), "%Y-%m-%d %H:%M:%S", &local);
    log(text);
  }
  // log() has just cleared the time_stamp bit; setting it again makes log() put a tab before the
  // next item.
  flags = (flags & ~time_stamp) | time_stamp;
}

void Logger::writeToEachStream(const char* text) {
  std::ostream* s = &stream();
  Logger* l = this;
  do {
    *s << text;
    l = &l->mirror_stream(s);
  } while (s != nullptr);
}

Logger& Logger::operator<<(Flags command) {
  if (flags == silent) return *this;
  switch (command) {
    case clear_flags:
      if (flags != start_flushing) flags &= always_flush;
      break;
    case no_tabs:
      flags &= ~tabs;
      break;
    case time_stamp:
      logTime();
      break;
    case flush_line:
      flags &= always_flush;
      log(" |F|\n");
      flush();
      break;
    case end_line: {
      const bool flushing = (flags & always_flush) != 0 || flags == start_flushing;
      if ((flags & always_flush) != 0) {
        log(" |F|");
      } else if (flags == start_flushing) {
        log(" |SF|");
      }
      writeToEachStream("\n");
      if (flushing) flush();
      // flush() has already turned start_flushing (5) into 0, so that state lasts one line, while
      // always_flush (32) survives the mask.
      if (flags != start_flushing) flags &= always_flush;
      break;
    }
    case always_flush:
      flags |= always_flush;
      break;
    default:
      flags |= command;
      break;
  }
  return *this;
}

std::ostream& Console_Logger::stream() {
  if (flags == silent) return null_ostream;
  return *out_;
}

Logger& Console_Logger::mirror_stream(std::ostream*& s) {
  // After the write to out_ this yields null, which ends the caller's loop.
  s = (s == out_) ? nullptr : out_;
  return *this;
}

Logger& logger() {
  static Console_Logger std_log = [] {
    std::clog.flush();
    return Console_Logger(std::clog, silent);
  }();
  return std_log;
}

}  // namespace logging
}  // namespace vantrel

/*
 * Checks the stream-style loggers, whose output depends on a set of flags that also change as
 * commands are streamed in. Most behaviour is covered by a table of scenarios: a logger starts
 * with given flags, runs a few insertions, and its text, final flags and flushing are compared
 * with what is expected. Time stamps are masked before the comparison because they differ from run
 * to run. The process-wide logger is tested by redirecting std::clog for a while.
 */
#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <sstream>
#include <string>

#include "base/logging.h"

namespace logging = vantrel::logging;
using logging::Console_Logger;
using logging::Logger;

namespace {

// A string buffer that counts the flushes it receives.
class CountingBuf : public std::stringbuf {
 public:
  int syncs = 0;

 protected:
  // Flushing an ostream ends in this virtual call on its buffer, so counting here sees both
  // std::flush and std::endl.
  int sync() override {
    ++syncs;
    return std::stringbuf::sync();
  }
};

// Replaces every time stamp ("2024-03-05 14:07:09") by "<stamp>" so that lines compare exactly.
std::string maskStamps(const std::string& text) {
  // A 'd' stands for one digit and any other character must match itself.
  const std::string shape = "dddd-dd-dd dd:dd:dd";
  std::string result;
  size_t i = 0;
  while (i < text.size()) {
    // The length check comes first so that text[i + k] stays in range near the end of the text.
    bool stamp = i + shape.size() <= text.size();
    for (size_t k = 0; stamp && k < shape.size(); ++k) {
      const char c = text[i + k];
      stamp = shape[k] == 'd' ? (c >= '0' && c <= '9') : c == shape[k];
    }
    if (stamp) {
      result += "<stamp>";
      i += shape.size();
    } else {
      result += text[i++];
    }
  }
  return result;
}

// One row of the table below. The flags left afterwards matter as much as the text, because they
// decide how the next line would be written.
struct Scenario {
  const char* name;
  int initial_flags;
  std::function<void(Logger&)> actions;
  std::string expected;  // whole output, time stamps masked
  int final_flags;
  bool flushed;
};

}  // namespace

TEST(LoggingTest, ProcessLoggerStartsSilent) {
  std::ostringstream captured;
  std::streambuf* const previous = std::clog.rdbuf(captured.rdbuf());
  Logger& log = logging::logger();
  EXPECT_EQ(log.flags, logging::silent);
  log << logging::time_stamp << "item" << 3 << logging::end_line << logging::flush_line;
  EXPECT_EQ(log.flags, logging::silent);
  // The buffer must be put back before captured goes out of scope, or std::clog would keep a
  // dangling pointer.
  std::clog.rdbuf(previous);
  EXPECT_EQ(captured.str(), "");
  EXPECT_EQ(&logging::logger(), &log);
}

TEST(LoggingTest, LinesAndFlagStates) {
  using namespace logging;
  const std::string stamp = "<stamp>";
  // Ending a line drops the tab mode and start_flushing, so they affect one line at most, while
  // always_flush stays set even through clear_flags. A time stamp owes a tab to the next item
  // only: "first" gets one and "second" does not. Once silent is set, streamed commands are
  // ignored too, so the final flags stay silent.
  const Scenario scenarios[] = {
      {"silent logger writes nothing", silent,
       [](Logger& l) { l << time_stamp << "a" << 1 << end_line << always_flush << clear_flags; }, "", silent,
       false},
      {"time stamp owes one tab", clear_flags,
       [](Logger& l) { l << time_stamp << "first" << "second" << end_line; }, stamp + "\tfirstsecond\n",
       clear_flags, false},
      {"numbers and text", clear_flags, [](Logger& l) { l << "x=" << 42 << " y=" << 0.5 << end_line; },
       "x=42 y=0.5\n", clear_flags, false},
      {"tab mode prefixes every item", tabs,
       [](Logger& l) { l << time_stamp << "a" << no_tabs << "b" << end_line; }, "\t" + stamp + "\tab\n",
       clear_flags, false},
      {"end of line leaves tab mode", tabs, [](Logger& l) { l << "a" << end_line << "b" << end_line; },
       "\ta\nb\n", clear_flags, false},
      {"always flush marks every line", always_flush,
       [](Logger& l) { l << "a" << end_line << "b" << end_line; }, "a |F|\nb |F|\n", always_flush, true},
      {"always flush survives clearing", always_flush | tabs, [](Logger& l) { l << clear_flags; }, "",
       always_flush, false},
      {"start flushing marks one line", start_flushing,
       [](Logger& l) { l << "a" << end_line << "b" << end_line; }, "a |SF|\nb\n", clear_flags, true},
      {"clearing keeps start flushing", start_flushing, [](Logger& l) { l << clear_flags; }, "", start_flushing,
       false},
      {"flush line", tabs, [](Logger& l) { l << "a" << flush_line; }, "\ta |F|\n", clear_flags, true},
      {"other values are or-ed in", clear_flags, [](Logger& l) { l << start_flushing; }, "", start_flushing,
       false},
      {"silent cannot be undone by commands", clear_flags,
       [](Logger& l) { l << "a" << silent << clear_flags << no_tabs << "b" << end_line; }, "a", silent, false},
      {"silent can be undone by writing the flags", clear_flags,
       [](Logger& l) {
         l << silent;
         // Assigning the member directly bypasses the command handling, which ignores what is
         // streamed while silent is set.
         l.flags &= ~silent;
         l << "b" << end_line;
       },
       "b\n", clear_flags, false},
  };
  for (const Scenario& s : scenarios) {
    CountingBuf buf;
    std::ostream out(&buf);
    Console_Logger log(out, s.initial_flags);
    s.actions(log);
    EXPECT_EQ(maskStamps(buf.str()), s.expected) << s.name;
    EXPECT_EQ(log.flags, s.final_flags) << s.name;
    // Only whether a flush happened is compared, so the number of flushes per line may change
    // freely.
    EXPECT_EQ(buf.syncs > 0, s.flushed) << s.name;
  }
}

TEST(LoggingTest, VerbositySwitchToggles) {
  std::ostringstream out;
  Console_Logger log(out);
  log.flags = log.flags & ~logging::silent;
  EXPECT_EQ(log.flags, 0);
  log.flags = log.flags | logging::silent;
  EXPECT_EQ(log.flags, logging::silent);
  // The silent bit alone decides here which stream is handed out; clearing it brings the original
  // one back.
  EXPECT_EQ(&log.stream(), &logging::null_ostream);
  log.flags = 0;
  EXPECT_EQ(&log.stream(), &out);
}

TEST(LoggingTest, ConsoleLoggerMirrorsOnce) {
  std::ostringstream out;
  Console_Logger log(out, 0);
  std::ostream* s = nullptr;
  EXPECT_EQ(&log.mirror_stream(s), &log);
  EXPECT_EQ(s, &out);
  // Passing the stream back in yields null, so a loop that runs until null would visit out exactly
  // once.
  log.mirror_stream(s);
  EXPECT_EQ(s, nullptr);
  EXPECT_EQ(log.open(), 0);
}

TEST(LoggingTest, NullStreamSwallowsEverything) {
  logging::null_ostream << "discarded" << 12345 << std::endl;
  // A stream built on a null buffer would have its bad bit set; this one has to stay good even
  // after std::endl flushes it.
  EXPECT_TRUE(logging::null_ostream.good());
}

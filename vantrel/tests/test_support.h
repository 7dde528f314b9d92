#ifndef VANTREL_TEST_SUPPORT_H
#define VANTREL_TEST_SUPPORT_H

// Small helpers shared by the unit tests.

#include <exception>
#include <filesystem>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "base/dataframe.h"
#include "base/logging.h"
#include "evolution/genome.h"

namespace vantrel {
namespace testing_support {

// A path in the temporary directory that belongs to the running test alone: ctest runs tests in
// parallel, and several builds may test at the same time.
inline std::filesystem::path uniqueTempPath(const std::string& stem) {
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = stem + "_" + std::to_string(::getpid());
  if (info != nullptr) name += std::string("_") + info->test_suite_name() + "_" + info->name();
  return std::filesystem::path(::testing::TempDir()) / name;
}

// The message of the exception of type E that f throws.
template <class E = std::exception, class F>
std::string messageOf(F f) {
  try {
    f();
  } catch (const E& e) {
    return e.what();
  }
  return "(no exception)";
}

// Runs f, expecting a std::runtime_error with exactly the given text.
inline void expectRuntimeError(const std::function<void()>& f, const std::string& text) {
  try {
    f();
    ADD_FAILURE() << "no exception, expected: " << text;
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(e.what(), text);
  }
}

// The text of an exception raised with its location in a library source.
inline std::string locatedIn(const std::string& source, const std::string& message, int line,
                             const std::string& function) {
  return "Exception: " + message + "\nFile: " + source + ":" + std::to_string(line) +
         "\nFunction: " + function;
}

// A frame holding the given columns, named when names are given.
inline DataFrame frameOf(const std::vector<std::vector<double>>& columns) {
  const int nbrows = columns.empty() ? 0 : static_cast<int>(columns.front().size());
  DataFrame df(nbrows, static_cast<int>(columns.size()));
  for (size_t c = 0; c < columns.size(); ++c) df.fillCol(static_cast<int>(c), columns[c]);
  return df;
}

inline DataFrame frameOf(const std::vector<std::string>& names, const std::vector<std::vector<double>>& columns) {
  DataFrame df = frameOf(columns);
  df.colnames(names);
  return df;
}

// A genome from a text of '0' and '1', bit 0 first.
inline Genome bits(const std::string& text) {
  Genome genome(text.size());
  for (size_t i = 0; i < text.size(); ++i) genome[i] = text[i] == '1';
  return genome;
}

inline Genomes population(const std::vector<std::string>& texts) {
  Genomes genomes;
  for (const std::string& text : texts) genomes.push_back(bits(text));
  return genomes;
}

// Switches the process logger on and collects what it writes; restores both on destruction.
class LogCapture {
 public:
  LogCapture() : saved_flags_(logging::logger().flags), saved_buffer_(std::clog.rdbuf(out_.rdbuf())) {
    logging::logger().flags = 0;
  }
  ~LogCapture() {
    logging::logger().flags = saved_flags_;
    std::clog.rdbuf(saved_buffer_);
  }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::string str() const { return out_.str(); }
  std::vector<std::string> lines(const std::string& prefix = "") const {
    std::vector<std::string> result;
    std::istringstream in(out_.str());
    for (std::string line; std::getline(in, line);) {
      if (line.compare(0, prefix.size(), prefix) == 0) result.push_back(line);
    }
    return result;
  }

 private:
  std::ostringstream out_;
  int saved_flags_;
  std::streambuf* saved_buffer_;
};

}  // namespace testing_support
}  // namespace vantrel

#endif

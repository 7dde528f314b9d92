#ifndef VANTREL_TEST_SUPPORT_H
#define VANTREL_TEST_SUPPORT_H

// Small helpers shared by the unit tests.

#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "genome.h"
#include "logging.h"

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

// GCC 12 reports false "maybe uninitialized" warnings from inside <regex> when sanitizers are on.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include "base/file_utils.h"

#include <ctime>
#include <fstream>
#include <regex>
#include <sstream>
#include <system_error>

#include "base/common.h"
#include "base/dataframe.h"

namespace vantrel {
namespace FileUtils {

void parseCSV(std::istream& in, Rows& rows, char delimiter) {
  const std::regex separator(std::string(1, delimiter), std::regex::ECMAScript);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    // The -1 submatch yields the pieces between delimiters; a final empty piece is not yielded.
    std::vector<std::string> fields(std::sregex_token_iterator(line.begin(), line.end(), separator, -1),
                                    std::sregex_token_iterator());
    rows.push_back(std::move(fields));
  }
}

void parseCSV(const std::filesystem::path& path, Rows& rows, char delimiter) {
  std::ifstream in(path);
  if (!in) {
    throw std::filesystem::filesystem_error("error opening file", path, std::error_code(0, std::system_category()));
  }
  parseCSV(in, rows, delimiter);
}

void parseCSV(const std::string& text, Rows& rows, char delimiter) {
  std::istringstream in(text);
  parseCSV(in, rows, delimiter);
}

void writeCSV(std::ostream& out, const DataFrame& df, char delimiter) {
  const std::vector<std::string>& names = df.colnames();
  for (size_t j = 0; j < names.size(); ++j) {
    if (j > 0) out << delimiter;
    out << names[j];
  }
  out << std::endl;
  for (int i = 0; i < df.nbrows(); ++i) {
    for (int j = 0; j < df.nbcols(); ++j) {
      if (j > 0) out << delimiter;
      print_na(out, df.at(i, j));
    }
    out << std::endl;
  }
}

std::string slurp(const std::string& path) {
  std::string text;
  text.reserve(static_cast<size_t>(std::filesystem::file_size(path)));
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    text += line;
    text += '\n';
  }
  return text;
}

void mkdir_if_needed(const std::string& path) {
  const std::filesystem::path p(path);
  if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path());
}

std::string poor_man_tmpnam(const std::string& prefix, const std::string& directory) {
  static long counter = 0;
  ++counter;
  const long long seconds = static_cast<long long>(std::time(nullptr));
  return directory + "/" + prefix + "_" + std::to_string(seconds) + "_" + std::to_string(counter);
}

void print_na(std::ostream& out, double x) {
  if (is_na(x)) {
    out << "NA";
  } else {
    out << x;
  }
}

}  // namespace FileUtils
}  // namespace vantrel

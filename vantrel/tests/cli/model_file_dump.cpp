// Reads a model file as the tool does and writes what it read, for the R tests that hold R's reader
// to the same verdicts and values: "refused: " and the message, or the list in the text form
// (reals in full precision).
#include <iostream>
#include <string>

#include "model_checks.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: vantrel_model_file_dump MODEL\n";
    return 2;
  }
  try {
    vantrel::cli::readModelFile(argv[1]).print(std::cout, 0, true);
  } catch (const std::exception& e) {
    std::cout << "refused: " << e.what() << "\n";
  }
  return 0;
}

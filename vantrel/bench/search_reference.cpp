// The reference search end to end, as the library runs it: wall time, CPU time, pair evaluations,
// cost per evaluation and per (row x rule-condition slot), and the peak resident memory of the
// process.
//
// Usage: vantrel_search_bench [DATA] [--rules N] [--pop N] [--replicate K]
//   DATA        ';'-separated data, output in the last column (default: the reference data)
//   --rules     nb_rules (default 5)
//   --pop       pop_size of both populations (default 100)
//   --replicate the rows stacked K times (default 1)
#include <sys/resource.h>
#include <sys/time.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "base/named_list.h"
#include "learning/vantrel.h"
#include "reference_workload.h"

namespace {

double seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6; }

double cpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double peakResidentMegabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

int usage() {
  std::fprintf(stderr, "usage: vantrel_search_bench [DATA] [--rules N] [--pop N] [--replicate K]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace vantrel;
  std::string path = VANTREL_BENCH_DATA;
  bench::WorkloadShape shape;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--rules" || arg == "--pop" || arg == "--replicate") {
      if (i + 1 >= argc) return usage();
      const int value = std::atoi(argv[++i]);
      if (value < 1) return usage();
      (arg == "--rules" ? shape.nb_rules : arg == "--pop" ? shape.pop_size : shape.replicate) = value;
    } else if (!arg.empty() && arg[0] != '-') {
      path = arg;
    } else {
      return usage();
    }
  }

  try {
    const DataFrame data = bench::loadData(path, shape.replicate);
    const VantrelParams params = bench::referenceParams(data.nbcols(), shape);

    const double cpu_start = cpuSeconds();
    const auto wall_start = std::chrono::steady_clock::now();
    const NamedList result =
        Vantrel::searchBestFuzzySystem(data, bench::REFERENCE_NB_OUTPUTS, params, bench::REFERENCE_SEED);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_start).count();
    const double cpu = cpuSeconds() - cpu_start;
    if (result.empty()) {
      std::fprintf(stderr, "no fuzzy system found\n");
      return 1;
    }

    const NamedList& fit = result.fetch("fit");
    const int generations = fit.get_as_int("generations", 0);
    const double evaluations = bench::searchEvaluations(params, generations);
    const double slots = bench::conditionSlots(data.nbrows(), params);
    const GlobalParams& global = params.global_params;
    std::printf("search: %d rows, %d rules x %d conditions, populations %d + %d, %d cooperators, %d generations\n",
                data.nbrows(), global.nb_rules, global.nb_max_var_per_rule, params.rules_params.pop_size,
                params.mfs_params.pop_size, global.nb_cooperators, generations);
    std::printf("  wall time         %.3f s\n", wall);
    std::printf("  CPU time          %.3f s\n", cpu);
    std::printf("  evaluations       %.0f\n", evaluations);
    std::printf("  per evaluation    %.2f us wall, %.2f us CPU\n", wall / evaluations * 1e6, cpu / evaluations * 1e6);
    std::printf("  per row x slot    %.3f ns wall, %.3f ns CPU (%.0f slots per evaluation)\n",
                wall / evaluations / slots * 1e9, cpu / evaluations / slots * 1e9, slots);
    std::printf("  peak RSS          %.1f MB\n", peakResidentMegabytes());
    std::printf("  best fitness      %.6f\n", fit.get_double("fitness", 0.0));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}

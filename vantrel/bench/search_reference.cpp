// The reference search end to end, as the library runs it: wall time, CPU time, pair evaluations,
// cost per evaluation and per (row x rule-condition slot), the membership cache's hits and the peak
// resident memory of the process. The last line is for machines:
//   reference search: threads=N wall_s=X cpu_s=Y ns_per_row_slot_cpu=Z peak_rss_mb=W best_fitness=F
//
// Usage: vantrel_search_bench [DATA] [--rules N] [--pop N] [--replicate K] [--widen W] [--generations G]
//                             [--threads T]
//   DATA          ';'-separated data, output in the last column (default: the reference data)
//   --rules       nb_rules (default 5)
//   --pop         pop_size of both populations (default 100)
//   --replicate   the rows stacked K times (default 1)
//   --widen       the input columns repeated W times, side by side (default 1)
//   --generations max_generations (default 100)
//   --threads     threads that score the populations (default 1)
#include <sys/resource.h>
#include <sys/time.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "base/named_list.h"
#include "model/column_inference.h"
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
  std::fprintf(stderr,
               "usage: vantrel_search_bench [DATA] [--rules N] [--pop N] [--replicate K] [--widen W] "
               "[--generations G] [--threads T]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace vantrel;
  std::string path = VANTREL_BENCH_DATA;
  bench::WorkloadShape shape;
  int generations_limit = 100;
  int threads = 1;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--rules" || arg == "--pop" || arg == "--replicate" || arg == "--widen" ||
        arg == "--generations" || arg == "--threads") {
      if (i + 1 >= argc) return usage();
      const int value = std::atoi(argv[++i]);
      if (value < 1) return usage();
      int& target = arg == "--rules"         ? shape.nb_rules
                    : arg == "--pop"         ? shape.pop_size
                    : arg == "--replicate"   ? shape.replicate
                    : arg == "--widen"       ? shape.widen
                    : arg == "--generations" ? generations_limit
                                             : threads;
      target = value;
    } else if (!arg.empty() && arg[0] != '-') {
      path = arg;
    } else {
      return usage();
    }
  }

  try {
    const DataFrame data = bench::loadData(path, shape.replicate, shape.widen);
    VantrelParams params = bench::referenceParams(data.nbcols(), shape);
    params.global_params.max_generations = generations_limit;

    // The steps of Vantrel::searchBestFuzzySystem, with the driver kept to read its cache counts.
    const double cpu_start = cpuSeconds();
    const auto wall_start = std::chrono::steady_clock::now();
    DataFrame dfin, dfout;
    Vantrel::split_dataset(data, bench::REFERENCE_NB_OUTPUTS, dfin, dfout);
    VantrelParams run_params(params);
    run_params.fitness_params.fix_output_thresholds(bench::REFERENCE_NB_OUTPUTS);
    RandomGenerator generator(bench::REFERENCE_SEED);
    Vantrel driver(dfin, dfout, run_params, generator, threads);
    const GlobalParams& global = run_params.global_params;
    const CoevGeneration last = driver.run(global.max_generations, global.max_fitness, generator,
                                           global.influence_rules_initial_population,
                                           global.influence_evolving_ratio);
    if (driver.getFitnessMethod().getBestFitness() <= 0) {
      std::fprintf(stderr, "no fuzzy system found\n");
      return 1;
    }
    driver.getEngine().rebuildBestFuzzySystem();
    const NamedList result = driver.describe(last.generation_number);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_start).count();
    const double cpu = cpuSeconds() - cpu_start;

    const NamedList& fit = result.fetch("fit");
    const int generations = fit.get_as_int("generations", 0);
    const double evaluations = bench::searchEvaluations(params, generations);
    const double slots = bench::conditionSlots(data.nbrows(), params);
    const double best_fitness = fit.get_double("fitness", 0.0);
    const double peak_rss = peakResidentMegabytes();
    double hits = 0, misses = 0;
    int ways = 0;
    for (int t = 0; t < threads; ++t) {
      const MembershipCache* cache = driver.getFitnessMethod().getPredictor(t).cache();
      if (cache == nullptr) continue;
      hits += static_cast<double>(cache->getHits());
      misses += static_cast<double>(cache->getMisses());
      ways = cache->getWays();
    }
    std::printf("search: %d rows, %d inputs, %d rules x %d conditions, populations %d + %d, %d cooperators, "
                "%d generations, %d threads\n",
                data.nbrows(), dfin.nbcols(), global.nb_rules, global.nb_max_var_per_rule, params.rules_params.pop_size,
                params.mfs_params.pop_size, global.nb_cooperators, generations, threads);
    std::printf("  wall time         %.3f s\n", wall);
    std::printf("  CPU time          %.3f s\n", cpu);
    std::printf("  evaluations       %.0f\n", evaluations);
    std::printf("  per evaluation    %.2f us wall, %.2f us CPU\n", wall / evaluations * 1e6, cpu / evaluations * 1e6);
    std::printf("  per row x slot    %.3f ns wall, %.3f ns CPU (%.0f slots per evaluation)\n",
                wall / evaluations / slots * 1e9, cpu / evaluations / slots * 1e9, slots);
    std::printf("  membership cache  %d ways per thread, %.1f%% of %.0f columns found\n", ways,
                hits + misses > 0 ? 100.0 * hits / (hits + misses) : 0.0, hits + misses);
    std::printf("  peak RSS          %.1f MB\n", peak_rss);
    std::printf("  best fitness      %.6f\n", best_fitness);
    std::printf("reference search: threads=%d wall_s=%.3f cpu_s=%.3f ns_per_row_slot_cpu=%.3f peak_rss_mb=%.1f "
                "best_fitness=%.17g\n",
                threads, wall, cpu, cpu / evaluations / slots * 1e9, peak_rss, best_fitness);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}

// Microbenchmarks of the learning inner loop on the reference workload (reference_workload.h):
// one pair evaluation, one generation step and one prediction, with their growth in rows, rules
// and population. After the usual table, a summary gives each result per evaluation and per
// (row x rule-condition slot).
//
// Usage: vantrel_bench [DATA] [benchmark flags]
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <ostream>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "learning/vantrel.h"
#include "reference_workload.h"

namespace {

using namespace vantrel;

std::string g_data_path = VANTREL_BENCH_DATA;

// The generations of the search that provides the evolved pair and generation used below.
constexpr int SETUP_GENERATIONS = 30;
// Distinct random membership genomes cycled through to defeat the membership cache.
constexpr int FRESH_GENOMES = 64;

// A learning set-up of one shape, advanced SETUP_GENERATIONS generations from the reference seed.
struct Workload {
  DataFrame data;
  DataFrame dfin;
  DataFrame dfout;
  VantrelParams params;
  RandomGenerator generator{bench::REFERENCE_SEED};
  std::unique_ptr<Vantrel> driver;
  CoevGeneration generation;
  Genome best_rules;
  Genome best_mfs;
  Genomes fresh_mfs;

  explicit Workload(const bench::WorkloadShape& shape)
      : data(bench::loadData(g_data_path, shape.replicate)), params(bench::referenceParams(data.nbcols(), shape)) {
    Vantrel::split_dataset(data, bench::REFERENCE_NB_OUTPUTS, dfin, dfout);
    driver = std::make_unique<Vantrel>(dfin, dfout, params, generator);
    generation = driver->start(generator, false, params.global_params.influence_evolving_ratio);
    driver->run(SETUP_GENERATIONS, params.global_params.max_fitness, generation);
    best_rules = driver->getFitnessMethod().getBestLeft();
    best_mfs = driver->getFitnessMethod().getBestRight();
    fresh_mfs = driver->getEngine().buildMFsGenomes(FRESH_GENOMES);
  }

  double slots() const { return bench::conditionSlots(dfin.nbrows(), params); }
  double pairsPerStep() const { return bench::searchEvaluations(params, 0); }
  VantrelFitnessMethod& method() { return driver->getFitnessMethod(); }
};

Workload& workload(const bench::WorkloadShape& shape) {
  static std::map<std::tuple<int, int, int>, std::unique_ptr<Workload>> workloads;
  std::unique_ptr<Workload>& slot = workloads[{shape.nb_rules, shape.pop_size, shape.replicate}];
  if (!slot) slot = std::make_unique<Workload>(shape);
  return *slot;
}

bench::WorkloadShape shapeOf(int replicate, int nb_rules, int pop_size) {
  bench::WorkloadShape shape;
  shape.replicate = replicate;
  shape.nb_rules = nb_rules;
  shape.pop_size = pop_size;
  return shape;
}

void setCounters(benchmark::State& state, double slots, double evaluations) {
  state.counters["slots"] = slots;
  state.counters["evals"] = evaluations;
}

// One pair evaluation on the reference shape, as the engine makes it. Modes: 0 the evolved pair
// again (its membership columns cached, as while the rules population is scored); 1 the evolved
// rules with a new random membership genome each time (every column computed); 2 the evolved pair
// row by row, without column inference (the straightforward evaluation).
void BM_EvaluatePair(benchmark::State& state) {
  const int mode = static_cast<int>(state.range(0));
  Workload& w = workload(shapeOf(1, 5, 100));
  VantrelFitnessMethod& method = w.method();
  method.setColumnInference(mode != 2);
  size_t next = 0;
  for (auto _ : state) {
    const Genome& mfs = mode == 1 ? w.fresh_mfs[next++ % w.fresh_mfs.size()] : w.best_mfs;
    benchmark::DoNotOptimize(method.fitnessImpl(w.best_rules, mfs));
  }
  method.setColumnInference(true);
  setCounters(state, w.slots(), 1);
  state.counters["conditions"] = static_cast<double>(method.getSystem().computeTotalInputVarsUsedInRules());
}

// One generation step: both populations bred and scored against the other's elite, that is
// 2 x pop x nb_cooperators evaluations of varied pairs. "cached" is the share of membership columns
// found in the cache.
void BM_GenerationStep(benchmark::State& state) {
  Workload& w = workload(shapeOf(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)),
                                 static_cast<int>(state.range(2))));
  const MembershipCache& cache = *w.method().getPredictor().cache();
  const double hits = static_cast<double>(cache.getHits());
  const double misses = static_cast<double>(cache.getMisses());
  for (auto _ : state) {
    CoevGeneration next = w.driver->getEngine().next(w.generation);
    benchmark::DoNotOptimize(next.fitness);
  }
  setCounters(state, w.slots(), w.pairsPerStep());
  const double new_hits = static_cast<double>(cache.getHits()) - hits;
  state.counters["cached"] = new_hits / (new_hits + static_cast<double>(cache.getMisses()) - misses);
}

// FuzzySystem::predict of the evolved system over the training inputs (0), or the same prediction
// row by row with predictSample (1).
void BM_Predict(benchmark::State& state) {
  Workload& w = workload(shapeOf(1, 5, 100));
  FuzzySystem system = w.driver->getEngine().rebuildBestFuzzySystem();
  std::vector<double> values;
  for (auto _ : state) {
    if (state.range(0) == 0) {
      benchmark::DoNotOptimize(system.predict(w.dfin));
    } else {
      for (int row = 0; row < w.dfin.nbrows(); ++row) system.predictSample(row, w.dfin, values);
      benchmark::DoNotOptimize(values.data());
    }
  }
  setCounters(state, w.slots(), 1);
}

BENCHMARK(BM_EvaluatePair)->ArgNames({"mode"})->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);
// The reference shape, then more rows (the data stacked 2 and 4 times), fewer and more rules, smaller
// and larger populations.
BENCHMARK(BM_GenerationStep)
    ->ArgNames({"replicate", "rules", "pop"})
    ->Args({1, 5, 100})
    ->Args({2, 5, 100})
    ->Args({4, 5, 100})
    ->Args({1, 3, 100})
    ->Args({1, 10, 100})
    ->Args({1, 5, 50})
    ->Args({1, 5, 200})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Predict)->ArgNames({"row_by_row"})->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The console table, then each result per evaluation and per (row x rule-condition slot).
class SlotReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
      const auto slots = run.counters.find("slots");
      const auto evals = run.counters.find("evals");
      if (slots == run.counters.end() || evals == run.counters.end()) continue;
      const double unit = benchmark::GetTimeUnitMultiplier(run.time_unit);
      const double wall = run.GetAdjustedRealTime() / unit / evals->second.value;
      const double cpu = run.GetAdjustedCPUTime() / unit / evals->second.value;
      char line[256];
      std::snprintf(line, sizeof line, "%-44s %9.2f %9.2f %10.3f %10.3f\n", run.benchmark_name().c_str(), wall * 1e6,
                    cpu * 1e6, wall / slots->second.value * 1e9, cpu / slots->second.value * 1e9);
      summary_ += line;
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    char header[256];
    std::snprintf(header, sizeof header, "%-44s %19s %21s\n%-44s %9s %9s %10s %10s\n", "",
                  "us per evaluation", "ns per row x slot", "", "wall", "CPU", "wall", "CPU");
    GetOutputStream() << "\nPer evaluation and per (row x rule-condition slot):\n" << header << summary_;
  }

 private:
  std::string summary_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (argc > 1) g_data_path = argv[1];
  SlotReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}

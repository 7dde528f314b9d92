# Accuracy and speed of the default parameters: 5-fold cross-validated class accuracy on iris
# (three classes) and on the 683 complete rows of MASS::biopsy, a few fold assignments each.
#
#   Rscript inst/benchmarks/benchmark.R [seeds] [workers]
#
# seeds: how many cross-validations per data set (default 5, seeds 101, 102, ...); workers: run the
# searches on that many local R sessions through future (default 1, sequential). The accuracies do
# not depend on the workers.
library(Rvantrel)
args <- commandArgs(trailingOnly = TRUE)
n_seeds <- if (length(args) >= 1) as.integer(args[1]) else 5L
workers <- if (length(args) >= 2) as.integer(args[2]) else 1L
if (workers > 1) future::plan(future::multisession, workers = workers)

biopsy <- stats::na.omit(MASS::biopsy[, -1])
sets <- list(iris = list(formula = Species ~ ., data = iris),
             biopsy = list(formula = class ~ ., data = biopsy))
params <- vantrel_params()

rows <- list()
for (name in names(sets)) {
  for (seed in 100L + seq_len(n_seeds)) {
    cv <- vantrel_cv(sets[[name]]$formula, sets[[name]]$data, folds = 5, seed = seed, params = params)
    rows[[length(rows) + 1]] <- data.frame(
      data = name, rows = nrow(sets[[name]]$data), seed = seed, accuracy = cv$accuracy,
      worst_fold = min(cv$folds$accuracy), max_rules = max(cv$folds$rules),
      seconds_per_search = mean(cv$folds$time))
    cat(sprintf("%-7s seed %d: accuracy %.4f (worst fold %.3f), at most %d rules, %.2f s per search\n",
                name, seed, cv$accuracy, min(cv$folds$accuracy), max(cv$folds$rules),
                mean(cv$folds$time)))
  }
}
res <- do.call(rbind, rows)

cat("\n| data | rows | 5-fold CV accuracy, mean of", n_seeds, "runs | lowest run | most rules | seconds per search |\n")
cat("|---|---|---|---|---|---|\n")
for (name in names(sets)) {
  r <- res[res$data == name, ]
  cat(sprintf("| %s | %d | %.1f%% | %.1f%% | %d | %.1f |\n", name, r$rows[1], 100 * mean(r$accuracy),
              100 * min(r$accuracy), max(r$max_rules), mean(r$seconds_per_search)))
}

# What the simplification after the search does to the default models of iris and biopsy, seeds 1
# to 5: printed rules and conditions, training and 5-fold cross-validated class accuracy before and
# after, and how often uniform-noise columns (4 added) survive in the rules.
#
#   Rscript inst/benchmarks/simplify.R [seeds]
#
# Every search runs once: the model keeps the search's system beside the simplified one, so
# "before" and "after" are the same search read two ways.
library(Rvantrel)
args <- commandArgs(trailingOnly = TRUE)
seeds <- seq_len(if (length(args) >= 1) as.integer(args[1]) else 5L)

biopsy <- stats::na.omit(MASS::biopsy[, -1])
sets <- list(iris = list(data = iris, response = "Species"),
             biopsy = list(data = biopsy, response = "class"))

unsimplified <- function(fit) {
  fit$fuzzy_system <- NULL
  fit$fit <- NULL
  fit
}
size <- function(fit) {
  rules <- fit$fuzzy_system$rules
  if (is.null(rules)) rules <- fit$search$fuzzy_system$rules
  c(rules = length(rules), conditions = sum(lengths(lapply(rules, `[[`, "antecedents"))))
}
accuracy <- function(fit, d, response) mean(predict(fit, d, type = "class") == d[[response]])
# The number of conditions on noise columns in a system.
noise_conditions <- function(system) {
  sum(startsWith(unlist(lapply(system$rules, function(r) names(r$antecedents))), "noise"))
}

# Folds dealt class by class, as vantrel_cv does.
folds_of <- function(y, k, seed) {
  set.seed(seed)
  fold <- integer(length(y))
  for (cls in levels(y)) {
    idx <- which(y == cls)
    idx <- idx[sample.int(length(idx))]
    fold[idx] <- (seq_along(idx) - 1L) %% k + 1L
  }
  fold
}

rows <- list()
for (name in names(sets)) {
  d <- sets[[name]]$data
  resp <- sets[[name]]$response
  f <- stats::as.formula(paste(resp, "~ ."))
  for (seed in seeds) {
    fit <- vantrel(f, d, seed = seed, progress = FALSE)
    raw <- unsimplified(fit)
    fold <- folds_of(d[[resp]], 5L, seed)
    cv_after <- cv_before <- numeric(0)
    for (k in 1:5) {
      m <- vantrel(f, d[fold != k, ], seed = seed, progress = FALSE)
      cv_after[k] <- accuracy(m, d[fold == k, ], resp)
      cv_before[k] <- accuracy(unsimplified(m), d[fold == k, ], resp)
    }
    set.seed(seed)
    noisy <- d
    for (j in 1:4) noisy[[paste0("noise", j)]] <- stats::runif(nrow(d))
    nfit <- vantrel(f, noisy, seed = seed, progress = FALSE)
    row <- data.frame(data = name, seed = seed,
                      rules_before = size(raw)[["rules"]], rules_after = size(fit)[["rules"]],
                      conds_before = size(raw)[["conditions"]], conds_after = size(fit)[["conditions"]],
                      train_before = accuracy(raw, d, resp), train_after = accuracy(fit, d, resp),
                      cv_before = mean(cv_before), cv_after = mean(cv_after),
                      noise_before = noise_conditions(nfit$search$fuzzy_system),
                      noise_after = noise_conditions(nfit$fuzzy_system))
    rows[[length(rows) + 1]] <- row
    print(row, row.names = FALSE)
  }
}
res <- do.call(rbind, rows)

pct <- function(x) sprintf("%.1f%%", 100 * x)
cat("\n| data | rules before → after | conditions before → after | training accuracy before → after |",
    "5-fold CV accuracy before → after (sd over seeds) | models using noise before → after |",
    "noise conditions before → after |\n")
cat("|---|---|---|---|---|---|---|\n")
for (name in names(sets)) {
  r <- res[res$data == name, ]
  cat(sprintf("| %s | %.1f → %.1f | %.1f → %.1f | %s → %s | %s → %s (%.1f) | %d → %d of %d | %d → %d |\n", name,
              mean(r$rules_before), mean(r$rules_after), mean(r$conds_before), mean(r$conds_after),
              pct(mean(r$train_before)), pct(mean(r$train_after)), pct(mean(r$cv_before)),
              pct(mean(r$cv_after)), 100 * stats::sd(r$cv_before), sum(r$noise_before > 0),
              sum(r$noise_after > 0), nrow(r), sum(r$noise_before), sum(r$noise_after)))
}

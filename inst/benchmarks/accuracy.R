# Held-out accuracy of the default fuzzy models beside tree learners and a random forest, on six
# public data sets: 5-fold stratified cross-validation repeated with several seeds. Every learner
# sees the same folds; each cell is the mean ± sd over all folds of all seeds.
#
#   Rscript inst/benchmarks/accuracy.R [seeds] [workers] [output.md] [sets]
#
# seeds: how many fold assignments (default 3: seeds 1, 2, 3); workers: local R sessions running
# fits at the same time through future (default 2); output.md: where the markdown table is also
# written (default: printed only); sets: comma-separated names to run a subset (default: all).
# Needs the Suggests packages rpart, partykit, ranger, mlbench, gclus and MASS.
suppressPackageStartupMessages(library(Rvantrel))
args <- commandArgs(trailingOnly = TRUE)
arg <- function(i, default) if (length(args) >= i && nzchar(args[i])) args[i] else default
n_seeds <- as.integer(arg(1, "3"))
workers <- as.integer(arg(2, "2"))
out_file <- arg(3, "")
only_sets <- arg(4, "")

for (p in c("rpart", "partykit", "ranger", "mlbench", "gclus", "MASS"))
  if (!requireNamespace(p, quietly = TRUE)) stop("the benchmark needs the package '", p, "'", call. = FALSE)

load_sets <- function() {
  e <- new.env()
  utils::data("PimaIndiansDiabetes", package = "mlbench", envir = e)
  utils::data("Glass", package = "mlbench", envir = e)
  utils::data("wine", package = "gclus", envir = e)
  wine <- e$wine
  wine$Class <- factor(paste0("cultivar", wine$Class))
  glass <- e$Glass
  glass$Type <- droplevels(factor(paste0("type", glass$Type)))
  list(
    iris = list(data = datasets::iris, response = "Species"),
    biopsy = list(data = stats::na.omit(MASS::biopsy[, -1]), response = "class"),
    pima = list(data = e$PimaIndiansDiabetes, response = "diabetes"),
    wine = list(data = wine, response = "Class"),
    glass = list(data = glass, response = "Type"),
    Boston = list(data = MASS::Boston, response = "medv"))
}

# Stratified for classes (each class dealt round-robin in a random order), plain random otherwise.
fold_ids <- function(y, k, seed) {
  set.seed(seed)
  ids <- integer(length(y))
  groups <- if (is.factor(y)) split(seq_along(y), y) else list(seq_along(y))
  for (g in groups) {
    g <- g[sample.int(length(g))]
    ids[g] <- (sample.int(k, 1) + seq_along(g) - 2L) %% k + 1L
  }
  ids
}

printed_rules <- function(fit) {
  sys <- if (!is.null(fit$system)) fit$system else fit$search$fuzzy_system
  length(sys$rules)
}

# Each learner: function(formula, train, test, seed) -> list(pred, rules).
learners <- list(
  fuzzy = function(formula, train, test, seed) {
    fit <- vantrel(formula, train, seed = seed, progress = FALSE)
    list(pred = predict(fit, test, type = if (is.factor(train[[all.vars(formula)[1]]])) "class" else "response"),
         rules = printed_rules(fit))
  },
  rpart = function(formula, train, test, seed) {
    fit <- rpart::rpart(formula, train)
    cls <- is.factor(train[[all.vars(formula)[1]]])
    list(pred = predict(fit, test, type = if (cls) "class" else "vector"), rules = sum(fit$frame$var == "<leaf>"))
  },
  ctree = function(formula, train, test, seed) {
    fit <- partykit::ctree(formula, train)
    list(pred = predict(fit, test), rules = length(partykit::nodeids(fit, terminal = TRUE)))
  },
  ranger = function(formula, train, test, seed) {
    fit <- ranger::ranger(formula, train, seed = seed, num.threads = 1)
    list(pred = predict(fit, test, num.threads = 1)$predictions, rules = NA_real_)
  })

sets <- load_sets()
if (nzchar(only_sets)) sets <- sets[strsplit(only_sets, ",", fixed = TRUE)[[1]]]
tasks <- expand.grid(fold = 1:5, seed = seq_len(n_seeds), learner = names(learners), set = names(sets),
                     stringsAsFactors = FALSE)

run_task <- function(i) {
  t <- tasks[i, ]
  s <- sets[[t$set]]
  formula <- stats::as.formula(paste(s$response, "~ ."))
  ids <- fold_ids(s$data[[s$response]], 5, t$seed)
  train <- s$data[ids != t$fold, ]
  test <- s$data[ids == t$fold, ]
  cpu <- proc.time()
  res <- learners[[t$learner]](formula, train, test, t$seed)
  cpu <- sum((proc.time() - cpu)[c("user.self", "sys.self")])
  truth <- test[[s$response]]
  score <- if (is.factor(truth)) 100 * mean(as.character(res$pred) == as.character(truth))
           else sqrt(mean((res$pred - truth)^2))
  data.frame(t, score = score, rules = res$rules, cpu = cpu)
}

if (workers > 1) future::plan(future::multisession, workers = workers)
started <- Sys.time()
res <- do.call(rbind, future.apply::future_lapply(seq_len(nrow(tasks)), run_task, future.seed = TRUE))
elapsed <- as.numeric(difftime(Sys.time(), started, units = "mins"))

cell <- function(d, learner) {
  x <- d[d$learner == learner, ]
  classes <- is.factor(sets[[d$set[1]]]$data[[sets[[d$set[1]]]$response]])
  fmt <- if (classes) "%.1f ± %.1f" else "%.2f ± %.2f"
  main <- sprintf(fmt, mean(x$score), stats::sd(x$score))
  if (learner == "fuzzy") main <- sprintf("%s · %.1f · %.1f", main, mean(x$rules), mean(x$cpu))
  main
}
lines <- c(
  sprintf("| set | fuzzy (defaults): score · rules · CPU s | %s |", paste(names(learners)[-1], collapse = " | ")),
  paste0("|", strrep("---|", length(learners) + 1)))
for (name in names(sets)) {
  d <- res[res$set == name, ]
  unit <- if (is.factor(sets[[name]]$data[[sets[[name]]$response]])) "accuracy %" else "RMSE"
  lines <- c(lines, sprintf("| %s (%s) | %s |", name, unit,
                            paste(vapply(names(learners), function(l) cell(d, l), ""), collapse = " | ")))
}
cat(lines, sep = "\n")
cat(sprintf("\n%d fits in %.1f minutes on %d worker(s)\n", nrow(res), elapsed, workers))
if (nzchar(out_file)) writeLines(lines, out_file)

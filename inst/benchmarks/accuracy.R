# Held-out accuracy of the default fuzzy models beside tree learners and a random forest, on six
# public data sets: 5-fold stratified cross-validation repeated with several seeds. Every learner
# sees the same folds; each cell is the mean ± sd over all folds of all seeds.
#
#   Rscript inst/benchmarks/accuracy.R [seeds] [workers] [output.md] [sets] [variants]
#
# seeds: how many fold assignments (default 3: seeds 1, 2, 3); workers: local R sessions running
# fits at the same time through future (default 2); output.md: where the markdown table is also
# written (default: printed only); sets: comma-separated names to run a subset (default: all);
# variants: comma-separated fuzzy variants (names of `variants` below) shown in columns of their
# own beside the defaults, on the same folds (default: none).
# Needs the Suggests packages rpart, partykit, ranger, mlbench, gclus and MASS.
suppressPackageStartupMessages(library(Rvantrel))
args <- commandArgs(trailingOnly = TRUE)
arg <- function(i, default) if (length(args) >= i && nzchar(args[i])) args[i] else default
n_seeds <- as.integer(arg(1, "3"))
workers <- as.integer(arg(2, "2"))
out_file <- arg(3, "")
only_sets <- arg(4, "")
only_variants <- arg(5, "")

# Settings compared with the defaults: extra arguments of vantrel().
variants <- list(
  balanced = list(objective = "balanced"),
  both = list(metrics_weights = c(sensitivity = 1, specificity = 1, accuracy = 1, rmse = 1)),
  restarts2 = list(restarts = 2),
  rules4 = list(nb_rules = 4))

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

# The rules print() shows: those of the model's own (simplified) system.
printed_rules <- function(fit) {
  sys <- if (!is.null(fit$fuzzy_system)) fit$fuzzy_system else fit$search$fuzzy_system
  length(sys$rules)
}

# The fuzzy learners are this one function with the extra arguments of their variant.
fuzzy_fit <- function(formula, train, test, seed, extra) {
  fit <- do.call(vantrel, c(list(formula, train, seed = seed, progress = FALSE), extra))
  list(pred = predict(fit, test, type = if (is.factor(train[[all.vars(formula)[1]]])) "class" else "response"),
       rules = printed_rules(fit))
}
fuzzy_extra <- list(fuzzy = list())

# The peers: function(formula, train, test, seed) -> list(pred, rules).
learners <- list(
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

if (nzchar(only_variants)) {
  chosen <- strsplit(only_variants, ",", fixed = TRUE)[[1]]
  unknown <- setdiff(chosen, names(variants))
  if (length(unknown) > 0)
    stop("unknown variant '", unknown[1], "'; known: ", paste(names(variants), collapse = ", "), call. = FALSE)
  fuzzy_extra[paste0("fuzzy:", chosen)] <- variants[chosen]
}
fuzzy_names <- names(fuzzy_extra)
learner_names <- c(fuzzy_names, names(learners))

sets <- load_sets()
if (nzchar(only_sets)) {
  chosen <- strsplit(only_sets, ",", fixed = TRUE)[[1]]
  unknown <- setdiff(chosen, names(sets))
  if (length(unknown) > 0)
    stop("unknown set '", unknown[1], "'; known: ", paste(names(sets), collapse = ", "), call. = FALSE)
  sets <- sets[chosen]
}
tasks <- expand.grid(fold = 1:5, seed = seq_len(n_seeds), learner = learner_names, set = names(sets),
                     stringsAsFactors = FALSE)

run_task <- function(i) {
  t <- tasks[i, ]
  s <- sets[[t$set]]
  formula <- stats::as.formula(paste(s$response, "~ ."))
  ids <- fold_ids(s$data[[s$response]], 5, t$seed)
  train <- s$data[ids != t$fold, ]
  test <- s$data[ids == t$fold, ]
  cpu <- proc.time()
  res <- if (t$learner %in% fuzzy_names) fuzzy_fit(formula, train, test, t$seed, fuzzy_extra[[t$learner]])
         else learners[[t$learner]](formula, train, test, t$seed)
  cpu <- sum((proc.time() - cpu)[c("user.self", "sys.self")])
  truth <- test[[s$response]]
  score <- if (is.factor(truth)) 100 * mean(as.character(res$pred) == as.character(truth))
           else sqrt(mean((res$pred - truth)^2))
  data.frame(t, score = score, rules = res$rules, cpu = cpu)
}

if (workers > 1) future::plan(future::multisession, workers = workers)
started <- Sys.time()
# The workers of a multisession plan start empty: they load the package and receive every object
# of this script that a task reaches, including those only called through other functions.
globals <- list(tasks = tasks, sets = sets, fold_ids = fold_ids, learners = learners,
                fuzzy_fit = fuzzy_fit, fuzzy_extra = fuzzy_extra, fuzzy_names = fuzzy_names,
                printed_rules = printed_rules)
res <- do.call(rbind, future.apply::future_lapply(seq_len(nrow(tasks)), run_task, future.seed = TRUE,
                                                  future.packages = "Rvantrel", future.globals = globals))
elapsed <- as.numeric(difftime(Sys.time(), started, units = "mins"))

cell <- function(d, learner) {
  x <- d[d$learner == learner, ]
  classes <- is.factor(sets[[d$set[1]]]$data[[sets[[d$set[1]]]$response]])
  fmt <- if (classes) "%.1f ± %.1f" else "%.2f ± %.2f"
  main <- sprintf(fmt, mean(x$score), stats::sd(x$score))
  if (learner %in% fuzzy_names) main <- sprintf("%s · %.1f · %.1f", main, mean(x$rules), mean(x$cpu))
  main
}
lines <- c(
  sprintf("| set | fuzzy (defaults): score · rules · CPU s | %s |",
          paste(sub("^fuzzy:(.*)$", "fuzzy (\\1)", learner_names[-1]), collapse = " | ")),
  paste0("|", strrep("---|", length(learner_names) + 1)))
for (name in names(sets)) {
  d <- res[res$set == name, ]
  unit <- if (is.factor(sets[[name]]$data[[sets[[name]]$response]])) "accuracy %" else "RMSE"
  lines <- c(lines, sprintf("| %s (%s) | %s |", name, unit,
                            paste(vapply(learner_names, function(l) cell(d, l), ""), collapse = " | ")))
}
cat(lines, sep = "\n")
cat(sprintf("\n%d fits in %.1f minutes on %d worker(s)\n", nrow(res), elapsed, workers))
if (nzchar(out_file)) writeLines(lines, out_file)

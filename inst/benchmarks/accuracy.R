# Held-out accuracy of the default fuzzy models beside tree learners and a random forest, on six
# public data sets: 5-fold stratified cross-validation repeated with several seeds. Every learner
# sees the same folds; each cell is the mean ± sd over all folds of all seeds.
#
#   Rscript inst/benchmarks/accuracy.R [seeds] [workers] [output.md] [sets] [variants]
#
# seeds: how many fold assignments (default 3: seeds 1, 2, 3); workers: local R sessions running
# fits at the same time through future (default 2); output.md: where the markdown table is also
# written (default: printed only); sets: comma-separated names to run a subset (default: the six;
# vehicle and zoo, of four and seven classes, run only when named);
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

# The default objective (accuracy for classes, rmse for a regression) with a weight on nb_vars, the
# score 1 / (number of input conditions) that favours small systems.
complexity_penalty <- function(weight) function(y, n) {
  w <- if (is.factor(y)) c(sensitivity = 0, specificity = 0, accuracy = 1, rmse = 1)
       else c(sensitivity = 0, specificity = 0, rmse = 1)
  list(metrics_weights = c(w, nb_vars = weight))
}

# Several searches on four fifths of the training rows (a stratified split drawn from the seed),
# the one that predicts the last fifth best kept as it is: restarts chosen on held-out rows rather
# than on their training fitness.
holdout_restarts <- function(restarts) list(.fit = function(formula, train, seed) {
  response <- all.vars(formula)[1]
  y <- train[[response]]
  inner <- fold_ids(y, 5, seed) != 1
  set.seed(seed)
  seeds <- c(seed, sample.int(.Machine$integer.max, restarts - 1L))
  fits <- lapply(seeds, function(s) vantrel(formula, train[inner, ], seed = s, progress = FALSE))
  held <- train[!inner, ]
  score <- vapply(fits, function(f) {
    if (is.factor(y)) mean(as.character(predict(f, held, type = "class")) == as.character(held[[response]]))
    else -sqrt(mean((predict(f, held) - held[[response]])^2))
  }, numeric(1))
  fits[[which.max(score)]]
})

# Settings compared with the defaults: extra arguments of vantrel(), a function of the training
# response and number of rows (and, when it takes a third argument, the predictors) that returns
# them (a rule on the data, the same for every set), or a list whose .fit learns the model itself.
variants <- list(
  balanced = list(objective = "balanced"),
  both = list(metrics_weights = c(sensitivity = 1, specificity = 1, accuracy = 1, rmse = 1)),
  restarts2 = list(restarts = 2),
  rules4 = list(nb_rules = 4),
  nbvars0.03 = complexity_penalty(0.03),
  nbvars0.1 = complexity_penalty(0.1),
  nbvars0.3 = complexity_penalty(0.3),
  nbvars1 = complexity_penalty(1),
  # A fixed budget of row-generations (200 generations of 400 rows): small data gets up to three
  # times the generations, data of 400 rows or more keeps 200.
  gens_small = function(y, n) list(max_generations = min(600, max(200, round(200 * 400 / n)))),
  # Larger populations once the rows are many enough to keep the extra search from fitting noise:
  # from 200 at 300 rows up to 400 at 600 rows (vantrel()'s own rule now, so the same as the defaults).
  pop_large = function(y, n) {
    size <- min(400, max(200, round(200 * n / 300)))
    list(rules_pop_size = size, mfs_pop_size = size)
  },
  # A larger loss of training fitness tolerated by the simplification: fewer conditions.
  simp0.005 = list(simplify = 0.005),
  simp0.01 = list(simplify = 0.01),
  simp0.02 = list(simplify = 0.02),
  # The first rules population biased towards the predictors that rank best on their own, through
  # small feature weights (their total, 0.01, is what the fitness adds for using all of them).
  relevance = function(y, n, x) {
    score <- vapply(x, function(col) {
      if (!is.numeric(col) || length(unique(col)) < 2) return(0)
      if (is.factor(y)) {
        h <- stats::kruskal.test(col, y)$statistic
        unname(h / (length(col) - 1))
      } else {
        stats::cor(col, y, method = "spearman")^2
      }
    }, numeric(1))
    if (sum(score) <= 0) return(list())
    list(features_weights = 0.01 * score / sum(score), influence_rules_initial_population = TRUE)
  },
  # The same budget as gens_small, spent on restarts of 200 generations instead (the best by training
  # fitness kept): up to three below 267 rows (vantrel()'s own rule now, so the same as the defaults).
  # one search per class: never, for three classes too, with a single search per class
  one_model = list(one_vs_rest = FALSE),
  ovr3 = function(y, n) if (is.factor(y) && nlevels(y) >= 3) list(one_vs_rest = TRUE) else list(),
  ovr_r1 = function(y, n) if (is.factor(y) && nlevels(y) >= 3) list(one_vs_rest = TRUE, restarts = 1) else list(),
  ovr_balanced = list(objective = "balanced"),
  vars4 = list(nb_max_var_per_rule = 4),
  rules12 = list(nb_rules = 12),
  ovr_simp0.005 = list(simplify = 0.005),
  restarts_small = function(y, n) list(max_generations = 200, restarts = min(3, max(1, round(400 / n)))),
  # Two output sets: a class output is 0 or 1, so a third set can only repeat one of them.
  out2 = list(out_nb_sets = 2),
  # Fewer or more sets per input, at most two conditions per rule.
  sets3 = list(in_nb_sets = 3),
  sets5 = list(in_nb_sets = 5),
  vars2 = list(nb_max_var_per_rule = 2),
  # The step after the simplification that makes the rules read as the model predicts: off, and
  # other losses of training accuracy (or shares of RMSE) tolerated than the default 0.02.
  nosharp = list(sharpen = FALSE),
  sharp0 = list(sharpen = 0),
  sharp0.01 = list(sharpen = 0.01),
  sharp0.05 = list(sharpen = 0.05),
  sharp0.1 = list(sharpen = 0.1),
  holdout2 = holdout_restarts(2),
  holdout3 = holdout_restarts(3))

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

# More sets of four classes or more, run only when named (the default run is the six above).
extra_sets <- function() {
  e <- new.env()
  utils::data("Vehicle", package = "mlbench", envir = e)
  utils::data("Zoo", package = "mlbench", envir = e)
  zoo <- e$Zoo
  zoo[] <- lapply(zoo, function(v) if (is.logical(v)) as.numeric(v) else v)
  list(vehicle = list(data = e$Vehicle, response = "Class"),
       zoo = list(data = zoo, response = "type"))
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
  if (!is.null(fit$classes)) return(sum(vapply(fit$classes, printed_rules, numeric(1))))
  sys <- if (!is.null(fit$fuzzy_system)) fit$fuzzy_system else fit$search$fuzzy_system
  length(sys$rules)
}

# The fuzzy learners are this one function with the extra arguments of their variant.
fuzzy_fit <- function(formula, train, test, seed, extra) {
  response <- all.vars(formula)[1]
  if (is.function(extra)) {
    extra <- if (length(formals(extra)) >= 3)
      extra(train[[response]], nrow(train), train[setdiff(names(train), response)])
    else extra(train[[response]], nrow(train))
  }
  fit <- if (!is.null(extra$.fit)) extra$.fit(formula, train, seed)
         else do.call(vantrel, c(list(formula, train, seed = seed, progress = FALSE), extra))
  classes <- is.factor(train[[response]])
  pred <- predict(fit, test, type = if (classes) "class" else "response")
  read <- predict(fit, test, type = "reading")
  # How often the rules, as a person reads them, give the model's prediction: the share of rows for
  # classes, the reading's RMSE over the model's for a regression; on the training rows and held out.
  agree <- function(a, b, y) {
    ok <- !is.na(a) & !is.na(b)
    if (classes) return(100 * mean(as.character(a[ok]) == as.character(b[ok])))
    sqrt(mean((b[ok] - y[ok])^2)) / sqrt(mean((a[ok] - y[ok])^2))
  }
  train_agree <- if (classes) 100 * fit$reading$agreement else {
    r <- fit$reading$rmse
    if (is.null(r)) NA_real_ else r[["reading"]] / r[["model"]]
  }
  list(pred = pred, rules = printed_rules(fit), agree_train = train_agree,
       agree_test = agree(pred, read, test[[response]]))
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
  sets <- c(sets, extra_sets())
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
  data.frame(t, score = score, rules = res$rules, cpu = cpu,
             agree_train = if (is.null(res$agree_train)) NA_real_ else res$agree_train,
             agree_test = if (is.null(res$agree_test)) NA_real_ else res$agree_test)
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
  if (learner %in% fuzzy_names) {
    agree <- if (classes) sprintf("%.1f / %.1f", mean(x$agree_train), mean(x$agree_test))
             else sprintf("%.2f / %.2f", mean(x$agree_train), mean(x$agree_test))
    main <- sprintf("%s · %.1f · %.1f · %s", main, mean(x$rules), mean(x$cpu), agree)
  }
  main
}
lines <- c(
  sprintf("| set | fuzzy (defaults): score · rules · CPU s · reading train / held out | %s |",
          paste(sub("^fuzzy:(.*)$", "fuzzy (\\1)", learner_names[-1]), collapse = " | ")),
  paste0("|", strrep("---|", length(learner_names) + 1)))
for (name in names(sets)) {
  d <- res[res$set == name, ]
  unit <- if (is.factor(sets[[name]]$data[[sets[[name]]$response]])) "accuracy %" else "RMSE"
  lines <- c(lines, sprintf("| %s (%s) | %s |", name, unit,
                            paste(vapply(learner_names, function(l) cell(d, l), ""), collapse = " | ")))
}
lines <- c(lines, "",
           paste("Reading: for classes, the share (%) of rows where the rules as a person reads them give the",
                 "model's class; for a regression, the RMSE of that reading over the model's."))
cat(lines, sep = "\n")
cat(sprintf("\n%d fits in %.1f minutes on %d worker(s)\n", nrow(res), elapsed, workers))
if (nzchar(out_file)) writeLines(lines, out_file)

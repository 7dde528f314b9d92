# The strategies above the single search: the objective of a classification and restarts.

weights_of <- function(model) unlist(model$search$params$fitness_params$metrics_weights)

test_that("the objective becomes the metric weights of the search, unless weights are given", {
  p2 <- quick_params(max_generations = 2)
  cases <- list(
    list(args = list(), on = c("accuracy", "rmse")),
    list(args = list(objective = "balanced"), on = c("sensitivity", "specificity", "rmse")),
    list(args = list(objective = "accuracy"), on = c("accuracy", "rmse")),
    # given weights win; the others keep the defaults of vantrel_params()
    list(args = list(objective = "accuracy",
                     params = quick_params(max_generations = 2, metrics_weights = c(ppv = 2))),
         on = c("sensitivity", "specificity", "ppv", "rmse")),
    list(args = list(objective = "balanced", metrics_weights = c(accuracy = 1, rmse = 0)),
         on = c("sensitivity", "specificity", "accuracy")))
  for (case in cases) {
    args <- case$args
    if (is.null(args$params)) args$params <- p2
    fit <- do.call(vantrel, c(list(Species ~ ., iris, seed = 1, progress = FALSE), args))
    w <- weights_of(fit)
    expect_setequal(names(w)[w > 0], case$on)
    # the model's own parameters carry them too, as they are written and read back
    given <- unlist(fit$params$fitness_params$metrics_weights)
    expect_identical(given, w[names(given)])
  }
  # A regression keeps the rmse alone, whatever the objective.
  reg <- vantrel(mpg ~ wt + hp, mtcars, params = p2, seed = 1, progress = FALSE,
                 objective = "balanced")
  w <- weights_of(reg)
  expect_identical(names(w)[w > 0], "rmse")
  # The x/y interface and every search of a cross-validation get the same weights.
  xy <- vantrel(iris[1:4], iris$Species, params = p2, seed = 1, progress = FALSE,
                objective = "balanced")
  expect_identical(weights_of(xy), weights_of(vantrel(Species ~ ., iris, seed = 1, progress = FALSE,
                                                      params = p2, objective = "balanced")))
  for (method in c("formula", "xy")) {
    cv <- if (method == "formula") vantrel_cv(Species ~ ., iris, folds = 2, seed = 1, params = p2,
                                              objective = "balanced")
          else vantrel_cv(iris[1:4], iris$Species, folds = 2, seed = 1, params = p2,
                          objective = "balanced")
    for (m in c(cv$models, list(cv$model))) expect_identical(weights_of(m), weights_of(xy), info = method)
  }
})

test_that("a bad objective is refused by name, with its choices", {
  expect_error(vantrel(Species ~ ., iris, objective = "kappa"),
               "objective must be one of \"accuracy\", \"balanced\", not \"kappa\"", fixed = TRUE)
  expect_error(vantrel(iris[1:4], iris$Species, objective = NA), "objective must be one of")
  expect_error(vantrel_cv(Species ~ ., iris, objective = c("balanced", "accuracy")),
               "objective must be one of")
  expect_error(vantrel_cv(iris[1:4], iris$Species, objective = 1), "objective must be one of")
  # The choices the methods show are those the check knows, default first.
  for (f in c("vantrel.formula", "vantrel.default", "vantrel_cv.formula", "vantrel_cv.default"))
    expect_identical(eval(formals(utils::getFromNamespace(f, "Rvantrel"))$objective),
                     Rvantrel:::OBJECTIVES, info = f)
})

test_that("restarts keep the best search by training fitness, the first from the seed itself", {
  p <- quick_params(max_generations = 3)
  fit <- vantrel(Species ~ ., iris, params = p, seed = 11, progress = FALSE, restarts = 3)
  again <- vantrel(Species ~ ., iris, params = p, seed = 11, progress = FALSE, restarts = 3)
  expect_identical(strip_run(fit), strip_run(again))
  r <- fit$restarts
  expect_identical(r$seed[1], 11L)
  expect_identical(nrow(r), 3L)
  singles <- lapply(r$seed, function(s) vantrel(Species ~ ., iris, params = p, seed = s, progress = FALSE,
                                                restarts = 1))
  fitness <- vapply(singles, function(m) m$search$fit$fitness, numeric(1))
  expect_identical(r$fitness, fitness)
  best <- singles[[which.max(fitness)]]
  expect_identical(r$kept, seq_along(fitness) == which.max(fitness))
  # the kept search is simplified as a single one is, and the model keeps the seed it was given
  for (field in c("search", "fitness_history", "fuzzy_system", "fit", "statistics"))
    expect_identical(fit[[field]], best[[field]], info = field)
  expect_identical(fit$seed, 11L)
  expect_match(capture.output(print(fit))[2], "(seed 11, best of 3 searches, ", fixed = TRUE)
  expect_match(capture.output(print(summary(fit)))[1], "seed 11, best of 3 searches$")
  # The x/y interface restarts alike; one restart is the plain search.
  expect_identical(vantrel(iris[1:4], iris$Species, params = p, seed = 11, progress = FALSE,
                           restarts = 3)$search, fit$search)
  expect_null(singles[[1]]$restarts)
  for (bad in list(0, 1.5, 1001, NA, "2"))
    expect_error(vantrel(Species ~ ., iris, restarts = bad),
                 "restarts must be NULL or a whole number between 1 and 1000", info = format(bad))
})

test_that("the populations grow with the rows unless their sizes are given", {
  sizes <- function(m) c(m$params$rules_params$pop_size, m$params$mfs_params$pop_size)
  rows <- function(n) data.frame(x = seq_len(n) %% 7, y = factor(seq_len(n) %% 2))
  cases <- list(list(n = 100, args = list(), size = c(200L, 200L)),
                list(n = 450, args = list(), size = c(300L, 300L)),
                list(n = 900, args = list(), size = c(400L, 400L)),
                list(n = 900, args = list(rules_pop_size = 30), size = c(30L, 400L)),
                list(n = 900, args = list(params = vantrel_params(mfs_pop_size = 40)), size = c(400L, 40L)))
  for (case in cases) {
    fit <- do.call(vantrel, c(list(y ~ x, rows(case$n), seed = 1, progress = FALSE, max_generations = 1),
                              case$args))
    expect_identical(sizes(fit), case$size, info = case$n)
  }
  # A cross-validation sizes them to all its rows, so every fold searches as the final model does.
  cv <- vantrel_cv(y ~ x, rows(450), folds = 2, seed = 1, max_generations = 1)
  for (m in c(cv$models, list(cv$model))) expect_identical(sizes(m), c(300L, 300L))
})

test_that("small data gets several searches unless restarts are given", {
  nb_searches <- function(m) if (is.null(m$restarts)) 1L else nrow(m$restarts)
  rows <- function(n) data.frame(x = seq_len(n) %% 7, y = factor(seq_len(n) %% 2))
  cases <- list(list(n = 100, args = list(), searches = 3L),
                list(n = 200, args = list(), searches = 2L),
                list(n = 300, args = list(), searches = 1L),
                list(n = 100, args = list(restarts = 1), searches = 1L),
                list(n = 300, args = list(restarts = 2), searches = 2L))
  for (case in cases) {
    fit <- do.call(vantrel, c(list(y ~ x, rows(case$n), seed = 1, progress = FALSE, max_generations = 1),
                              case$args))
    expect_identical(nb_searches(fit), case$searches, info = case$n)
  }
  # A cross-validation counts all its rows, so every fold searches as the final model does.
  cv <- vantrel_cv(y ~ x, rows(200), folds = 2, seed = 1, max_generations = 1)
  expect_identical(cv$restarts, 2L)
  expect_identical(dim(cv$seeds), c(3L, 2L))
})

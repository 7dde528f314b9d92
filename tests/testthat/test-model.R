test_that("a formula fit holds the search, the history and what predict needs", {
  fit <- quick_fit()
  expect_s3_class(fit, "vantrel")
  expect_named(fit$search, c("fit", "fuzzy_system", "params"))
  expect_identical(fit$seed, 3L)
  expect_length(fit$fitness_history, fit$search$fit$generations)
  expect_identical(fit$response$outputs, levels(iris$Species))
  expect_identical(fit$predictors$columns, names(iris)[1:4])
  expect_identical(fit$call[[1]], as.name("vantrel"))
  expect_false(any(vapply(unclass(fit), is.environment, logical(1))))
})

test_that("the model is the one-call search on the same data and seed", {
  p <- quick_params()
  fit <- vantrel(Species ~ ., iris, params = p, seed = 21, progress = FALSE, restarts = 1)
  d <- iris[1:4]
  for (l in levels(iris$Species)) d[[l]] <- as.numeric(iris$Species == l)
  # The parameters as the task completed them (the objective's metric weights).
  one_call <- Rvantrel:::rcpp_vantrel_searchBestFuzzySystem(d, 3L, Rvantrel:::params_for_library(fit$params),
                                                             21L, FALSE)
  expect_identical(fit$search, one_call)
})

test_that("a run stops as soon as a generation reaches max_fitness, like the one-call search", {
  d <- iris[1:4]
  d$setosa <- as.numeric(iris$Species == "setosa")
  fit <- vantrel(d[1:4], factor(d$setosa), params = quick_params(max_fitness = 0.5, max_generations = 30),
                 seed = 4, progress = FALSE, restarts = 1)
  gens <- fit$search$fit$generations
  expect_lt(gens, 30L)
  expect_gte(fit$fitness_history[gens], 0.5)
  expect_true(all(fit$fitness_history[-gens] < 0.5))
  one_call <- Rvantrel:::rcpp_vantrel_searchBestFuzzySystem(
    d, 1L, Rvantrel:::params_for_library(fit$params), 4L, FALSE)
  expect_identical(fit$search$fit, one_call$fit)
})

test_that("the same seed gives the same model and a NULL seed is drawn and kept", {
  expect_identical(strip_run(quick_fit(seed = 9)), strip_run(quick_fit(seed = 9)))
  set.seed(1)
  a <- quick_fit(seed = NULL)
  set.seed(1)
  b <- quick_fit(seed = NULL)
  expect_identical(a$seed, b$seed)
  expect_identical(strip_run(a), strip_run(b))
  expect_identical(strip_run(quick_fit(seed = a$seed))$search, a$search)
})

test_that("the formula and x/y interfaces learn the same model", {
  p <- quick_params()
  f <- vantrel(Species ~ ., iris, params = p, seed = 5, progress = FALSE)
  Species <- iris$Species
  xy <- vantrel(iris[1:4], Species, params = p, seed = 5, progress = FALSE)
  expect_identical(f$search, xy$search)
  expect_identical(coef(f), coef(xy))
  mxy <- vantrel(as.matrix(iris[1:4]), iris$Species, params = p, seed = 5, progress = FALSE)
  expect_identical(mxy$search, f$search)
  expect_identical(predict(mxy, iris), predict(f, iris))
})

test_that("parameters given as arguments override params", {
  fit <- vantrel(Species ~ ., iris, params = quick_params(), nb_rules = 2, seed = 1, progress = FALSE)
  expect_identical(fit$search$params$global_params$nb_rules, 2L)
  expect_lte(length(fit$search$fuzzy_system$rules), 2L)
  expect_error(vantrel(Species ~ ., iris, nb_rule = 2), "did you mean 'nb_rules'")
  expect_error(vantrel(Species ~ ., iris, sed = 2), "unknown parameter 'sed'; did you mean 'seed'")
})

test_that("predict takes the predictors by name and gives classes by the largest output", {
  fit <- quick_fit()
  r <- predict(fit, iris)
  expect_identical(dim(r), c(150L, 3L))
  expect_identical(colnames(r), levels(iris$Species))
  shuffled <- iris[, c(5, 3, 1, 4, 2)]
  expect_identical(predict(fit, shuffled), r)
  cls <- predict(fit, shuffled, type = "class")
  expect_identical(levels(cls), levels(iris$Species))
  expect_identical(as.character(cls), levels(iris$Species)[max.col(r, ties.method = "first")])
  expect_gt(mean(cls == iris$Species), 0.6)
  expect_identical(length(predict(fit, iris[0, ])), 0L)
  expect_error(predict(fit, iris[1:3]), "lacks the predictor column\\(s\\) 'Petal.Width'")
})

test_that("a two-level factor is one 0/1 output cut at the threshold", {
  d <- iris[iris$Species != "setosa", ]
  d$Species <- droplevels(d$Species)
  fit <- vantrel(Species ~ ., d, params = quick_params(), seed = 2, progress = FALSE)
  expect_identical(fit$response$outputs, "Species")
  r <- predict(fit, d)
  expect_type(r, "double")
  expect_length(r, nrow(d))
  cls <- predict(fit, d, type = "class")
  expect_identical(cls, factor(ifelse(r >= 0.5, "virginica", "versicolor"), levels = levels(d$Species)))
})

test_that("a numeric response is a regression predicted in its own units", {
  fit <- vantrel(mpg ~ wt + hp + qsec, mtcars, params = quick_params(), seed = 8, progress = FALSE)
  expect_identical(fit$response$type, "numeric")
  expect_identical(fit$search$params$fitness_params$metrics_weights$rmse, 1.0)
  expect_identical(fit$search$params$fitness_params$metrics_weights$sensitivity, 0.0)
  r <- predict(fit, mtcars)
  expect_true(all(r >= min(mtcars$mpg) - 1e-9 & r <= max(mtcars$mpg) + 1e-9))
  expect_error(predict(fit, mtcars, type = "class"), "needs a classification model")
  ev <- vantrel_eval(fit, mtcars)
  expect_equal(unname(ev$metrics["rmse"]), sqrt(mean((r - mtcars$mpg)^2)), tolerance = 1e-6)
})

test_that("factor predictors become 0/1 columns and missing values are allowed", {
  d <- data.frame(x = c(1:20, 1:20), g = factor(rep(c("a", "b", "c", "d"), 10)),
                  o = factor(rep(c("lo", "hi"), 20), levels = c("lo", "hi"), ordered = TRUE),
                  sw = rep(c(TRUE, FALSE), each = 20))
  d$y <- factor(ifelse(d$x > 10 | d$g == "a", "yes", "no"))
  d$x[3] <- NA
  fit <- vantrel(y ~ ., d, params = quick_params(), seed = 1, progress = FALSE)
  expect_identical(fit$predictors$columns, c("x", "g=a", "g=b", "g=c", "g=d", "o", "sw"))
  r <- predict(fit, d)
  expect_length(r, 40)
  new <- d[1:2, ]
  new$g <- factor(c("a", "zz"))
  expect_error(predict(fit, new), "predictor 'g' in newdata has the level 'zz' that the model never saw")
  new$g <- c("b", "a")
  expect_identical(predict(fit, new), predict(fit, transform(new, g = factor(g, levels = c("a", "b")))))
  blind <- d[1, ]
  blind[1, c("x", "g", "o", "sw")] <- NA
  expect_true(is.na(predict(fit, blind)))
})

test_that("a model survives saveRDS and readRDS", {
  fit <- quick_fit()
  path <- tempfile(fileext = ".rds")
  saveRDS(fit, path)
  back <- readRDS(path)
  expect_identical(predict(back, iris), predict(fit, iris))
  expect_identical(coef(back), coef(fit))
})

test_that("an empty search result gives a model that explains itself", {
  # No row reaches the threshold, so the sensitivity, the only weighted metric, is always 0.
  fit <- vantrel(Species ~ ., iris, params = quick_params(threshold = 2, metrics_weights =
                 c(sensitivity = 1, specificity = 0, rmse = 0)), seed = 1, progress = FALSE)
  expect_identical(fit$search, list())
  expect_output(print(fit), "No fuzzy system was found")
  expect_output(print(summary(fit)), "No fuzzy system was found")
  expect_error(predict(fit, iris), "holds no fuzzy system")
  expect_error(vantrel_eval(fit, iris), "holds no fuzzy system")
  expect_identical(nrow(coef(fit)), 0L)
  png(tf <- tempfile(fileext = ".png"))
  on.exit(unlink(tf))
  expect_silent(plot(fit))
  dev.off()
})

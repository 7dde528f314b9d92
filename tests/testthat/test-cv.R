cv_quick <- function(...) {
  vantrel_cv(Species ~ ., iris, folds = 3, seed = 12, params = quick_params(max_generations = 4), ...)
}

# Everything but the clock.
strip_times <- function(cv) {
  cv$folds$time <- NULL
  cv$call <- NULL
  cv$models <- lapply(cv$models, function(m) { m$time <- NULL; m })
  cv$model$time <- NULL
  cv
}

test_that("cross-validation scores every fold on rows it did not learn from", {
  cv <- cv_quick(restarts = 2)
  expect_s3_class(cv, "vantrel_cv")
  expect_identical(cv$folds$fold, 1:3)
  expect_identical(sum(cv$folds$n_test), 150L)
  expect_identical(cv$folds$n_train + cv$folds$n_test, rep(150L, 3))
  # stratified: each fold holds a third of every class
  counts <- table(cv$fold_of_row, iris$Species)
  expect_true(all(apply(counts, 2, function(n) max(n) - min(n)) <= 1))
  expect_equal(cv$accuracy, mean(cv$folds$accuracy))
  for (k in 1:3) {
    test <- cv$fold_of_row == k
    ev <- vantrel_eval(cv$models[[k]], iris[test, ])
    expect_identical(ev$accuracy, cv$folds$accuracy[k])
    expect_identical(cv$models[[k]]$training$n, sum(!test))
  }
  expect_s3_class(cv$model, "vantrel")
  expect_identical(cv$model$training$n, 150L)
  expect_output(print(cv), "3-fold cross-validation, 2 searches per fold")
})

test_that("each fold keeps the best of its restarts, each restart being an ordinary seeded search", {
  cv <- cv_quick(restarts = 2)
  expect_identical(dim(cv$seeds), c(4L, 2L))
  k <- 2
  train <- cv$fold_of_row != k
  runs <- lapply(cv$seeds[k, ], function(s) {
    vantrel(Species ~ ., iris[train, ], params = quick_params(max_generations = 4), seed = s,
            progress = FALSE, restarts = 1)
  })
  fitness <- vapply(runs, function(m) m$search$fit$fitness, numeric(1))
  expect_identical(cv$models[[k]]$search, runs[[which.max(fitness)]]$search)
  expect_identical(cv$folds$seed[k], unname(cv$seeds[k, which.max(fitness)]))
})

test_that("results do not depend on the future plan", {
  skip_if_not_installed("future")
  oplan <- future::plan(future::sequential)
  on.exit(future::plan(oplan), add = TRUE)
  seq_cv <- cv_quick(restarts = 2)
  future::plan(future::multisession, workers = 2)
  par_cv <- cv_quick(restarts = 2)
  expect_identical(strip_times(par_cv), strip_times(seq_cv))
  # Searches of two threads each, on either plan.
  expect_identical(strip_times(cv_quick(restarts = 2, threads = 2)), strip_times(seq_cv))
  future::plan(future::sequential)
  expect_identical(strip_times(cv_quick(restarts = 2, threads = 2)), strip_times(seq_cv))
})

test_that("cross-validation leaves the user's random stream alone", {
  set.seed(42)
  before <- .Random.seed
  cv_quick()
  expect_identical(.Random.seed, before)
})

test_that("the x/y form and regression work too", {
  cv <- vantrel_cv(mtcars[c("wt", "hp")], mtcars$mpg, folds = 4, seed = 1,
                   params = quick_params(max_generations = 3))
  expect_true(all(cv$folds$rmse > 0))
  expect_equal(cv$rmse, mean(cv$folds$rmse))
  expect_output(print(cv), "\nrmse +[0-9.]+")
})

test_that("bad fold counts and restarts are refused", {
  small <- iris[c(1:5, 51:55, 101:105), ]
  expect_error(vantrel_cv(Species ~ ., small, folds = 20, seed = 1),
               "folds \\(20\\) exceeds the number of rows \\(15\\); use at most 15 folds")
  expect_error(vantrel_cv(Species ~ ., iris, folds = 1), "folds must be a whole number of at least 2")
  expect_error(vantrel_cv(Species ~ ., iris, restarts = 0), "restarts must be NULL or a whole number")
  expect_error(vantrel_cv(Species ~ ., iris, nb_rulse = 3), "did you mean 'nb_rules'")
})

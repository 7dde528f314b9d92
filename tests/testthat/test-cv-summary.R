# What a cross-validation reports: per-fold held-out metrics and their spread, progress, the best model.

test_that("print and summary give mean, sd, min and max of each held-out metric over the folds", {
  cases <- list(
    list(cv = vantrel_cv(Species ~ ., iris, folds = 3, seed = 5, params = quick_params(max_generations = 3)),
         keys = c("accuracy", "kappa", "agreement")),
    list(cv = vantrel_cv(Species ~ ., droplevels(iris[51:150, ]), folds = 3, seed = 5,
                         params = quick_params(max_generations = 3)),
         keys = c("accuracy", "kappa", "sensitivity", "specificity", "ppv", "agreement")),
    list(cv = vantrel_cv(mpg ~ wt + hp, mtcars, folds = 4, seed = 5, params = quick_params(max_generations = 3)),
         keys = c("rmse", "mae", "r_squared", "reading_rmse"))
  )
  for (case in cases) {
    cv <- case$cv
    s <- summary(cv)
    expect_s3_class(s, "summary.vantrel_cv")
    expect_identical(s$metrics$metric, case$keys)
    for (k in case$keys) {
      v <- cv$folds[[k]]
      row <- s$metrics[s$metrics$metric == k, ]
      expect_equal(c(row$mean, row$sd, row$min, row$max), c(mean(v), sd(v), min(v), max(v)), info = k)
    }
    out <- capture.output(print(cv))
    expect_match(out[2], "Held-out metrics over the folds")
    expect_match(out[3], "mean +sd +min +max")
    expect_true(all(vapply(case$keys, function(k) any(grepl(paste0("^", k, " "), out)), logical(1))))
    # one row per fold, the same table as $folds
    df <- as.data.frame(cv)
    expect_identical(df, cv$folds)
    expect_identical(nrow(df), nrow(s$metrics) * 0L + length(unique(cv$fold_of_row)))
  }
  # held-out metrics are those of the fold's model on its held-out rows
  cv <- cases[[3]]$cv
  k <- 2
  test <- cv$fold_of_row == k
  err <- mtcars$mpg[test] - predict(cv$models[[k]], mtcars[test, ])
  expect_equal(cv$folds$mae[k], mean(abs(err)))
  expect_equal(cv$folds$rmse[k], sqrt(mean(err^2)))
})

test_that("predict on a cross-validation uses the model learnt on all rows", {
  cv <- vantrel_cv(Species ~ ., iris, folds = 2, seed = 5, params = quick_params(max_generations = 3))
  for (type in c("response", "class", "prob"))
    expect_identical(predict(cv, iris[1:7, ], type = type), predict(cv$model, iris[1:7, ], type = type))
})

test_that("progress follows the searches through progressr, and is silent unless asked for", {
  skip_if_not_installed("progressr")
  old <- options(progressr.enable = TRUE)
  on.exit(options(old), add = TRUE)
  steps <- 0L
  count <- function(config, state, progression, ...) steps <<- max(steps, state$step)
  handler <- progressr::make_progression_handler("count", reporter = list(update = count, finish = count))
  progressr::with_progress(
    vantrel_cv(Species ~ ., iris, folds = 3, restarts = 2, seed = 5, params = quick_params(max_generations = 2)),
    handlers = handler)
  # three folds and the final model, two searches each
  expect_equal(steps, 8)
  skip_if_not_installed("future")
  oplan <- future::plan(future::multisession, workers = 2)
  on.exit(future::plan(oplan), add = TRUE)
  steps <- 0L
  progressr::with_progress(
    vantrel_cv(Species ~ ., iris, folds = 3, seed = 5, restarts = 1, params = quick_params(max_generations = 2)),
    handlers = handler)
  expect_equal(steps, 4)
  expect_silent(vantrel_cv(Species ~ ., iris, folds = 2, seed = 5, params = quick_params(max_generations = 2)))
})

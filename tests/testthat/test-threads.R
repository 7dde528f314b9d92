# Examples and tests use at most 2 threads (R CMD check notes more CPU time than 2.5 x elapsed).

test_that("the model is the same on one thread, two and the default", {
  # One formula, so that the models' terms share their environment.
  species <- Species ~ .
  fit <- function(threads) {
    vantrel(species, iris, params = quick_params(rules_pop_size = 21, mfs_pop_size = 13),
            seed = 4, progress = FALSE, threads = threads)
  }
  one <- strip_run(fit(1))
  expect_identical(strip_run(fit(2)), one)
  old <- options(mc.cores = 2)
  on.exit(options(old), add = TRUE)
  expect_identical(strip_run(fit(NULL)), one)
  mileage <- mpg ~ wt + hp
  reg <- function(threads) {
    vantrel(mileage, mtcars, params = quick_params(), seed = 2, progress = FALSE, threads = threads)
  }
  expect_identical(strip_run(reg(2)), strip_run(reg(1)))
})

test_that("NULL means every core, at most mc.cores", {
  old <- options(mc.cores = NULL)
  on.exit(options(old), add = TRUE)
  old_limit <- Sys.getenv("_R_CHECK_LIMIT_CORES_", NA)
  on.exit(if (is.na(old_limit)) Sys.unsetenv("_R_CHECK_LIMIT_CORES_")
          else Sys.setenv("_R_CHECK_LIMIT_CORES_" = old_limit), add = TRUE)
  Sys.unsetenv("_R_CHECK_LIMIT_CORES_")
  cores <- parallel::detectCores()
  expect_identical(Rvantrel:::resolve_threads(NULL), as.integer(min(cores, 256L)))
  Sys.setenv("_R_CHECK_LIMIT_CORES_" = "TRUE")
  expect_identical(Rvantrel:::resolve_threads(NULL), as.integer(min(cores, 2L)))
  options(mc.cores = 1)
  expect_identical(Rvantrel:::resolve_threads(NULL), 1L)
  expect_identical(Rvantrel:::resolve_threads(3), 3L)
})

test_that("thread counts that are not whole numbers from 1 to 256 are refused", {
  for (bad in list(0, -1, 1.5, NA, "2", c(1, 2), 257)) {
    expect_error(vantrel(Species ~ ., iris, seed = 1, threads = bad),
                 "threads must be a whole number between 1 and 256", fixed = TRUE)
  }
  expect_error(vantrel_cv(Species ~ ., iris, seed = 1, threads = 0), "threads must be a whole number")
})

test_that("the routines read the option Rvantrel.threads, and restore it", {
  d <- two_species()
  p <- small_params()
  old <- options(Rvantrel.threads = NULL)
  on.exit(options(old), add = TRUE)
  one <- Rvantrel:::rcpp_vantrel_searchBestFuzzySystem(d, 1L, p, 7L, FALSE)
  options(Rvantrel.threads = 2L)
  expect_identical(Rvantrel:::rcpp_vantrel_searchBestFuzzySystem(d, 1L, p, 7L, FALSE), one)
  learner <- new(Rvantrel:::VantrelWrapper, d, 1L, p, 7L, FALSE)
  learner$start()
  for (i in 1:5) learner$next_gen()
  expect_identical(learner$describeBestSystem(), one)
  for (bad in list(0L, 2.5, "2", 1000)) {
    options(Rvantrel.threads = bad)
    expect_error(Rvantrel:::rcpp_vantrel_searchBestFuzzySystem(d, 1L, p, 7L, FALSE),
                 "the option Rvantrel.threads must be a whole number between 1 and 256", fixed = TRUE)
  }
  options(Rvantrel.threads = 2L)
  vantrel(Species ~ ., iris, params = quick_params(max_generations = 1), seed = 1, progress = FALSE,
          threads = 1)
  expect_identical(getOption("Rvantrel.threads"), 2L)
})

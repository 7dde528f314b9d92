search <- Rvantrel:::rcpp_vantrel_searchBestFuzzySystem
evaluate <- Rvantrel:::rcpp_vantrel_eval
predict_raw <- Rvantrel:::rcpp_vantrel_predict

test_that("a hand-written description predicts by column name", {
  sys <- hand_written_system()
  expected <- data.frame(y = c(50, 100, 0, 0))
  expect_equal(predict_raw(data.frame(x = c(7.5, 10, 2, NA)), sys, FALSE), expected)
  extra <- data.frame(z = 1:4, x = c(7.5, 10, 2, NA), w = 0)
  expect_equal(predict_raw(extra, sys, FALSE), expected)
  string_form <- sys
  string_form$rules$rule1 <- list(antecedents = list(x = "x.3"), consequents = list(y = "y.3"))
  expect_equal(predict_raw(data.frame(x = 7.5), string_form, FALSE), data.frame(y = 50))
})

test_that("malformed descriptions are R errors with the library's message", {
  sys <- hand_written_system()
  cases <- list(
    list(mutate = function(s) { s$default_rules <- NULL; s }, message = "name not found in list: default_rules"),
    list(mutate = function(s) { s$rules$rule1$antecedents <- list(x = "x.9"); s },
         message = "in FuzzyRule::, unknown key: x.9"),
    list(mutate = function(s) { s$rules$rule1$consequents <- list(x = "x.1"); s },
         message = "in FuzzyRule::, unknown key: x"),
    list(mutate = function(s) { s$default_rules <- list(x = "x.1"); s }, message = "map::at"),
    list(mutate = function(s) { s$variables$input$x$x.2 <- "five"; s },
         message = "std::get: wrong index for variant")
  )
  for (case in cases) {
    expect_error(predict_raw(data.frame(x = 1), case$mutate(sys), FALSE), case$message, fixed = TRUE)
  }
  expect_error(predict_raw(data.frame(u = 1), sys, FALSE),
               "column name x can not be found in the data frame", fixed = TRUE)
})

test_that("a search refuses incomplete parameters before learning", {
  d <- two_species()
  p <- small_params()
  no_rules <- p
  no_rules$global_params$nb_rules <- NULL
  no_threshold <- p
  no_threshold$fitness_params <- NULL
  for (bad in list(no_rules, no_threshold)) {
    expect_error(search(d, 1L, bad, 1L, FALSE), "some parameters are missing", fixed = TRUE)
  }
  expect_error(search(d, 0L, p, 1L, FALSE), "nb_out_vars must be >= 1 !!", fixed = TRUE)
  expect_error(search(d, 1L, p, c(1L, 2L), FALSE), "Expecting a single value: [extent=2].", fixed = TRUE)
})

test_that("a search is a pure function of data, parameters and seed", {
  d <- two_species()
  p <- small_params()
  quiet <- search(d, 1L, p, 7L, FALSE)
  expect_named(quiet, c("fit", "fuzzy_system", "params"))
  expect_named(quiet$fit, c("fitness", "metrics", "generations"))
  expect_identical(quiet$fit$generations, 5L)
  expect_identical(quiet$params$input_vars_params$nb_bits_vars, 3L)  # completed from 4 inputs
  log <- capture.output(loud <- search(d, 1L, p, 7L, TRUE), type = "message")
  expect_identical(loud, quiet)
  expect_false(identical(search(d, 1L, p, 8L, FALSE)$fuzzy_system, quiet$fuzzy_system))
})

test_that("a search with no positive fitness returns an empty list", {
  d <- two_species()
  no_cooperators <- small_params(global_params = list(nb_cooperators = 0))
  expect_identical(search(d, 1L, no_cooperators, 1L, FALSE), list())
  unreachable <- small_params(fitness_params = list(output_vars_defuzz_thresholds = 2,
                                                    metrics_weights = list(specificity = 0)))
  expect_identical(search(d, 1L, unreachable, 1L, FALSE), list())
})

test_that("evaluation reproduces the search fit and is deterministic", {
  d <- two_species()
  res <- search(d, 1L, small_params(), 3L, FALSE)
  ev <- evaluate(d, res$fuzzy_system, res$params, FALSE)
  expect_identical(ev, res$fit[c("fitness", "metrics")])
  expect_identical(evaluate(d, res$fuzzy_system, res$params, TRUE), ev)
  incomplete <- res$params
  incomplete$global_params$nb_rules <- NULL
  expect_error(evaluate(d, res$fuzzy_system, incomplete, FALSE),
               "ERROR: some parameters in params are missing!", fixed = TRUE)
})

test_that("predictions do not depend on column order", {
  d <- two_species()
  res <- search(d, 1L, small_params(), 3L, FALSE)
  p1 <- predict_raw(d, res$fuzzy_system, FALSE)
  p2 <- predict_raw(d[, rev(names(d))], res$fuzzy_system, FALSE)
  expect_identical(p1, p2)
  expect_identical(names(p1), "y")
})

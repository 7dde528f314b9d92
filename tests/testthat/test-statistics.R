# Rule statistics (coef) and variable importance (summary).

test_that("coef gives each rule's coverage, contribution and precision on the training data", {
  fit <- hand_model(redundant_system(), crisp_data(), y ~ x + z)
  tab <- coef(fit)
  expect_named(tab, c("rule", "text", "conditions", "times", "coverage", "contribution", "precision"))
  # rule 4 repeats rule 1: one row, as print shows it
  expect_identical(tab$conditions, c(1L, 1L, 2L))
  expect_identical(tab$times, c(2L, 1L, 1L))
  expect_identical(tab$text, printed_rules(capture.output(print(fit))))
  # rule 3 holds at 0.6 where z = 2: still covered
  expect_equal(tab$coverage, c(1, 0, 1) / 3)
  expect_identical(tab$precision, c(1, NA, 1))
  # the idle rule and either of the two duplicates change no output; rule 3 alone decides x = 5
  expect_identical(tab$contribution[1:2], c(0, 0))
  expect_identical(fit$statistics$rules$contribution[4], 0)
  expect_gt(tab$contribution[3], 0.1)
})

test_that("importance is the fitness lost without a variable's conditions, most important first", {
  fit <- hand_model(redundant_system(), crisp_data(), y ~ x + z)
  vars <- summary(fit)$variables
  expect_identical(vars$variable, c("x", "z"))
  expect_gt(vars$importance[1], 0.1)
  # the condition on z only weakens rule 3: the model does better without it
  expect_lt(vars$importance[2], 0)
  expect_output(print(summary(fit)), "importance")
})

test_that("a precision column only for classifiers, and NA statistics where a model has none", {
  d <- data.frame(x = 1:40, y = (1:40)^2)
  reg <- vantrel(y ~ x, d, params = quick_params(nb_rules = 2), seed = 1, progress = FALSE)
  expect_named(coef(reg), c("rule", "text", "conditions", "times", "coverage", "contribution"))
  cv <- vantrel_cv(Species ~ ., iris, folds = 2, seed = 1, params = quick_params())
  expect_false(anyNA(coef(cv$models[[1]])$coverage))
  expect_identical(cv$folds$rules[1], nrow(coef(cv$models[[1]])))
  # a model saved before the statistics were kept
  old <- cv$models[[1]]
  old$statistics <- NULL
  fold <- coef(old)
  expect_true(all(is.na(fold$coverage)) && all(is.na(fold$precision)))
  expect_true(all(is.na(summary(old)$variables$importance)))
})

test_that("coverage computed a block of rows at a time is that of the fire levels of all the rows", {
  # More rows than a block, missing values and values on the sets' edges.
  fit <- quick_fit(Species ~ ., iris, seed = 2, max_generations = 6)
  system <- Rvantrel:::model_system(fit)
  set.seed(1)
  n <- Rvantrel:::COVERAGE_BLOCK_ROWS + 1001L
  xe <- as.data.frame(lapply(iris[1:4], function(v) sample(c(v, NA, range(v)), n, replace = TRUE)))
  levels <- Rvantrel:::fire_levels(system, xe)
  for (r in seq_along(system$rules)) {
    expect_identical(Rvantrel:::rule_covered(system$rules[[r]], system$variables$input, xe),
                     unname(!is.na(levels[, r]) & levels[, r] >= 0.5), info = r)
  }
})

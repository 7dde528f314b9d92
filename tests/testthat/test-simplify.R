# Simplification after the search.

test_that("a duplicate rule, an idle rule and a needless condition are removed, nothing else", {
  sys <- redundant_system()
  raw <- hand_model(sys, crisp_data(), y ~ x + z)
  fit <- hand_model(sys, crisp_data(), y ~ x + z, simplify = 0)
  kept <- fit$fuzzy_system$rules
  expect_identical(unname(kept), unname(list(rule(list(x = "x.1"), list(y = "y.1")),
                                             rule(list(x = "x.2"), list(y = "y.1")))))
  expect_identical(names(kept), c("rule1", "rule2"))
  expect_identical(fit$search, raw$search)
  expect_gte(fit$fit$fitness, raw$fit$fitness)
  expect_identical(predict(fit, crisp_data(), type = "class"), crisp_data()$y)
  # the kept rules still predict the rows they decide as before
  at_zero <- crisp_data()[crisp_data()$x == 0, ]
  expect_identical(predict(fit, at_zero), predict(raw, at_zero))
  expect_output(print(fit), "Rules \\(4 found by the search, 2 kept: 2 removed by the simplification\\):")
  expect_output(print(raw), "Rules \\(4, as found by the search; 3 shown, 1 of them counting twice\\):")
})

iris_fit <- function(...) vantrel(Species ~ ., iris, params = quick_params(), seed = 3, progress = FALSE, ...)

test_that("simplification keeps the search's result, is repeatable and costs at most its margin", {
  full <- iris_fit(simplify = FALSE, sharpen = FALSE)
  fit <- iris_fit(sharpen = FALSE)
  expect_identical(fit$search, full$search)
  expect_identical(full$fuzzy_system, full$search$fuzzy_system)
  expect_identical(full$fit$fitness, full$search$fit$fitness)
  expect_identical(strip_run(iris_fit(sharpen = FALSE)), strip_run(fit))
  expect_gte(fit$fit$fitness, fit$search$fit$fitness - 0.001)
  expect_lte(length(fit$fuzzy_system$rules), length(full$fuzzy_system$rules))
  # an ordinary description: the library predicts from it directly
  lib <- Rvantrel:::rcpp_vantrel_predict(iris[1:4], fit$fuzzy_system, FALSE)
  expect_equal(unname(as.matrix(lib)), unname(predict(fit, iris)))
  strict <- iris_fit(simplify = 0, sharpen = FALSE)
  expect_gte(strict$fit$fitness, strict$search$fit$fitness)
})

test_that("the simplify argument is checked before the search", {
  for (bad in list(NA, "yes", -0.1, c(0.1, 0.2), Inf))
    expect_error(iris_fit(simplify = bad), "simplify must be TRUE, FALSE or the loss of training fitness")
})

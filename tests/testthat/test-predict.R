# Probabilities, and the methods that work on the training rows without newdata.

test_that("class probabilities have one column per class and rows summing to 1", {
  two <- droplevels(iris[iris$Species != "setosa", ])
  for (d in list(iris, two)) {
    fit <- vantrel(Species ~ ., d, params = quick_params(), seed = 3, progress = FALSE)
    p <- predict(fit, d, type = "prob")
    lev <- levels(d$Species)
    expect_identical(colnames(p), lev)
    expect_identical(dim(p), c(nrow(d), length(lev)))
    expect_equal(rowSums(p), rep(1, nrow(d)))
    expect_true(all(p >= 0 & p <= 1))
    out <- predict(fit, d)
    if (length(lev) == 2) {
      expect_equal(p[, 2], pmin(pmax(out, 0), 1))
    } else {
      # the largest probability is the predicted class
      expect_identical(lev[max.col(p, ties.method = "first")], as.character(predict(fit, d, type = "class")))
    }
  }
})

test_that("a row whose class outputs are all 0 gets equal probabilities; a blind row stays NA", {
  fit <- vantrel(Species ~ ., iris, params = quick_params(), seed = 3, progress = FALSE)
  m <- rbind(c(0, 0, 0), c(0.2, 0.6, 0), c(-0.1, 1.3, 0.5), c(NA, NA, NA))
  p <- Rvantrel:::class_probabilities(fit, m)
  expect_equal(p[1, ], c(setosa = 1, versicolor = 1, virginica = 1) / 3)
  expect_equal(unname(p[2, ]), c(0.25, 0.75, 0))
  expect_equal(unname(p[3, ]), c(0, 1, 0.5) / 1.5)
  expect_true(all(is.na(p[4, ])))
  blind <- iris[1, ]
  blind[1, 1:4] <- NA
  expect_true(all(is.na(predict(fit, blind, type = "prob"))))
})

test_that("predict without newdata, fitted and residuals give the training predictions", {
  fit <- vantrel(Species ~ ., iris, params = quick_params(), seed = 3, progress = FALSE)
  for (type in c("response", "class", "prob"))
    expect_identical(predict(fit, type = type), predict(fit, iris, type = type), info = type)
  expect_identical(fitted(fit), predict(fit, iris))
  expect_error(residuals(fit), "residuals are defined for a regression")
  reg <- vantrel(mpg ~ wt + hp, mtcars, params = quick_params(), seed = 3, progress = FALSE)
  expect_identical(fitted(reg), predict(reg, mtcars))
  expect_equal(residuals(reg), mtcars$mpg - predict(reg, mtcars))
  expect_error(predict(reg, type = "prob"), "type = \"prob\" needs a classification model")
  xy <- vantrel(mtcars[c("wt", "hp")], mtcars$mpg, params = quick_params(), seed = 3, progress = FALSE)
  expect_identical(fitted(xy), fitted(reg))
})

test_that("a missing newdata column is said to be used by the rules only when it is", {
  fit <- vantrel(Species ~ ., iris, params = quick_params(), seed = 3, progress = FALSE)
  xy <- vantrel(iris[1:4], iris$Species, params = quick_params(), seed = 3, progress = FALSE)
  conds <- vantrel_conditions(fit)
  used <- unique(conds$variable[conds$part == "IF"])
  unused <- setdiff(names(iris)[1:4], used)
  skip_if(length(unused) == 0 || length(used) == 0, "every predictor is used by this model")
  for (m in list(fit, xy)) {
    expect_error(predict(m, iris[setdiff(names(iris), used[1])]),
                 paste0("lacks the predictor column\\(s\\) '", used[1], "' used by the rules"))
    expect_error(predict(m, iris[setdiff(names(iris), unused[1])]),
                 paste0("'", unused[1], "' that the model was learnt with; no rule uses them"))
    blank <- iris
    blank[[unused[1]]] <- NA
    expect_identical(predict(m, blank), predict(m, iris))
  }
})

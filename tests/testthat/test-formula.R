# Formulas mean what they mean to R's modelling functions: the terms, not every column of the frame.

tiny_params <- function() quick_params(max_generations = 2, rules_pop_size = 10, mfs_pop_size = 10)

test_that("a formula gives exactly the input columns its terms name", {
  # vars: the data columns that newdata needs
  cases <- list(
    list(f = Species ~ ., data = iris, cols = names(iris)[1:4], vars = names(iris)[1:4]),
    list(f = Species ~ . - Petal.Length - Petal.Width, data = iris, cols = c("Sepal.Length", "Sepal.Width"),
         vars = c("Sepal.Length", "Sepal.Width")),
    list(f = mpg ~ . - cyl - disp, data = mtcars, cols = setdiff(names(mtcars), c("mpg", "cyl", "disp")),
         vars = setdiff(names(mtcars), c("mpg", "cyl", "disp"))),
    list(f = mpg ~ log(wt) + I(hp^2), data = mtcars, cols = c("log(wt)", "I(hp^2)"), vars = c("wt", "hp")),
    list(f = mpg ~ wt * qsec, data = mtcars, cols = c("wt", "qsec", "wt:qsec"), vars = c("wt", "qsec")),
    list(f = mpg ~ wt:qsec, data = mtcars, cols = "wt:qsec", vars = c("wt", "qsec")),
    list(f = mpg ~ poly(disp, 2), data = mtcars, cols = c("poly(disp, 2)1", "poly(disp, 2)2"), vars = "disp"),
    list(f = Sepal.Length ~ Species + Petal.Width, data = iris,
         cols = c("Species=setosa", "Species=versicolor", "Species=virginica", "Petal.Width"),
         vars = c("Species", "Petal.Width")),
    list(f = Sepal.Length ~ Species:Petal.Width, data = iris,
         cols = c("Speciessetosa:Petal.Width", "Speciesversicolor:Petal.Width", "Speciesvirginica:Petal.Width"),
         vars = c("Species", "Petal.Width")),
    list(f = log(mpg) ~ wt + 0, data = mtcars, cols = "wt", vars = "wt")
  )
  for (case in cases) {
    fit <- vantrel(case$f, case$data, params = tiny_params(), seed = 1, progress = FALSE)
    info <- deparse(case$f)
    expect_identical(fit$predictors$columns, case$cols, info = info)
    expect_identical(fit$response$name, deparse(case$f[[2]]), info = info)
    # newdata goes through the same terms, and needs no column the formula left out
    expect_identical(predict(fit, case$data[case$vars]), predict(fit, case$data), info = info)
  }
})

test_that("a transformed term is learnt and predicted from the transformed values", {
  d <- transform(mtcars, lwt = log(wt))
  a <- vantrel(mpg ~ log(wt) + hp, mtcars, params = tiny_params(), seed = 2, progress = FALSE)
  b <- vantrel(mpg ~ lwt + hp, d, params = tiny_params(), seed = 2, progress = FALSE)
  expect_identical(unname(a$search$fit), unname(b$search$fit))
  expect_identical(predict(a, mtcars), predict(b, d))
  # poly() keeps its training coefficients on new rows
  p <- vantrel(mpg ~ poly(disp, 2), mtcars, params = tiny_params(), seed = 2, progress = FALSE)
  expect_identical(predict(p, mtcars[1:5, ]), predict(p, mtcars)[1:5])
})

test_that("subset and na.action choose the rows as in lm", {
  fit <- vantrel(Species ~ ., iris, subset = Species != "setosa", params = tiny_params(), seed = 1,
                 progress = FALSE)
  expect_identical(fit$training$n, 100L)
  expect_identical(fit$response$levels, c("versicolor", "virginica"))
  lim <- 6
  fit <- vantrel(mpg ~ wt, mtcars, subset = hp > 100 & wt < lim, params = tiny_params(), seed = 1,
                 progress = FALSE)
  expect_identical(fit$training$n, sum(mtcars$hp > 100 & mtcars$wt < lim))

  d <- mtcars
  d$wt[c(2, 9)] <- NA
  kept <- vantrel(mpg ~ wt + hp, d, params = tiny_params(), seed = 1, progress = FALSE)
  expect_identical(kept$training$n, 32L)
  omitted <- vantrel(mpg ~ wt + hp, d, na.action = na.omit, params = tiny_params(), seed = 1,
                     progress = FALSE)
  expect_identical(omitted$training$n, 30L)
  expect_identical(omitted$search, vantrel(mpg ~ wt + hp, d[-c(2, 9), ], params = tiny_params(),
                                           seed = 1, progress = FALSE)$search)
  expect_length(fitted(omitted), 30L)
  excluded <- vantrel(mpg ~ wt + hp, d, na.action = "na.exclude", params = tiny_params(), seed = 1,
                      progress = FALSE)
  expect_length(fitted(excluded), 32L)
  expect_true(all(is.na(residuals(excluded)[c(2, 9)])))
  expect_identical(residuals(excluded)[-c(2, 9)], residuals(omitted))
  expect_error(vantrel(mpg ~ wt, d, na.action = na.fail), "missing values")
  # a missing response leaves its row out, as lm does; na.pass keeps it and is refused
  d$mpg[1] <- NA
  expect_identical(vantrel(mpg ~ wt, d, params = tiny_params(), seed = 1, progress = FALSE)$training$n, 31L)
  expect_error(vantrel(mpg ~ wt, d, na.action = na.pass, params = tiny_params()),
               "the response 'mpg' has 1 missing value")
  expect_identical(vantrel(mpg ~ wt, d, na.action = na.omit, params = tiny_params(), seed = 1,
                           progress = FALSE)$training$n, 29L)
})

test_that("arguments work by name, swapped or as one-column frames", {
  ref <- vantrel(Species ~ ., iris, params = tiny_params(), seed = 4, progress = FALSE)
  fits <- list(
    by_name = vantrel(formula = Species ~ ., data = iris, params = tiny_params(), seed = 4, progress = FALSE),
    named_x = vantrel(x = Species ~ ., data = iris, params = tiny_params(), seed = 4, progress = FALSE),
    data_first = vantrel(data = iris, formula = Species ~ ., params = tiny_params(), seed = 4, progress = FALSE),
    swapped = vantrel(iris, Species ~ ., params = tiny_params(), seed = 4, progress = FALSE),
    xy_by_name = vantrel(y = iris$Species, x = iris[1:4], params = tiny_params(), seed = 4, progress = FALSE),
    y_as_frame = vantrel(iris[1:4], iris["Species"], params = tiny_params(), seed = 4, progress = FALSE),
    piped_subset = vantrel(rbind(iris, transform(iris[1:3, ], Species = "setosa")), Species ~ .,
                           subset = seq_along(Species) <= 150, params = tiny_params(), seed = 4, progress = FALSE)
  )
  for (nm in names(fits)) {
    expect_identical(fits[[nm]]$search, ref$search, info = nm)
    expect_identical(fits[[nm]]$response$name, "Species", info = nm)
  }
  # the same from a session that sees only the exported functions
  outside <- new.env(parent = globalenv())
  outside$p <- tiny_params()
  calls <- list(quote(Rvantrel::vantrel(x = Species ~ ., data = iris, params = p, seed = 4, progress = FALSE)),
                quote(Rvantrel::vantrel(iris, Species ~ ., params = p, seed = 4, progress = FALSE)))
  for (cl in calls) expect_identical(eval(cl, outside)$search, ref$search, info = deparse(cl))
  cv_named <- eval(quote(Rvantrel::vantrel_cv(x = Species ~ ., data = iris, folds = 2, seed = 1, params = p)), outside)
  cv <- vantrel_cv(iris, Species ~ ., folds = 2, seed = 1, params = tiny_params())
  ref_cv <- vantrel_cv(Species ~ ., iris, folds = 2, seed = 1, params = tiny_params())
  expect_identical(cv$folds$test_fitness, ref_cv$folds$test_fitness)
  expect_identical(cv_named$folds$test_fitness, ref_cv$folds$test_fitness)
})

test_that("the response name in messages is a column name, or y", {
  expect_error(vantrel(iris[1:4], as.list(iris$Species)), "the response 'as.list(Species)' is list", fixed = TRUE)
  expect_error(vantrel(iris[1:4], as.list(iris[["Species"]])), "the response 'as.list(Species)' is list", fixed = TRUE)
  expect_error(vantrel(mtcars[1:3], rep(1, 32) * mtcars$mpg[1]), "the response 'y' is constant")
})

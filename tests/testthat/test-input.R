# Every refusal must be an R error that says what to change; nothing may crash.

test_that("bad data are refused with a message telling what to change", {
  d <- iris
  d$txt <- "a"
  two <- iris[1:100, ]
  cases <- list(
    list(call = quote(vantrel(Species ~ ., d)), msg = "predictor 'txt' is character; convert it"),
    list(call = quote(vantrel(~ Sepal.Length, iris)), msg = "the formula has no response"),
    list(call = quote(vantrel(Speces ~ ., iris)), msg = "data has no column 'Speces'; did you mean 'Species'"),
    list(call = quote(vantrel(Species ~ Sepal.Length + offset(Petal.Length), iris)), msg = "offset\\(\\) terms are not supported"),
    list(call = quote(vantrel(Species ~ ., iris, weights = rep(2, 150))), msg = "weights are not supported"),
    list(call = quote(vantrel(iris[1:4], iris$Species, subset = 1:50)), msg = "subset and na.action work with the formula interface only"),
    list(call = quote(vantrel(iris[1:4], iris[4:5])), msg = "the response must be a single column, but y has 2 columns; give the one to predict"),
    list(call = quote(vantrel(Species ~ ., transform(iris, Sepal.Length = replace(Sepal.Length, 1, NA)), na.action = na.fail)),
         msg = "the formula cannot be evaluated on data: missing values"),
    list(call = quote(vantrel(Species ~ ., two)), msg = "response level\\(s\\) 'virginica' have no rows; drop them with droplevels"),
    list(call = quote(vantrel(Species ~ ., transform(iris, Species = factor("a")))), msg = "single class"),
    list(call = quote(vantrel(Species ~ ., droplevels(iris[c(1:3, 51:53), ]))), msg = "too few rows: 6"),
    list(call = quote(vantrel(Species ~ ., transform(iris, k = 1))), msg = "predictor 'k' is constant; drop it"),
    list(call = quote(vantrel(Species ~ ., transform(iris, k = NA_real_))), msg = "predictor 'k' has only missing values"),
    list(call = quote(vantrel(Species ~ ., transform(iris, k = Inf))), msg = "predictor 'k' has infinite values"),
    list(call = quote(vantrel(Species ~ ., transform(iris, Species = replace(Species, 3, NA)), na.action = na.pass)),
         msg = "the response 'Species' has 1 missing value\\(s\\); remove those rows"),
    list(call = quote(vantrel(Species ~ ., transform(iris, Species = as.character(Species)))),
         msg = "convert it with factor\\(\\)"),
    list(call = quote(vantrel(Sepal.Length ~ ., transform(iris, Sepal.Length = 1))), msg = "response 'Sepal.Length' is constant"),
    list(call = quote(vantrel(Species ~ ., transform(iris, g = factor(rep("a", 150), levels = c("a", "b"))))),
         msg = "level 'b' of predictor 'g' has no rows"),
    list(call = quote(vantrel(iris[1:4])), msg = "the response is missing"),
    list(call = quote(vantrel(iris[1:4], iris$Species[1:10])), msg = "x has 150 rows but the response has 10 values"),
    list(call = quote(vantrel(iris$Sepal.Length, iris$Species)), msg = "x must be a data frame or a matrix"),
    list(call = quote(vantrel(Species ~ ., iris, seed = -1)), msg = "seed must be a whole number"),
    list(call = quote(vantrel(Species ~ ., iris, seed = 1.5)), msg = "seed must be a whole number"),
    list(call = quote(vantrel(Species ~ ., iris, progress = NA)), msg = "progress must be TRUE or FALSE"),
    list(call = quote(vantrel(Species ~ ., iris, threshold = c(0.5, 0.5))), msg = "threshold has 2 values for 3 output variables"),
    list(call = quote(vantrel(Species ~ ., iris, features_weights = c(Petal.Lenght = 1))),
         msg = "features_weights names 'Petal.Lenght', which is not a predictor; did you mean 'Petal.Length'"),
    list(call = quote(vantrel(Species ~ ., iris, params = list(global_params = list(nb_rulez = 3)))),
         msg = "did you mean 'nb_rules'")
  )
  for (case in cases) {
    err <- expect_error(eval(case$call), case$msg, info = deparse(case$call))
    expect_false(grepl("^Error", conditionMessage(err)), info = deparse(case$call))
  }
})

test_that("features weights may name a factor predictor or one of its columns", {
  d <- transform(iris, big = factor(ifelse(Sepal.Width > 3, "yes", "no")))
  fit <- vantrel(Species ~ ., d, params = quick_params(features_weights = c(big = 0.5)), seed = 1,
                 progress = FALSE)
  expect_identical(fit$search$params$fitness_params$features_weights, list(`big=yes` = 0.5))
  # The weight counts in the fitness whether or not a rule uses the column.
  expect_equal(fit$fit$fitness, vantrel_eval(fit, d)$fitness)
})

# What R users expect of a model (missing responses, nobs, model.matrix, arguments checked, how the
# results print), values at the edges of a double, and models of the command-line tool read in R.

printed <- function(x) paste(utils::capture.output(print(x)), collapse = "\n")

# A row is list(label, run = function() ..., and error = regex of the message, or check =
# function(result) TRUE when the result is right).
run_edge_cases <- function(cases) {
  for (case in cases) {
    if (!is.null(case$error)) {
      expect_error(case$run(), case$error, info = case$label)
    } else {
      expect_true(isTRUE(case$check(case$run())), info = case$label)
    }
  }
}

air <- function() airquality[c("Ozone", "Solar.R", "Temp", "Wind")]

test_that("R conventions: missing responses, nobs, model.matrix, caret's varImp, printing", {
  d <- air()
  # Learnt here, not inside a helper: model.matrix() finds the call's data where the formula was written.
  fit <- vantrel(Ozone ~ ., d, params = quick_params(max_generations = 3), seed = 3, progress = FALSE)
  fit_omit <- vantrel(Ozone ~ ., air(), na.action = na.omit, params = quick_params(max_generations = 3),
                      seed = 3, progress = FALSE)
  fit_excl <- vantrel(Ozone ~ ., air(), na.action = na.exclude, params = quick_params(max_generations = 3),
                      seed = 3, progress = FALSE)
  iris_fit <- quick_fit(max_generations = 3)
  two <- droplevels(iris[51:150, ])
  two_fit <- quick_fit(Species ~ ., two, max_generations = 3)
  reg <- quick_fit(mpg ~ wt + hp, mtcars, max_generations = 3)
  cv <- vantrel_cv(Species ~ ., iris, folds = 2, seed = 1, params = quick_params(max_generations = 2),
                   restarts = 1)
  from_file <- vantrel_read(vantrel_write(iris_fit, tempfile(fileext = ".txt")))
  odd <- data.frame(`a b` = iris$Petal.Length, `c-d` = iris$Sepal.Width, y = iris$Petal.Width, check.names = FALSE)
  odd_fit <- quick_fit(log(y) ~ ., odd, max_generations = 3)
  xy_fit <- vantrel(odd[1:2], log(odd$y), params = quick_params(max_generations = 3), seed = 3, progress = FALSE)
  old <- options(width = 80)
  on.exit(options(old))
  run_edge_cases(list(
    list(label = "rows without a response are left out", run = function() nobs(fit), check = function(n) n == 116),
    list(label = "print says how many", run = function() printed(fit),
         check = function(p) grepl("(37 rows without a response left out)", p, fixed = TRUE)),
    list(label = "summary says how many", run = function() printed(summary(fit)),
         check = function(p) grepl("(37 rows without a response left out)", p, fixed = TRUE)),
    list(label = "fitted() leaves them out", run = function() length(fitted(fit)), check = function(n) n == 116),
    list(label = "na.omit says why", run = function() printed(fit_omit),
         check = function(p) grepl("(42 rows with missing values left out)", p, fixed = TRUE)),
    list(label = "na.exclude pads fitted()", run = function() fitted(fit_excl),
         check = function(v) length(v) == 153 && sum(is.na(v)) == 42),
    list(label = "na.fail refuses them", run = function()
      vantrel(Ozone ~ ., air(), na.action = na.fail, params = quick_params(max_generations = 1), progress = FALSE),
      error = "missing values"),
    list(label = "the option na.action is not consulted, as in rpart", run = function() {
      old_action <- options(na.action = "na.fail")
      on.exit(options(old_action))
      nobs(vantrel(Ozone ~ ., air(), params = quick_params(max_generations = 1), seed = 3, progress = FALSE))
    }, check = function(n) n == 116),
    list(label = "the x/y interface still refuses them", run = function()
      vantrel(air()[-1], air()$Ozone, params = quick_params(max_generations = 1), progress = FALSE),
      error = "has 37 missing value"),
    list(label = "model.matrix of the training rows", run = function() model.matrix(fit),
         check = function(m) identical(dim(m), c(116L, 3L)) && identical(colnames(m), c("Solar.R", "Temp", "Wind"))),
    list(label = "model.matrix of given data", run = function() model.matrix(iris_fit, data = iris[1:2, ]),
         check = function(m) is.matrix(m) && nrow(m) == 2 && identical(colnames(m), iris_fit$predictors$columns)),
    list(label = "model.matrix of a design", run = function()
      model.matrix(vantrel(mpg ~ wt:hp + factor(cyl), mtcars, params = quick_params(max_generations = 1),
                           progress = FALSE)),
         check = function(m) nrow(m) == 32 && all(c("wt:hp", "factor(cyl)=6") %in% colnames(m))),
    list(label = "model.matrix of a model read from a file needs data", run = function() model.matrix(from_file),
         error = "give data"),
    list(label = "caret's varImp", run = function() vantrel_caret()$varImp(iris_fit),
         check = function(v) identical(names(v), "Overall") && identical(rownames(v), iris_fit$predictors$columns) &&
           !anyNA(v$Overall) && any(v$Overall > 0)),
    list(label = "evaluation of classes prints accuracy", run = function() printed(vantrel_eval(iris_fit, iris)),
         check = function(p) grepl("Accuracy [0-9.]+, kappa", p) && !grepl("distanceThreshold|true_positives", p)),
    list(label = "evaluation of two classes prints the rates", run = function() printed(vantrel_eval(two_fit, two)),
         check = function(p) grepl("; for virginica: sensitivity [0-9.]+, specificity [0-9.]+, ppv", p)),
    list(label = "evaluation of a regression prints RMSE, MAE, R-squared", run = function() printed(vantrel_eval(reg, mtcars)),
         check = function(p) grepl("RMSE [0-9.]+, MAE [0-9.]+, R-squared", p) && !grepl("overLearn|sensitivity", p)),
    list(label = "evaluation keeps the library's metrics", run = function() vantrel_eval(reg, mtcars),
         check = function(e) all(c("overLearn", "rmse") %in% names(e$metrics)) && identical(names(e$task), c("rmse", "mae", "r_squared"))),
    list(label = "summary of a cross-validation shows its folds", run = function() printed(summary(cv)),
         check = function(p) grepl("Held-out rows of each fold", p) && grepl("agreement", p)),
    list(label = "print of a cross-validation does not", run = function() printed(cv),
         check = function(p) !grepl("Held-out rows of each fold", p)),
    list(label = "the fold table", run = function() summary(cv)$fold_table,
         check = function(t) identical(names(t), c("fold", "n_test", "accuracy", "kappa", "agreement", "rules"))),
    list(label = "coef prints within the width", run = function() utils::capture.output(print(coef(iris_fit))),
         check = function(l) all(nchar(l) <= 80) && any(startsWith(l, "Rule 1: ")) && any(grepl("^    IF ", l))),
    list(label = "coef stays a data frame", run = function() coef(iris_fit),
         check = function(t) is.data.frame(t) && identical(t$rule, seq_len(nrow(t)))),
    list(label = "non-syntactic names print as they are", run = function() printed(odd_fit),
         check = function(p) !grepl("`", p) && grepl("\"(a b|c-d)\" IS ", p)),
    list(label = "non-syntactic names predict by their columns", run = function() predict(odd_fit, odd[1:3, 1:2]),
         check = function(v) length(v) == 3 && !anyNA(v)),
    list(label = "non-syntactic names export as the data's columns", run = function() vantrel_export(odd_fit, format = "fll"),
         check = function(t) grepl("column \"a b\"", t, fixed = TRUE) || grepl("column \"c-d\"", t, fixed = TRUE)),
    list(label = "a transformed response of x/y", run = function() xy_fit$response$name,
         check = function(n) identical(n, "log(y)"))
  ))
})

test_that("arguments no method takes are errors that name them", {
  grDevices::pdf(NULL)
  on.exit(grDevices::dev.off())
  fit <- quick_fit(max_generations = 2)
  cv <- vantrel_cv(Species ~ ., iris, folds = 2, seed = 1, params = quick_params(max_generations = 1), restarts = 1)
  run_edge_cases(list(
    list(label = "predict, a prefix of newdata", run = function() predict(fit, newdat = iris),
         error = "predict\\(\\) has no argument 'newdat'; did you mean 'newdata'\\?"),
    list(label = "predict, an unknown name", run = function() predict(fit, iris, colour = 1),
         error = "predict\\(\\) has no argument 'colour'"),
    list(label = "predict, a misspelt type", run = function() predict(fit, iris, type = "clsas"),
         error = "type must be one of \"response\", \"class\", \"prob\", \"reading\", not \"clsas\"; did you mean 'class'\\?"),
    list(label = "predict, a prefix of a type", run = function() predict(fit, iris, type = "cl"),
         check = function(v) is.factor(v)),
    list(label = "predict, an extra unnamed value", run = function() predict(fit, iris, "class", 2),
         error = "more unnamed arguments than it takes"),
    list(label = "predict of a cross-validation", run = function() predict(cv, newdat = iris),
         error = "has no argument 'newdat'"),
    list(label = "fitted", run = function() fitted(fit, type = "class"), error = "fitted\\(\\) has no argument 'type'"),
    list(label = "residuals", run = function() residuals(fit, type = "pearson"), error = "residuals\\(\\) has no argument 'type'"),
    list(label = "coef", run = function() coef(fit, complete = TRUE), error = "coef\\(\\) has no argument 'complete'"),
    list(label = "print", run = function() print(fit, digit = 2), error = "print\\(\\) has no argument 'digit'; did you mean 'digits'\\?"),
    list(label = "summary", run = function() summary(fit, digits = 2), error = "summary\\(\\) has no argument 'digits'"),
    list(label = "print of a summary", run = function() print(summary(fit), width = 2),
         error = "print\\(\\) has no argument 'width'"),
    list(label = "plot", run = function() plot(fit, colr = 2), error = "plot\\(\\) has no argument 'colr'; did you mean 'col'\\?"),
    list(label = "plot, a misspelt which", run = function() plot(fit, which = "rule"),
         check = function(x) inherits(x, "vantrel")),
    list(label = "plot, an unknown which", run = function() plot(fit, which = "cells"), error = "which must be one or more of"),
    list(label = "nobs", run = function() nobs(fit, use = "all"), error = "nobs\\(\\) has no argument 'use'"),
    list(label = "model.matrix", run = function() model.matrix(fit, dat = iris), error = "did you mean 'data'"),
    list(label = "summary of a cross-validation", run = function() summary(cv, x = 1), error = "summary\\(\\) has no argument 'x'"),
    list(label = "print of an explanation, a name near none", run = function() print(vantrel_explain(fit, iris[1:2, ]), n = 3),
         error = "print\\(\\) has no argument 'n'$"),
    list(label = "print of an explanation, a misspelt max_rows", run = function() print(vantrel_explain(fit, iris[1:2, ]), max_row = 3),
         error = "print\\(\\) has no argument 'max_row'; did you mean 'max_rows'\\?"),
    list(label = "the object is never suggested", run = function() coef(fit, objetc = 1),
         error = "coef\\(\\) has no argument 'objetc'$"),
    list(label = "print of parameters", run = function() print(vantrel_params(), all = TRUE),
         error = "print\\(\\) has no argument 'all'"),
    list(label = "data.frame of a cross-validation still works", run = function() data.frame(cv),
         check = function(d) nrow(d) == 2)
  ))
})

test_that("extreme values: a range that overflows is refused, others print, summarise and plot", {
  grDevices::pdf(NULL)
  on.exit(grDevices::dev.off())
  scaled <- function(d, col, f) { d[[col]] <- f(d[[col]]); d }
  works <- function(fit) {
    out <- utils::capture.output(print(fit), print(summary(fit)), print(coef(fit)))
    plot(fit)
    plot(fit, which = "rules")
    # No overflow, no 300-digit label.
    !any(grepl("\\bInf\\b|NaN|[0-9]{20}", out))
  }
  learn <- function(formula, d) vantrel(formula, d, params = quick_params(max_generations = 3), seed = 2,
                                        progress = FALSE)
  run_edge_cases(list(
    list(label = "a predictor of -1.7e308 and 1.7e308",
         run = function() learn(Species ~ ., scaled(iris, "Sepal.Length", function(v) ifelse(seq_along(v) %% 2 == 1, 1.7e308, -1.7e308))),
         error = "predictor 'Sepal.Length' spans a range wider than the largest number R can hold"),
    list(label = "a response of -1e308 and 1e308",
         run = function() learn(mpg ~ ., scaled(mtcars, "mpg", function(v) ifelse(v > 20, 1e308, -1e308))),
         error = "the response 'mpg' spans a range wider than the largest number R can hold"),
    list(label = "a predictor near the largest double",
         run = function() learn(mpg ~ wt + hp, scaled(mtcars, "wt", function(v) 1e308 + v * 1e306)), check = works),
    list(label = "a predictor near the lowest double",
         run = function() learn(mpg ~ wt + hp, scaled(mtcars, "wt", function(v) -1.7e308 + v * 1e300)), check = works),
    list(label = "a response scaled by 1e300",
         run = function() learn(mpg ~ wt + hp, scaled(mtcars, "mpg", function(v) v * 1e300)), check = works),
    list(label = "a response scaled by 1e-300",
         run = function() learn(mpg ~ wt + hp, scaled(mtcars, "mpg", function(v) v * 1e-300)), check = works),
    list(label = "a predictor of subnormal numbers",
         run = function() learn(Species ~ ., scaled(iris, "Petal.Length", function(v) v * 1e-310)), check = works),
    list(label = "the spread over the folds of a response scaled by 1e300",
         run = function() summary(vantrel_cv(mpg ~ wt + hp, scaled(mtcars, "mpg", function(v) v * 1e300), folds = 3,
                                             seed = 2, params = quick_params(max_generations = 3), restarts = 1)),
         check = function(s) {
           keys <- c("rmse", "mae", "reading_rmse")
           spread <- vapply(keys, function(k) 1e300 * stats::sd(s$fold_table[[k]] / 1e300), numeric(1))
           isTRUE(all.equal(s$metrics$sd[match(keys, s$metrics$metric)], unname(spread))) && all(is.finite(spread))
         }),
    list(label = "the RMSE of a response scaled by 1e300",
         run = function() summary(learn(mpg ~ wt + hp, scaled(mtcars, "mpg", function(v) v * 1e300)))$metrics,
         check = function(m) all(is.finite(m$value)) && m$value[m$metric == "rmse"] > 1e299)
  ))
})

test_that("a model file of the tool says what it records of its search, and plainly what it does not", {
  learnt <- vantrel_read(test_path("fixtures", "tool_model.txt"))
  # The tool's file as an older tool wrote it, without the rows and the seed.
  text <- readLines(test_path("fixtures", "tool_model.txt"), warn = FALSE)
  own <- grep("^ *\"(rows|seed)\":", text)
  text <- text[-own]
  text[min(own) - 1] <- sub(",$", "", text[min(own) - 1])
  with_fit <- function(keys) {
    path <- tempfile(fileext = ".txt")
    writeLines(sub("\"fit\":{", paste0("\"fit\":{", keys), text, fixed = TRUE), path)
    vantrel_read(path)
  }
  bare <- with_fit("")
  recorded <- with_fit("\"rows\":150,\"seed\":42,")
  # A model of three classes as the tool learns it: one 0/1 output per class, no "R" part.
  classes <- Rvantrel:::nl_parse(paste(readLines(test_path("fixtures", "r_model.txt"), warn = FALSE), collapse = "\n"))
  classes$R <- NULL
  classes_path <- tempfile(fileext = ".txt")
  writeLines(Rvantrel:::nl_format(classes), classes_path)
  outputs <- vantrel_read(classes_path)
  unknown <- "No training data in the file: no importance, coverage or contribution."
  run_edge_cases(list(
    list(label = "rows and seed recorded", run = function() printed(recorded),
         check = function(p) grepl("Learnt from 150 rows in [0-9]+ generations \\(seed 42\\)", p)),
    list(label = "summary of rows and seed", run = function() printed(summary(recorded)),
         check = function(p) grepl("150 training rows, [0-9]+ generations, seed 42", p)),
    list(label = "nobs of rows recorded", run = function() nobs(recorded), check = function(n) identical(n, 150L)),
    list(label = "as the tool writes them", run = function() printed(learnt),
         check = function(p) grepl("Learnt from 40 rows in [0-9]+ generations \\(seed 7\\)", p)),
    list(label = "neither recorded", run = function() printed(bare),
         check = function(p) grepl("(rows and seed not recorded in the file)", p, fixed = TRUE) &&
           !grepl("seed NA|Learnt from", p)),
    list(label = "only the rows recorded", run = function() printed(with_fit("\"rows\":12,")),
         check = function(p) grepl("Learnt from 12 rows in [0-9]+ generations \\(seed not recorded in the file\\)", p)),
    list(label = "summary of a file without them", run = function() printed(summary(bare)),
         check = function(p) grepl("rows and seed not recorded in the file", p) &&
           !grepl("a seed per class|Training metrics|<0 rows>|importance:|NA", p)),
    list(label = "nobs of rows not recorded", run = function() nobs(bare), check = function(n) identical(n, NA_integer_)),
    list(label = "a sampled search", run = function() printed(with_fit("\"rows\":20000,\"seed\":3,\"search_rows\":5000,")),
         check = function(p) grepl("searched on a sample of 5,000 of the 20,000 rows", p, fixed = TRUE)),
    list(label = "negative rows", run = function() with_fit("\"rows\":-1,"),
         error = "\"fit\" > \"rows\": not a whole number of at least 0"),
    list(label = "rows as text", run = function() with_fit("\"rows\":\"150\","),
         error = "\"fit\" > \"rows\": not a whole number"),
    list(label = "a fractional seed", run = function() with_fit("\"seed\":1.5,"),
         error = "\"fit\" > \"seed\": not a whole number of at least 0"),
    list(label = "a seed beyond an integer", run = function() with_fit("\"seed\":3000000000,"),
         error = "a whole number out of range at \"fit\" > \"seed\": whole numbers lie between -2147483647 and 2147483647"),
    list(label = "the fitness and metrics the file records, and what it does not", run = function() printed(learnt),
         check = function(p) grepl(paste0("Fitness 0.805 The tool's metrics on its 40 training rows: sensitivity 0.824, ",
                                          "specificity 0.783, accuracy 0.8, ppv 0.737, RMSE 0.421 ", unknown),
                                   gsub("\n", " ", p), fixed = TRUE)),
    list(label = "the summary's metrics are the file's, said to be", run = function() summary(learnt),
         check = function(s) identical(s$metrics$metric, c("sensitivity", "specificity", "accuracy", "ppv", "rmse", "rrse", "rae", "mse")) &&
           identical(s$metrics$value[[5]], s$fit_metrics[["rmse"]]) && identical(s$unknown, unknown) &&
           grepl(paste0("The tool's metrics on its 40 training rows:\n metric      value\n sensitivity 0.824"), printed(s), fixed = TRUE)),
    list(label = "rules without statistics", run = function() printed(coef(learnt)),
         check = function(p) !grepl("NA", p) && grepl("Rule 1: 1 condition\n", p, fixed = TRUE) &&
           endsWith(p, "No training data in the file: no coverage or contribution.")),
    list(label = "a model of three outputs", run = function() printed(outputs),
         check = function(p) startsWith(p, "Fuzzy rule-based model of 3 outputs: setosa, versicolor, virginica\n") &&
           !grepl("regression", p) && grepl("The tool's metrics on its training rows: sensitivity", p, fixed = TRUE)),
    list(label = "the summary of a model of three outputs", run = function() printed(summary(outputs)),
         check = function(p) startsWith(p, "Fuzzy rule-based model of 3 outputs (setosa, versicolor, virginica): "))
  ))
})

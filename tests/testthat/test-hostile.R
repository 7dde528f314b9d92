# Hostile input to every routine, to the stepwise learner and to every exported function: each must
# answer with an R error that says what is wrong, or with a sound result; none may crash R, hang, or
# ask for more memory than a machine has. Refusals already checked by the other test files are not
# repeated here.

search <- Rvantrel:::rcpp_vantrel_searchBestFuzzySystem
evaluate <- Rvantrel:::rcpp_vantrel_eval
predict_raw <- Rvantrel:::rcpp_vantrel_predict
lst_convert <- Rvantrel:::lst_convert
df_convert <- Rvantrel:::df_convert
Learner <- Rvantrel:::VantrelWrapper

# A row is list(label, run = function() ..., and one of: error = regex of the message (fixed = TRUE
# to match it literally), class = the condition class, check = function(result) TRUE when sound).
run_cases <- function(cases) {
  for (case in cases) {
    if (!is.null(case$error)) {
      expect_error(case$run(), case$error, fixed = isTRUE(case$fixed), info = case$label)
    } else if (!is.null(case$class)) {
      expect_error(case$run(), class = case$class, info = case$label)
    } else {
      result <- case$run()
      expect_true(isTRUE(case$check(result)), info = case$label)
    }
  }
}

with_column <- function(d, name, value) {
  d[[name]] <- value
  d
}

nested <- function(depth) {
  x <- list()
  for (i in seq_len(depth - 1)) x <- list(x)
  x
}

# A search needs a value in every column; these frames hold 2 rows of 17000 inputs and one output.
wide_frame <- function() {
  d <- as.data.frame(matrix(c(0, 1), 2, 17001))
  names(d)[17001] <- "y"
  d
}
wide_params <- function() small_params(generations = 1, input_vars_params = list(nb_sets = 1000, nb_bits_pos = 1))
wide_message <- paste("invalid parameters: a membership-function genome would hold 17000002 bits for 17000",
                      "input and 1 output variables, at most 16777216 are allowed")

is_search_result <- function(r) identical(names(r), c("fit", "fuzzy_system", "params")) && is.finite(r$fit$fitness)
is_fitness <- function(r) identical(names(r), c("fitness", "metrics")) && r$fitness >= 0 && r$fitness <= 1
discretizer_message <- "empty or all missing data in Discretizer()!"

test_that("the search routine refuses bad data with a message and learns from odd but valid data", {
  d <- two_species()
  p <- small_params(generations = 1)
  dup <- d
  names(dup)[2] <- names(dup)[1]
  unnamed <- d
  names(unnamed)[1] <- ""
  run_cases(list(
    list(label = "NULL data", run = function() search(NULL, 1L, p, 1L, FALSE), error = "bad column index -2"),
    list(label = "no rows", run = function() search(d[0, ], 1L, p, 1L, FALSE), error = discretizer_message, fixed = TRUE),
    list(label = "one row", run = function() search(d[1, ], 1L, p, 1L, FALSE), check = is_search_result),
    list(label = "the output column only", run = function() search(d["y"], 1L, p, 1L, FALSE), error = "bad column index -1"),
    list(label = "more outputs than columns", run = function() search(d, 9L, p, 1L, FALSE), error = "bad column index -5"),
    list(label = "an all-NA input", run = function() search(with_column(d, "Sepal.Width", NA_real_), 1L, p, 1L, FALSE),
         error = discretizer_message, fixed = TRUE),
    list(label = "a constant input", run = function() search(with_column(d, "Sepal.Width", 3), 1L, p, 1L, FALSE),
         check = is_search_result),
    list(label = "infinite values", run = function() search(with_column(d, "Sepal.Width", c(Inf, -Inf, d$Sepal.Width[-(1:2)])), 1L, p, 1L, FALSE),
         check = is_search_result),
    list(label = "a span beyond the largest double", run = function() search(with_column(d, "Sepal.Width", c(-1e308, 1e308)), 1L, p, 1L, FALSE),
         check = is_search_result),
    list(label = "tiny values", run = function() search(with_column(d, "Sepal.Width", d$Sepal.Width * 1e-308), 1L, p, 1L, FALSE),
         check = is_search_result),
    list(label = "a list column", run = function() search(with_column(d, "Sepal.Width", as.list(d$Sepal.Width)), 1L, p, 1L, FALSE),
         error = "incompatible dataframe colum: only numeric columns are allowed", fixed = TRUE),
    list(label = "a complex column", run = function() search(with_column(d, "Sepal.Width", 1i), 1L, p, 1L, FALSE),
         error = "incompatible dataframe colum: only numeric columns are allowed", fixed = TRUE),
    list(label = "duplicated column names", run = function() search(dup, 1L, p, 1L, FALSE),
         check = function(r) identical(names(r$fuzzy_system$variables$input), names(dup)[1:4])),
    list(label = "an empty column name", run = function() search(unnamed, 1L, p, 1L, FALSE),
         check = function(r) identical(names(r$fuzzy_system$variables$input)[1], ""))
  ))
})

test_that("the search routine refuses bad arguments and absurd parameters before allocating", {
  d <- two_species()
  p <- small_params(generations = 1)
  with_param <- function(...) small_params(generations = 1, ...)
  run_cases(list(
    list(label = "text outputs count", run = function() search(d, "a", p, 1L, FALSE),
         error = "Not compatible with requested type: [type=character; target=integer].", fixed = TRUE),
    list(label = "NA outputs count", run = function() search(d, NA_integer_, p, 1L, FALSE), error = "nb_out_vars must be >= 1 !!", fixed = TRUE),
    list(label = "text verbose", run = function() search(d, 1L, p, 1L, "yes"),
         error = "Not compatible with requested type: [type=character; target=logical].", fixed = TRUE),
    list(label = "parameters not a list", run = function() search(d, 1L, 5, 1L, FALSE), error = "some parameters are missing"),
    list(label = "NULL parameters", run = function() search(d, 1L, NULL, 1L, FALSE), error = "some parameters are missing"),
    list(label = "nb_rules 1e9", run = function() search(d, 1L, with_param(global_params = list(nb_rules = 1e9)), 1L, FALSE),
         error = "invalid parameter global_params.nb_rules = 1000000000: must be at most 10000", fixed = TRUE),
    list(label = "rules pop_size 1e9", run = function() search(d, 1L, with_param(rules_params = list(pop_size = 1e9)), 1L, FALSE),
         error = "invalid parameter rules_params.pop_size = 1000000000: must be at most 100000", fixed = TRUE),
    list(label = "mfs pop_size 1e9", run = function() search(d, 1L, with_param(mfs_params = list(pop_size = 1e9)), 1L, FALSE),
         error = "invalid parameter mfs_params.pop_size = 1000000000: must be at most 100000", fixed = TRUE),
    list(label = "nb_sets 1e6", run = function() search(d, 1L, with_param(input_vars_params = list(nb_sets = 1e6)), 1L, FALSE),
         error = "invalid parameter input_vars_params.nb_sets = 1000000: must be at most 1000", fixed = TRUE),
    list(label = "nb_bits_pos 1e6", run = function() search(d, 1L, with_param(output_vars_params = list(nb_bits_pos = 1e6)), 1L, FALSE),
         error = "invalid parameter output_vars_params.nb_bits_pos = 1000000: must be between 1 and 31", fixed = TRUE),
    list(label = "wide data with 1000 sets", run = function() search(wide_frame(), 1L, wide_params(), 1L, FALSE),
         error = wide_message, fixed = TRUE),
    list(label = "nb_rules -1", run = function() search(d, 1L, with_param(global_params = list(nb_rules = -1)), 1L, FALSE),
         error = "invalid parameter global_params.nb_rules = -1: must be at least 1", fixed = TRUE),
    list(label = "cx_prob 2", run = function() search(d, 1L, with_param(rules_params = list(cx_prob = 2)), 1L, FALSE),
         error = "invalid parameter rules_params.cx_prob = 2: must be between 0 and 1", fixed = TRUE),
    list(label = "nb_rules 2.5", run = function() search(d, 1L, with_param(global_params = list(nb_rules = 2.5)), 1L, FALSE),
         error = "numeric value is not an integer: 2.500000", fixed = TRUE),
    list(label = "nb_rules as text", run = function() search(d, 1L, with_param(global_params = list(nb_rules = "a")), 1L, FALSE),
         error = "wrong index for variant"),
    list(label = "nb_rules NA", run = function() search(d, 1L, with_param(global_params = list(nb_rules = NA_integer_)), 1L, FALSE),
         error = "some parameters are missing"),
    list(label = "a group given as a number", run = function() search(d, 1L, modifyList(p, list(global_params = 5)), 1L, FALSE),
         error = "some parameters are missing"),
    list(label = "unknown groups and keys", run = function() search(d, 1L, c(modifyList(p, list(global_params = list(zzz = 1))), list(extra = list(a = 1))), 1L, FALSE),
         check = is_search_result),
    list(label = "a threshold as text", run = function() search(d, 1L, with_param(fitness_params = list(output_vars_defuzz_thresholds = "a")), 1L, FALSE),
         error = "not numeric"),
    list(label = "three thresholds for one output", run = function() search(d, 1L, with_param(fitness_params = list(output_vars_defuzz_thresholds = list(0.2, 0.5, 0.8))), 1L, FALSE),
         error = "output_vars_defuzz_thresholds holds 3 thresholds for 1 output variables"),
    list(label = "a weight for an unknown feature", run = function() search(d, 1L, with_param(fitness_params = list(output_vars_defuzz_thresholds = 0.5, features_weights = list(zz = 1))), 1L, FALSE),
         error = "bad input variable name 'zz'", fixed = TRUE),
    list(label = "a feature weight of 2", run = function() search(d, 1L, with_param(fitness_params = list(output_vars_defuzz_thresholds = 0.5, features_weights = list(Sepal.Width = 2))), 1L, FALSE),
         error = "bad features weight value, mut be in [0,1]: '2.000000'", fixed = TRUE),
    list(label = "parameters nested 100000 deep", run = function() search(d, 1L, nested(100000), 1L, FALSE),
         error = "lists nested deeper than 1000 levels", fixed = TRUE)
  ))
})

test_that("evaluation refuses what it cannot score and scores odd but valid data", {
  sys <- hand_written_system()
  xy <- data.frame(x = c(0, 2.5, 7.5, 10), y = c(0, 0, 50, 100))
  # Complete for one input and one output of three sets each.
  p <- small_params(input_vars_params = list(nb_bits_vars = 1, nb_bits_sets = 2),
                    output_vars_params = list(nb_sets = 3, nb_bits_vars = 1, nb_bits_sets = 2))
  no_rules <- sys
  no_rules$rules <- list()
  run_cases(list(
    list(label = "no rows", run = function() evaluate(xy[0, ], sys, p, FALSE), error = discretizer_message, fixed = TRUE),
    list(label = "one row", run = function() evaluate(xy[3, ], sys, p, FALSE), check = is_fitness),
    list(label = "an all-NA output", run = function() evaluate(with_column(xy, "y", NA_real_), sys, p, FALSE),
         error = discretizer_message, fixed = TRUE),
    list(label = "a constant input", run = function() evaluate(with_column(xy, "x", 5), sys, p, FALSE), check = is_fitness),
    list(label = "infinite and huge inputs", run = function() evaluate(with_column(xy, "x", c(Inf, -Inf, 1e308, -1e308)), sys, p, FALSE),
         check = is_fitness),
    list(label = "the output column only", run = function() evaluate(xy["y"], sys, p, FALSE), error = "bad column index -1"),
    list(label = "NULL description", run = function() evaluate(xy, NULL, p, FALSE), error = "name not found in list: variables"),
    list(label = "two thresholds for one output", run = function() evaluate(xy, sys, modifyList(p, list(fitness_params = list(output_vars_defuzz_thresholds = list(0.5, 0.5)))), FALSE),
         error = "holds 2 thresholds for 1 output variables"),
    list(label = "nb_sets 1e6", run = function() evaluate(xy, sys, modifyList(p, list(input_vars_params = list(nb_sets = 1e6))), FALSE),
         error = "invalid parameter input_vars_params.nb_sets = 1000000: must be at most 1000", fixed = TRUE),
    list(label = "pop_size 1e9", run = function() evaluate(xy, sys, modifyList(p, list(mfs_params = list(pop_size = 1e9))), FALSE),
         error = "invalid parameter mfs_params.pop_size = 1000000000: must be at most 100000", fixed = TRUE),
    list(label = "an empty rule list", run = function() evaluate(xy, no_rules, p, FALSE), check = is_fitness)
  ))
})

test_that("loading a description refuses wrong kinds, missing keys and empty lists, and ignores extra keys", {
  sys <- hand_written_system()
  xy <- data.frame(x = c(0, 2.5, 7.5, 10))
  expected <- data.frame(y = c(0, 0, 50, 100))
  changed <- function(f) f(sys)
  predicts <- function(values) function(r) identical(r, data.frame(y = values))
  run_cases(list(
    list(label = "hostile values", run = function() predict_raw(data.frame(x = c(7.5, Inf, -Inf, 1e308, 1e-308, NA)), sys, FALSE),
         check = predicts(c(50, 100, 0, 100, 0, 0))),
    list(label = "no rows", run = function() predict_raw(data.frame(x = numeric(0)), sys, FALSE), check = predicts(numeric(0))),
    list(label = "NULL data", run = function() predict_raw(NULL, sys, FALSE), error = "column name x can not be found in the data frame"),
    list(label = "variables given as a number", run = function() predict_raw(xy, changed(function(s) { s$variables <- 5; s }), FALSE),
         error = "name not found in list: input"),
    list(label = "no output group", run = function() predict_raw(xy, changed(function(s) { s$variables$output <- NULL; s }), FALSE),
         error = "name not found in list: output"),
    list(label = "an empty input group", run = function() predict_raw(xy, changed(function(s) { s$variables$input <- list(); s }), FALSE),
         error = "a fuzzy system needs at least one input variable"),
    list(label = "an empty output group", run = function() predict_raw(xy, changed(function(s) { s$variables$output <- list(); s }), FALSE),
         error = "a fuzzy system needs at least one output variable"),
    list(label = "a variable given as a number", run = function() predict_raw(xy, changed(function(s) { s$variables$input$x <- 5; s }), FALSE),
         error = "not a list"),
    list(label = "a variable without the set a rule names", run = function() predict_raw(xy, changed(function(s) { s$variables$input$x <- list(x.1 = 0); s }), FALSE),
         error = "in FuzzyRule::, unknown key: x.3", fixed = TRUE),
    list(label = "a position given as a logical", run = function() predict_raw(xy, changed(function(s) { s$variables$input$x$x.2 <- TRUE; s }), FALSE),
         error = "wrong index for variant"),
    list(label = "a position given as an integer", run = function() predict_raw(xy, changed(function(s) { s$variables$input$x$x.2 <- 5L; s }), FALSE),
         check = function(r) identical(r, expected)),
    list(label = "a missing position", run = function() predict_raw(xy, changed(function(s) { s$variables$input$x$x.2 <- NA_real_; s }), FALSE),
         check = function(r) identical(dim(r), c(4L, 1L))),
    list(label = "an empty rule list", run = function() predict_raw(xy, changed(function(s) { s$rules <- list(); s }), FALSE),
         check = predicts(c(0, 0, 0, 0))),
    list(label = "no rules key", run = function() predict_raw(xy, changed(function(s) { s$rules <- NULL; s }), FALSE),
         error = "name not found in list: rules"),
    list(label = "a rule given as a number", run = function() predict_raw(xy, changed(function(s) { s$rules$rule1 <- 5; s }), FALSE),
         error = "name not found in list: antecedents"),
    list(label = "a rule without antecedents", run = function() predict_raw(xy, changed(function(s) { s$rules$rule1$antecedents <- list(); s }), FALSE),
         error = "rule without antecedents: rule1"),
    list(label = "a rule without consequents", run = function() predict_raw(xy, changed(function(s) { s$rules$rule1$consequents <- list(); s }), FALSE),
         check = predicts(c(0, 0, 0, 0))),
    list(label = "a condition given as a number", run = function() predict_raw(xy, changed(function(s) { s$rules$rule1$antecedents <- list(x = 5); s }), FALSE),
         error = "wrong index for variant"),
    list(label = "a condition given as an empty list", run = function() predict_raw(xy, changed(function(s) { s$rules$rule1$antecedents <- list(x = list()); s }), FALSE),
         class = "std::out_of_range"),
    list(label = "extra keys", run = function() predict_raw(xy, changed(function(s) { s$note <- "x"; s$rules$rule1$why <- "y"; s }), FALSE),
         check = function(r) identical(r, expected)),
    list(label = "an empty default rule list", run = function() predict_raw(xy, changed(function(s) { s$default_rules <- list(); s }), FALSE),
         error = "no default rule for output variable: y"),
    list(label = "a default rule given as a number", run = function() predict_raw(xy, changed(function(s) { s$default_rules$y <- 1; s }), FALSE),
         error = "wrong index for variant"),
    list(label = "a default rule given as a list", run = function() predict_raw(xy, changed(function(s) { s$default_rules$y <- list(y.1 = 0); s }), FALSE),
         error = "not a scalar!", fixed = TRUE),
    list(label = "a default rule naming no set", run = function() predict_raw(xy, changed(function(s) { s$default_rules$y <- "y.9"; s }), FALSE),
         error = "map::at", fixed = TRUE),
    list(label = "two default rules for one output: the later wins", run = function() predict_raw(xy, changed(function(s) { s$default_rules <- list(y = "y.1", y = "y.3"); s }), FALSE),
         check = predicts(c(100, 100, 100, 100))),
    list(label = "a description nested 100000 deep", run = function() predict_raw(xy, list(variables = nested(100000)), FALSE),
         error = "lists nested deeper than 1000 levels", fixed = TRUE)
  ))
})

test_that("names that refer to each other are taken as plain names", {
  # Sets of x named after y and the other way round: each name is looked up in its own variable only.
  crossed <- list(variables = list(input = list(x = list(y = 0, x = 10)), output = list(y = list(x = 0, y = 100))),
                  rules = list(list(antecedents = list(x = "y"), consequents = list(y = "x"))),
                  default_rules = list(y = "y"))
  condition_on_output <- crossed
  condition_on_output$rules[[1]]$antecedents <- list(y = "x")
  shared <- list(variables = list(input = list(v = list(a = 0, b = 10)), output = list(v = list(a = 0, b = 5, c = 10))),
                 rules = list(), default_rules = list(v = "a"))
  d <- data.frame(x = c(0, 10), v = c(0, 10))
  run_cases(list(
    list(label = "crossed set names", run = function() predict_raw(d, crossed, FALSE),
         check = function(r) identical(r, data.frame(y = c(0, 100)))),
    list(label = "an input condition naming the output", run = function() predict_raw(d, condition_on_output, FALSE),
         error = "in FuzzyRule::, unknown key: y", fixed = TRUE),
    list(label = "an input and an output of the same name", run = function() predict_raw(d, shared, FALSE),
         error = "incompatible number of sets")
  ))
})

test_that("list and data frame conversions refuse what they cannot carry and keep extreme numbers", {
  extremes <- list(a = Inf, b = -Inf, c = 1e308, d = 1e-308)
  run_cases(list(
    list(label = "100000 levels", run = function() lst_convert(nested(100000)), error = "lists nested deeper than 1000 levels", fixed = TRUE),
    list(label = "1001 levels", run = function() lst_convert(nested(1001)), error = "lists nested deeper than 1000 levels", fixed = TRUE),
    list(label = "1000 levels", run = function() lst_convert(nested(1000)), check = function(r) identical(r, nested(1000))),
    list(label = "raw", run = function() lst_convert(list(a = as.raw(1))), error = "Unsupported type at index 0", fixed = TRUE),
    list(label = "environment", run = function() lst_convert(list(1, e = globalenv())), error = "Unsupported type at index 1", fixed = TRUE),
    list(label = "call", run = function() lst_convert(list(a = quote(x + 1))), error = "Unsupported type at index 0", fixed = TRUE),
    list(label = "a data frame element", run = function() lst_convert(list(a = data.frame(x = 1))), check = function(r) identical(r, list(a = list(x = 1)))),
    list(label = "a pairlist", run = function() lst_convert(pairlist(a = 1L)), check = function(r) identical(r, list(a = 1L))),
    list(label = "extreme numbers", run = function() lst_convert(extremes), check = function(r) identical(r, extremes)),
    list(label = "an NA name", run = function() lst_convert(setNames(list(1), NA)), check = function(r) identical(names(r), "NA")),
    list(label = "a matrix column", run = function() df_convert(data.frame(x = 1:3, m = I(matrix(1:6, 3)))),
         error = "column 2 has 6 values for 3 rows", fixed = TRUE),
    list(label = "a raw column", run = function() df_convert(data.frame(x = as.raw(1:2))),
         error = "incompatible dataframe colum: only numeric columns are allowed", fixed = TRUE),
    list(label = "a character vector", run = function() df_convert("abc"),
         error = "incompatible dataframe colum: only numeric columns are allowed", fixed = TRUE),
    list(label = "no rows", run = function() df_convert(data.frame(a = numeric(0), b = integer(0))),
         check = function(r) identical(names(r), c("a", "b")) && nrow(r) == 0),
    list(label = "extreme numbers", run = function() df_convert(data.frame(x = unlist(extremes))),
         check = function(r) identical(r$x, unname(unlist(extremes))))
  ))
})

test_that("the stepwise learner refuses wrong argument counts and types without crashing R", {
  d <- two_species()
  p <- small_params(generations = 1)
  learner <- new(Learner, d, 1L, p, 1L, FALSE)
  needs_arguments <- "VantrelWrapper needs five arguments"
  run_cases(list(
    # Without arguments the module would give an object whose first method call aborts R.
    list(label = "no arguments", run = function() new(Learner), error = needs_arguments),
    list(label = "a copy", run = function() learner$copy(), error = needs_arguments),
    list(label = "six arguments", run = function() new(Learner, d, 1L, p, 1L, FALSE, 1),
         error = "no valid constructor available for the argument list", fixed = TRUE),
    list(label = "data as text", run = function() new(Learner, "abc", 1L, p, 1L, FALSE),
         error = "incompatible dataframe colum: only numeric columns are allowed", fixed = TRUE),
    list(label = "NULL data", run = function() new(Learner, NULL, 1L, p, 1L, FALSE), error = "bad column index -2"),
    list(label = "no rows", run = function() new(Learner, d[0, ], 1L, p, 1L, FALSE), error = discretizer_message, fixed = TRUE),
    list(label = "outputs count as text", run = function() new(Learner, d, "a", p, 1L, FALSE),
         error = "Not compatible with requested type: [type=character; target=integer].", fixed = TRUE),
    list(label = "two outputs counts", run = function() new(Learner, d, c(1L, 1L), p, 1L, FALSE),
         error = "Expecting a single value: [extent=2].", fixed = TRUE),
    list(label = "parameters as a function", run = function() new(Learner, d, 1L, sum, 1L, FALSE),
         error = "NULL not supported yet for NamedList", fixed = TRUE),
    list(label = "seed as text", run = function() new(Learner, d, 1L, p, "s", FALSE),
         error = "Not compatible with requested type: [type=character; target=integer].", fixed = TRUE),
    list(label = "verbose as an empty list", run = function() new(Learner, d, 1L, p, 1L, list()),
         error = "Expecting a single value: [extent=0].", fixed = TRUE),
    list(label = "nb_rules 1e9", run = function() new(Learner, d, 1L, small_params(global_params = list(nb_rules = 1e9)), 1L, FALSE),
         error = "invalid parameter global_params.nb_rules = 1000000000: must be at most 10000", fixed = TRUE),
    list(label = "output nb_sets 1e6", run = function() new(Learner, d, 1L, small_params(output_vars_params = list(nb_sets = 1e6)), 1L, FALSE),
         error = "invalid parameter output_vars_params.nb_sets = 1000000: must be at most 1000", fixed = TRUE),
    list(label = "wide data with 1000 sets", run = function() new(Learner, wide_frame(), 1L, wide_params(), 1L, FALSE),
         error = wide_message, fixed = TRUE),
    list(label = "one row", run = function() { w <- new(Learner, d[1, ], 1L, p, 1L, FALSE); w$start(); w$next_gen() },
         check = is.finite),
    list(label = "next_gen with an argument", run = function() learner$next_gen(1), error = "unused argument"),
    list(label = "getCurrentFitness with an argument", run = function() learner$getCurrentFitness("x"), error = "unused argument"),
    list(label = "describeBestSystem with an argument", run = function() learner$describeBestSystem(NULL), error = "unused argument"),
    list(label = "an unknown method", run = function() learner$foo(), error = "not a valid field or method name")
  ))
  # The refusals left the learner usable.
  learner$start()
  expect_identical(learner$getCurrentGenerationNb(), 0L)
})

test_that("vantrel() refuses hostile data with a message and learns from extreme values", {
  qp <- quick_params(max_generations = 2, rules_pop_size = 10, mfs_pop_size = 10)
  fit <- function(...) vantrel(..., params = qp, seed = 1, progress = FALSE)
  learns <- function(m) inherits(m, "vantrel") && is.finite(m$search$fit$fitness)
  list_column <- iris
  list_column$l <- I(as.list(1:150))
  duplicated_names <- iris[c(1, 2, 5)]
  names(duplicated_names)[2] <- "Sepal.Length"
  unnamed <- iris[c(1, 2, 5)]
  names(unnamed)[2] <- ""
  run_cases(list(
    list(label = "NULL", run = function() vantrel(NULL), error = "the response is missing: give y"),
    list(label = "NULL predictors", run = function() vantrel(NULL, iris$Species), error = "x must be a data frame or a matrix"),
    list(label = "no rows", run = function() fit(Species ~ ., iris[0, ]), error = "too few rows: 0; at least 10"),
    list(label = "one row", run = function() fit(Species ~ ., iris[1, ]), error = "too few rows: 1; at least 10"),
    list(label = "the response column only", run = function() fit(Species ~ ., iris["Species"]), error = "there is no predictor"),
    list(label = "a single predictor", run = function() fit(Species ~ Petal.Length, iris), check = learns),
    list(label = "huge values", run = function() fit(Species ~ ., transform(iris, Sepal.Length = Sepal.Length * 1e307)), check = learns),
    list(label = "a span beyond the largest double", run = function() fit(Species ~ ., transform(iris, Sepal.Length = ifelse(Sepal.Length > 5.8, 1e308, -1e308))),
         error = "predictor 'Sepal.Length' spans a range wider than the largest number R can hold"),
    list(label = "tiny values", run = function() fit(Species ~ ., transform(iris, Sepal.Length = Sepal.Length * 1e-308)), check = learns),
    list(label = "a response spanning beyond the largest double", run = function() fit(y ~ ., data.frame(x = 1:20, y = rep(c(-1e308, 1e308), 10))),
         error = "the response 'y' spans a range wider than the largest number R can hold"),
    list(label = "huge response values", run = function() fit(Sepal.Length ~ ., transform(iris, Sepal.Length = Sepal.Length * 1e307)), check = learns),
    list(label = "a complex predictor", run = function() fit(Species ~ ., transform(iris, z = 1i)), error = "predictor 'z' is complex; convert it"),
    list(label = "a list predictor", run = function() fit(list_column[c(1, 6)], iris$Species), error = "predictor 'l' is list; convert it"),
    list(label = "a list predictor in a formula", run = function() fit(Species ~ ., list_column), error = "invalid type \\(list\\) for variable 'l'"),
    list(label = "duplicated names in a formula", run = function() fit(Species ~ ., duplicated_names), error = "duplicated name 'Sepal.Length'"),
    list(label = "an empty name in a formula", run = function() fit(Species ~ ., unnamed), error = "every column of data needs a name when the formula uses '.'"),
    list(label = "an empty name, x/y", run = function() fit(unnamed[1:2], iris$Species), error = "every predictor column needs a name"),
    list(label = "a character matrix", run = function() fit(matrix(letters[1:20], 10), factor(rep(1:2, 5))), error = "predictor 'V1' is character"),
    list(label = "predictors as a list", run = function() fit(list(a = 1:10), factor(rep(1:2, 5))), error = "x must be a data frame or a matrix of predictors, or a formula"),
    list(label = "no data", run = function() vantrel(Species ~ .), error = "data must be a data frame holding the variables"),
    list(label = "data as a list", run = function() vantrel(Species ~ ., as.list(iris)), error = "data must be a data frame holding the variables"),
    list(label = "a complex response", run = function() fit(iris[1:4], rep(1i, 150)), error = "the response 'y' is complex; give a factor"),
    list(label = "a list response", run = function() fit(iris[1:4], as.list(1:150)), error = "the response 'y' is list; give a factor"),
    list(label = "an infinite response", run = function() fit(iris[1:4], c(Inf, 1:149)), error = "the response 'y' has infinite values"),
    list(label = "a two-column response", run = function() fit(iris[1:4], cbind(1:150, 1:150)), error = "the response must be a single column"),
    list(label = "an all-NA response", run = function() fit(iris[1:4], rep(NA_real_, 150)), error = "has 150 missing value\\(s\\)"),
    list(label = "a logical response", run = function() fit(iris[1:4], iris$Species == "setosa"),
         check = function(m) identical(m$response$levels, c("FALSE", "TRUE")))
  ))
})

test_that("vantrel() refuses hostile arguments and absurd parameters before any search", {
  run_cases(list(
    list(label = "params as text", run = function() vantrel(Species ~ ., iris, params = "abc"), error = "params must be the result of vantrel_params\\(\\)"),
    list(label = "a group as a number", run = function() vantrel(Species ~ ., iris, params = list(global_params = 5)), error = "params\\$global_params must be a named list"),
    list(label = "nb_rules as text", run = function() vantrel(Species ~ ., iris, params = list(global_params = list(nb_rules = "a"))),
         error = "nb_rules must be a whole number between 1 and 100, not \"a\""),
    list(label = "nb_rules 1e9", run = function() vantrel(Species ~ ., iris, nb_rules = 1e9), error = "nb_rules must be a whole number between 1 and 100, not 1000000000"),
    list(label = "rules_pop_size 1e9", run = function() vantrel(Species ~ ., iris, rules_pop_size = 1e9), error = "rules_pop_size must be a whole number between 2 and 100000"),
    list(label = "mfs_pop_size 1e9", run = function() vantrel(Species ~ ., iris, mfs_pop_size = 1e9), error = "mfs_pop_size must be a whole number between 2 and 100000"),
    list(label = "in_nb_sets 1e6", run = function() vantrel(Species ~ ., iris, in_nb_sets = 1e6), error = "in_nb_sets must be a whole number between 2 and 16"),
    list(label = "seed as text", run = function() vantrel(Species ~ ., iris, seed = "a"), error = "seed must be a whole number between 0 and 2147483647"),
    list(label = "seed 1e10", run = function() vantrel(Species ~ ., iris, seed = 1e10), error = "seed must be a whole number between 0 and 2147483647"),
    list(label = "seed Inf", run = function() vantrel(Species ~ ., iris, seed = Inf), error = "seed must be a whole number between 0 and 2147483647"),
    list(label = "verbose as text", run = function() vantrel(Species ~ ., iris, verbose = "yes"), error = "verbose must be TRUE or FALSE")
  ))
})

test_that("vantrel_params() refuses values of the wrong kind or size", {
  run_cases(list(
    list(label = "NULL", run = function() vantrel_params(nb_rules = NULL), error = "nb_rules must be a whole number between 1 and 100, not NULL"),
    list(label = "two values", run = function() vantrel_params(nb_rules = c(1, 2)), error = "nb_rules must be a whole number between 1 and 100, not 1, 2"),
    list(label = "complex", run = function() vantrel_params(nb_rules = 1i), error = "nb_rules must be a whole number"),
    list(label = "NaN where NA derives", run = function() vantrel_params(in_nb_bits_vars = NaN), error = "in_nb_bits_vars must be a whole number between 1 and 30 \\(or NA to derive it\\), not NaN"),
    list(label = "nb_bits_pos 1e6", run = function() vantrel_params(in_nb_bits_pos = 1e6), error = "in_nb_bits_pos must be a whole number between 1 and 24"),
    list(label = "elite size 0", run = function() vantrel_params(rules_elite_size = 0), error = "rules_elite_size must be a whole number between 1"),
    list(label = "infinite max_fitness", run = function() vantrel_params(max_fitness = Inf), error = "max_fitness must be a finite number, not Inf"),
    list(label = "huge max_fitness", run = function() vantrel_params(max_fitness = 1e308)$global_params$max_fitness, check = function(v) v == 1e308),
    list(label = "threshold as text", run = function() vantrel_params(threshold = "a"), error = "threshold must be one finite number, or one per output variable"),
    list(label = "infinite threshold", run = function() vantrel_params(threshold = Inf), error = "threshold must be one finite number, or one per output variable, not Inf"),
    list(label = "feature weight as text", run = function() vantrel_params(features_weights = list(a = "x")), error = "features_weights must hold single numbers"),
    list(label = "empty metrics weights", run = function() vantrel_params(metrics_weights = list()), error = "metrics_weights must be named finite numbers"),
    list(label = "a metric weighted twice", run = function() vantrel_params(metrics_weights = c(rmse = 1, rmse = 2)), error = "metrics_weights must be named, each name once")
  ))
})

test_that("vantrel_cv() refuses absurd fold and restart counts before running anything", {
  run_cases(list(
    list(label = "restarts 1e9", run = function() vantrel_cv(Species ~ ., iris, folds = 3, restarts = 1e9, seed = 1),
         error = "restarts must be NULL or a whole number between 1 and 1000, not 1e\\+09"),
    list(label = "folds 1e9", run = function() vantrel_cv(Species ~ ., iris, folds = 1e9, seed = 1), error = "folds \\(1e\\+09\\) exceeds the number of rows \\(150\\)"),
    list(label = "folds NA", run = function() vantrel_cv(Species ~ ., iris, folds = NA, seed = 1), error = "folds must be a whole number of at least 2, not NA"),
    list(label = "no rows", run = function() vantrel_cv(Species ~ ., iris[0, ], folds = 3, seed = 1), error = "too few rows: 0")
  ))
})

test_that("predict, vantrel_eval and the methods refuse hostile input and damaged models", {
  fit <- quick_fit(max_generations = 2)
  fake <- structure(list(), class = "vantrel")
  damaged <- fit
  damaged$fuzzy_system$default_rules <- NULL
  not_a_model <- "this object is not a model learnt by vantrel\\(\\)"
  all_na <- transform(iris[1:3, ], Sepal.Length = NA_real_, Sepal.Width = NA_real_, Petal.Length = NA_real_, Petal.Width = NA_real_)
  run_cases(list(
    list(label = "newdata as text", run = function() predict(fit, "abc"), error = "newdata must be a data frame holding the predictors"),
    list(label = "newdata as a list", run = function() predict(fit, as.list(iris)), error = "newdata must be a data frame holding the predictors"),
    list(label = "one row", run = function() predict(fit, iris[1, ]), check = function(r) identical(dim(r), c(1L, 3L))),
    list(label = "infinite and huge values", run = function() predict(fit, transform(iris[1:3, ], Sepal.Length = c(Inf, -Inf, 1e308))),
         check = function(r) all(is.finite(r))),
    list(label = "all predictors missing", run = function() predict(fit, all_na), check = function(r) all(is.na(r))),
    list(label = "a text column", run = function() predict(fit, transform(iris[1:3, ], Sepal.Length = "a")),
         error = "predictor 'Sepal.Length' in newdata must be numeric"),
    list(label = "an unknown type", run = function() predict(fit, iris, type = "probability"), error = "type must be one of"),
    list(label = "a hand-made model", run = function() predict(fake, iris), error = not_a_model),
    list(label = "a damaged model", run = function() predict(damaged, iris), error = "name not found in list: default_rules"),
    list(label = "evaluating a non-model", run = function() vantrel_eval(list(), iris), error = "object must be a model learnt by vantrel\\(\\)"),
    list(label = "evaluating a hand-made model", run = function() vantrel_eval(fake, iris), error = not_a_model),
    list(label = "evaluating no rows", run = function() vantrel_eval(fit, iris[0, ]), error = "newdata has no rows to evaluate the model on"),
    list(label = "evaluating one row", run = function() vantrel_eval(fit, iris[1, ])$n, check = function(n) n == 1),
    list(label = "evaluating an all-NA predictor", run = function() vantrel_eval(fit, transform(iris, Sepal.Length = NA_real_)),
         error = "predictor 'Sepal.Length' has only missing values in newdata"),
    list(label = "evaluating a constant predictor", run = function() vantrel_eval(fit, transform(iris, Sepal.Length = 5))$fitness,
         check = function(f) f >= 0 && f <= 1),
    list(label = "a response of the wrong length", run = function() vantrel_eval(fit, iris[1:4], y = iris$Species[1:3]), error = "y has 3 values but newdata has 150 rows"),
    list(label = "a complex response", run = function() vantrel_eval(fit, iris[1:4], y = rep(1i, 150)), error = "the response must be a factor with the levels"),
    list(label = "an all-NA response", run = function() vantrel_eval(fit, iris[1:4], y = factor(rep(NA, 150), levels = levels(iris$Species))),
         error = "the response has only missing values in newdata"),
    list(label = "printing a hand-made model", run = function() print(fake), error = not_a_model),
    list(label = "summary of a hand-made model", run = function() summary(fake), error = not_a_model),
    list(label = "coef of a hand-made model", run = function() coef(fake), error = not_a_model),
    list(label = "plotting a hand-made model", run = function() plot(fake), error = not_a_model)
  ))
})

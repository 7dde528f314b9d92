test_that("the defaults form a complete, typed parameter list", {
  p <- vantrel_params()
  expect_s3_class(p, "vantrel_params")
  expect_named(p, c("global_params", "input_vars_params", "output_vars_params", "rules_params",
                    "mfs_params", "fitness_params"))
  # integers where the library reads integers, doubles where it needs reals
  expect_type(p$global_params$nb_rules, "integer")
  expect_type(p$rules_params$pop_size, "integer")
  expect_type(p$global_params$max_fitness, "double")
  expect_type(p$mfs_params$cx_prob, "double")
  expect_type(p$fitness_params$metrics_weights$sensitivity, "double")
  expect_identical(p$input_vars_params$nb_bits_vars, NA_integer_)
  expect_identical(p$fitness_params$features_weights, list())
  # the library accepts it as it is
  expect_silent(new(VantrelWrapper, data.frame(a = 1:10, b = (1:10) %% 2), 1L,
                    Rvantrel:::params_for_library(p), 1L, FALSE))
})

test_that("each case of the limits table shared with the tool is accepted or refused in its words", {
  # fixtures/param_limits.tsv: the tool's tests hold it to the same verdicts, naming the parameter
  # by its path where R names the argument.
  cases <- utils::read.delim(test_path("fixtures", "param_limits.tsv"), colClasses = "character", quote = "")
  tab <- Rvantrel:::param_table()
  expect_gte(nrow(cases), 20)
  for (i in seq_len(nrow(cases))) {
    case <- cases[i, ]
    arg <- tab$arg[tab$group == case$group & tab$key == case$key]
    expect_length(arg, 1)
    # A value in double quotes is a text; sizes stay consistent whatever the case changes.
    text <- grepl('^".*"$', case$value)
    value <- if (text) substr(case$value, 2, nchar(case$value) - 1) else as.numeric(case$value)
    args <- stats::setNames(list(value), arg)
    if (!grepl("pop_size", arg)) args[c("rules_pop_size", "mfs_pop_size")] <- list(200, 200)
    if (grepl("pop_size", arg)) args[sub("pop_size", "elite_size", arg)] <- list(1)
    # {pop_size} stands for the population size of the case's group, by R's name.
    verdict <- sub("{pop_size}", paste0(sub("_params$", "", case$group), "_pop_size"), case$verdict, fixed = TRUE)
    if (case$verdict == "ok") {
      expect_s3_class(do.call(vantrel_params, args), "vantrel_params")
    } else {
      expect_error(do.call(vantrel_params, args), paste(arg, verdict), fixed = TRUE, info = arg)
    }
  }
})

test_that("arguments without the L suffix and reals for real keys are typed as needed", {
  p <- vantrel_params(nb_rules = 4, max_fitness = 1, rules_cx_prob = 1, threshold = c(0.2, 0.7),
                      metrics_weights = c(accuracy = 1L), features_weights = list(b = 1L, a = 0))
  expect_identical(p$global_params$nb_rules, 4L)
  expect_identical(p$global_params$max_fitness, 1.0)
  expect_identical(p$rules_params$cx_prob, 1.0)
  expect_identical(p$fitness_params$output_vars_defuzz_thresholds, list(0.2, 0.7))
  w <- p$fitness_params$metrics_weights
  expect_identical(c(w$sensitivity, w$specificity, w$accuracy, w$ppv), c(1.0, 1.0, 1.0, 0.0))
  expect_identical(p$fitness_params$features_weights, list(a = 0.0, b = 1.0))
})

test_that("bad values are refused with a message naming the argument", {
  cases <- list(
    list(args = list(nb_rules = 2.5), msg = "nb_rules must be a whole number"),
    list(args = list(nb_rules = 0), msg = "nb_rules must be a whole number between 1"),
    list(args = list(max_generations = -1), msg = "max_generations"),
    list(args = list(in_nb_sets = "3"), msg = "in_nb_sets"),
    list(args = list(rules_cx_prob = 1.5), msg = "rules_cx_prob must be a finite number between 0 and 1"),
    list(args = list(max_fitness = NA), msg = "max_fitness"),
    list(args = list(influence_rules_initial_population = 1), msg = "TRUE or FALSE"),
    list(args = list(threshold = numeric(0)), msg = "threshold"),
    list(args = list(metrics_weights = c(rmse = -1)), msg = "metrics_weights must not be negative"),
    list(args = list(metrics_weights = c(sensitivity = 0, specificity = 0, rmse = 0)),
         msg = "positive weight"),
    list(args = list(metrics_weights = c(accuracy = 1, 2)), msg = "metrics_weights must be named"),
    list(args = list(features_weights = c(x = 2)), msg = "features_weights must lie in \\[0, 1\\]"),
    list(args = list(mfs_pop_size = 4), msg = "mfs_elite_size \\(5\\) must not exceed mfs_pop_size \\(4\\)")
  )
  for (case in cases) {
    expect_error(do.call(vantrel_params, case$args), case$msg, info = names(case$args))
  }
})

test_that("misspelt names are refused with the nearest valid name", {
  expect_error(vantrel_params(nb_rule = 4), "unknown parameter 'nb_rule'; did you mean 'nb_rules'\\?")
  expect_error(vantrel_params(rules_popsize = 40), "did you mean 'rules_pop_size'")
  expect_error(vantrel_params(zzz = 1), "unknown parameter 'zzz'$")
  expect_error(vantrel_params(4), "named arguments only")
  expect_error(vantrel_params(metrics_weights = c(acuracy = 1)),
               "unknown metric in metrics_weights 'acuracy'; did you mean 'accuracy'")
})

test_that("a partial nested list is completed with the defaults and checked", {
  p <- Rvantrel:::as_vantrel_params(list(global_params = list(nb_rules = 3),
                                         fitness_params = list(output_vars_defuzz_thresholds = list(0.4, 0.6))))
  expect_identical(p$global_params$nb_rules, 3L)
  expect_identical(p$global_params$max_generations, vantrel_params()$global_params$max_generations)
  expect_identical(p$fitness_params$output_vars_defuzz_thresholds, list(0.4, 0.6))
  expect_identical(Rvantrel:::as_vantrel_params(vantrel_params(nb_rules = 6)), vantrel_params(nb_rules = 6))
  expect_error(Rvantrel:::as_vantrel_params(list(global_param = list())),
               "unknown parameter group 'global_param'; did you mean 'global_params'")
  expect_error(Rvantrel:::as_vantrel_params(list(rules_params = list(pop_sise = 3))),
               "unknown parameter in rules_params 'pop_sise'; did you mean 'pop_size'")
})

test_that("the text form writes reals with a point and missing integers as \"NA\"", {
  txt <- paste(Rvantrel:::format_params_text(vantrel_params(threshold = c(0.25, 1))), collapse = "")
  expect_match(txt, "\"max_fitness\":1.0,", fixed = TRUE)
  expect_match(txt, "\"mut_flip_bit\":0.025", fixed = TRUE)
  expect_match(txt, "\"nb_bits_vars\":\"NA\",", fixed = TRUE)
  expect_match(txt, "\"influence_rules_initial_population\":false,", fixed = TRUE)
  expect_match(txt, "\"output_vars_defuzz_thresholds\":{\n      \"1\":0.25,\n      \"2\":1.0\n    },",
               fixed = TRUE)
  expect_false(grepl("#", txt))
  expect_match(txt, "^\\{\n  \"global_params\":\\{\n    \"nb_rules\":[0-9]+,\n")
})

test_that("the command-line defaults file matches vantrel_params()", {
  path <- file.path("..", "..", "vantrel", "cli", "default_params.txt")
  skip_if_not(file.exists(path), "the source tree is not available")
  expected <- Rvantrel:::format_params_text(vantrel_params(), comments = TRUE)
  expect_identical(readLines(path), sub("\n$", "", expected))
})

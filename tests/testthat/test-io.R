# One model file for R and the command-line tool.
#
# fixtures/tool_model.txt and fixtures/tool_predictions.csv are the tool's own output (learn and
# predict on vantrel/tests/data/cli_train.csv and fixtures/tool_test.csv, seed 7).
# The R models, the tool's model and the golden rule texts (fixtures/*_rules.txt: the rules section
# of print() of each model read back, which `vantrel rules` must print too, ctest cli.rules) are
# rewritten by tools/io-fixtures.R; run it after a change of the labels or of the file.

fixture <- function(name) test_path("fixtures", name)

scratch_file <- function(ext = ".txt") tempfile("vantrel_io_", fileext = ext)

# The tool, when it has been built (VANTREL_CLI names it otherwise); the live round trips need it.
tool_path <- function() {
  candidates <- c(Sys.getenv("VANTREL_CLI"),
                  file.path(test_path(), "..", "..", "_build", c("cpp", "tool"), "cli", "vantrel"))
  found <- candidates[nzchar(candidates) & file.exists(candidates)]
  if (length(found) == 0) "" else normalizePath(found[1])
}

run_tool <- function(...) {
  out <- suppressWarnings(system2(tool_path(), c(...), stdout = TRUE, stderr = TRUE))
  status <- attr(out, "status")
  list(status = if (is.null(status)) 0L else status, output = out)
}

rules_section <- function(printed) printed[grep("^Rules \\(", printed):length(printed)]

# The tool prints the signs as R does in a UTF-8 session; elsewhere R writes <= and >=.
golden_rules <- function(file) {
  text <- readLines(file, encoding = "UTF-8")
  if (isTRUE(l10n_info()[["UTF-8"]])) return(text)
  gsub("\u2265", ">=", gsub("\u2264", "<=", text, fixed = TRUE), fixed = TRUE)
}

# The three kinds of model, learnt on numeric predictors that the tool reads as they are.
io_models <- function() {
  cars <- mtcars[, c("mpg", "disp", "hp", "wt", "qsec")]
  list(
    two_classes = list(fit = quick_fit(am ~ ., transform(cars, am = factor(mtcars$am)), seed = 4),
                       data = cars),
    three_classes = list(fit = quick_fit(Species ~ ., iris, seed = 3), data = iris[, 1:4]),
    regression = list(fit = quick_fit(mpg ~ ., cars, seed = 5), data = cars[, -1])
  )
}

test_that("the text form reads back what it writes, in the written and the one-line layouts", {
  tree <- list(a = 1L, b = list(u = "x \"q\" \\ y", v = 0.1 + 0.2, w = list()), c = TRUE, d = NA_real_,
               e = NA_integer_, f = -Inf, g = 1e-300, h = 3, i = -0.5e20, "sp ace" = "{,}")
  text <- Rvantrel:::nl_format(tree)
  expect_identical(Rvantrel:::nl_parse(text), tree)
  expect_true(startsWith(text, "{\n  \"a\":1,\n  \"b\":{\n    \"u\":"))
  one_line <- gsub("\n *", "", text)
  expect_identical(Rvantrel:::nl_parse(one_line), tree)
  expect_identical(Rvantrel:::nl_parse("{\"a\":1,\"b\":2}"), list(a = 1L, b = 2L))
  expect_identical(Rvantrel:::nl_parse("{\"a\" : 1.5e3 , \"b\":\"NA\"}"), list(a = 1500, b = NA_integer_))

  bad <- c("{\"a\":12abc}", "{\"a\":1", "{\"a\" 1}", "{\"a\":\"open}", "[1]", "{} {}")
  for (text in bad) expect_error(Rvantrel:::nl_parse(text), info = text)
})

test_that("a model written and read back is the same model, for each kind of response", {
  file <- scratch_file()
  cases <- io_models()
  # Formula terms that carry levels, contrasts or coefficients, and rows left out by na.exclude.
  cars <- transform(mtcars, wt = replace(wt, 3, NA))
  cases$terms <- list(fit = vantrel(mpg ~ poly(hp, 2) + wt:qsec + factor(cyl), cars, na.action = na.exclude,
                                    params = quick_params(), seed = 5, progress = FALSE), data = mtcars)
  # Factor predictors: 0/1 columns of an unordered one, the codes of an ordered one.
  coded <- data.frame(cyl = factor(mtcars$cyl), gear = ordered(mtcars$gear), hp = mtcars$hp)
  cases$factors <- list(fit = quick_fit(mpg ~ ., cbind(coded, mpg = mtcars$mpg), seed = 2), data = coded)
  # The seeds and fitness of several searches.
  cases$restarts <- list(fit = vantrel(Species ~ ., iris, max_generations = 3, rules_pop_size = 20,
                                       mfs_pop_size = 20, seed = 6, restarts = 2, progress = FALSE), data = iris)
  for (name in names(cases)) {
    fit <- cases[[name]]$fit
    data <- cases[[name]]$data
    vantrel_write(fit, file)
    back <- vantrel_read(file)
    expect_setequal(names(back), names(fit))
    for (field in setdiff(names(fit), c("terms", "design", "call")))
      expect_identical(back[[field]], fit[[field]], info = paste(name, field))
    # A call is kept when reading it back would run nothing but vantrel() on data.
    expect_identical(back$call, if (name == "restarts") fit$call else NULL, info = name)
    expect_identical(back$design[-1], fit$design[-1], info = name)
    types <- if (fit$response$type == "factor") c("response", "class", "prob") else "response"
    for (type in types) {
      expect_identical(predict(back, data, type = type), predict(fit, data, type = type), info = name)
      expect_identical(predict(back, type = type), predict(fit, type = type), info = name)
    }
    expect_identical(capture.output(print(back)), capture.output(print(fit)), info = name)
    expect_identical(capture.output(print(summary(back))), capture.output(print(summary(fit))), info = name)
    expect_identical(coef(back), coef(fit), info = name)
    expect_identical(vantrel_explain(back, data[1:5, ]), vantrel_explain(fit, data[1:5, ]), info = name)
    observed <- if (name == "two_classes") factor(mtcars$am)
                else if (name %in% c("three_classes", "restarts")) iris$Species
                else mtcars$mpg
    expect_identical(vantrel_eval(back, data, observed), vantrel_eval(fit, data, observed), info = name)
    if (fit$response$type == "numeric") expect_identical(residuals(back), residuals(fit), info = name)
  }
})

test_that("R values of every kind read back as they were written", {
  values <- list(f = factor(c("b", "a", NA), levels = c("b", "a", "c")), m = matrix(1:6, 2, dimnames = list(NULL, c("x", "y", "z"))),
                 t = table(c(1, 1, 2)), d = data.frame(a = 1:2, b = c("u", "v")), u = list(1, "a", NULL),
                 e = character(0), n = c(a = NA, b = TRUE), x = NULL, o = structure(1:2, names = c("3", "7"), class = "omit"))
  tree <- Rvantrel:::nl_parse(Rvantrel:::nl_format(list(v = Rvantrel:::r_encode(values))))
  expect_identical(Rvantrel:::r_decode(tree$v), values)
})

test_that("the file's system predicts a regression in the response's units", {
  file <- scratch_file()
  fit <- io_models()$regression$fit
  vantrel_write(fit, file)
  text <- readLines(file)
  expect_true(any(grepl("^  \"R\":\\{", text)))
  tree <- Rvantrel:::nl_parse(paste(text, collapse = "\n"))
  scaled <- unlist(fit$fuzzy_system$variables$output)
  expect_equal(unlist(tree$fuzzy_system$variables$output),
               scaled * diff(range(mtcars$mpg)) + min(mtcars$mpg))
  # A set moved in the file moves in R too; the others keep their exact values.
  tree$fuzzy_system$variables$output$mpg[[2]] <- 20
  writeLines(Rvantrel:::nl_format(tree), file)
  back <- unlist(vantrel_read(file)$fuzzy_system$variables$output)
  expect_equal(back[[2]], (20 - min(mtcars$mpg)) / diff(range(mtcars$mpg)))
  expect_identical(back[-2], scaled[-2])
})

test_that("a model file of the tool is read as a numeric model of its inputs", {
  model <- vantrel_read(fixture("tool_model.txt"))
  data <- read.csv2(fixture("tool_test.csv"), dec = ".")
  expected <- read.csv(fixture("tool_predictions.csv"))$defect
  expect_identical(unname(predict(model, data)), expected)
  expect_output(print(model), "regression of defect")
  expect_true(nrow(coef(model)) > 0)
  ev <- vantrel_eval(model, data)
  expect_true(is.finite(ev$fitness))
  pdf(NULL)
  on.exit(grDevices::dev.off())
  expect_silent(plot(model))
})

test_that("faulty model files are refused, naming the file", {
  file <- scratch_file()
  expect_error(vantrel_read(file.path(tempdir(), "no_such_model.txt")), "no such file")
  cases <- c("{\"fit\":{}}" = "no \"fuzzy_system\" list",
             "{\"fuzzy_system\":{\"variables\":{}},\"params\":{}}" = "no \"rules\" list",
             "{\"fuzzy_system\":1" = "unexpected end of the file",
             "{\"fuzzy_system\":{},\"params\":{}} extra" = "text after the end of the list")
  for (text in names(cases)) {
    writeLines(text, file)
    expect_error(vantrel_read(file), paste0("model file '.*': .*(", cases[[text]], ")"), info = text)
  }
  # a formula from a file is evaluated by predict(), so calls that do more than compute columns
  # are refused before anything runs
  fit <- vantrel(mpg ~ log(hp) + wt, mtcars, params = quick_params(), seed = 1, progress = FALSE)
  vantrel_write(fit, file)
  text <- readLines(file)
  marker <- file.path(tempdir(), "formula_ran")
  for (call in c(sprintf("system('touch %s')", marker), "get('q')()")) {
    writeLines(sub("\"formula\":\"~log(hp) + wt\"", paste0("\"formula\":\"~log(hp) + wt + ", call, "\""),
                   text, fixed = TRUE), file)
    expect_error(vantrel_read(file), "it (calls 'system'|computes the function it calls), which vantrel_read\\(\\) does not run",
                 info = call)
  }
  expect_false(file.exists(marker))
  expect_error(vantrel_write(list(), file), "fit must be a model learnt by vantrel")
  expect_error(vantrel_write(quick_fit(), NA_character_), "file must be the path")
  expect_error(vantrel_write(quick_fit(), file.path(tempdir(), "no_such_folder", "m.txt")),
               "its folder does not exist")
})

test_that("R and the tool predict alike from one file, both ways", {
  skip_if(!nzchar(tool_path()), "the command-line tool is not built")
  model_file <- scratch_file()
  data_file <- scratch_file(".csv")
  for (name in names(io_models())) {
    case <- io_models()[[name]]
    vantrel_write(case$fit, model_file)
    utils::write.csv(case$data, data_file)
    res <- run_tool("predict", model_file, data_file, "--sep", ",", "--row-names")
    expect_identical(res$status, 0L, info = paste(res$output, collapse = "\n"))
    tool <- utils::read.csv(text = res$output, row.names = 1, check.names = FALSE)
    expect_identical(rownames(tool), rownames(case$data), info = name)
    r <- predict(case$fit, case$data)
    if (case$fit$response$type == "numeric") {
      expect_equal(tool[[1]], unname(r), tolerance = 1e-12, info = name)
    } else {
      expect_identical(unname(as.matrix(tool)), unname(as.matrix(r)), info = name)
    }
    if (isTRUE(l10n_info()[["UTF-8"]])) {
      res <- run_tool("rules", model_file)
      expect_identical(enc2utf8(res$output), rules_section(capture.output(print(case$fit))), info = name)
    }
    res <- run_tool("eval", model_file, data_file, "--sep", ",", "--row-names")
    expect_identical(res$status, 1L)
    expect_match(res$output, "no column '.*', an output of the model")
  }
  # With its output column, the tool evaluates a model of R.
  case <- io_models()$two_classes
  vantrel_write(case$fit, model_file)
  utils::write.csv(transform(case$data, am = mtcars$am), data_file)
  res <- run_tool("eval", model_file, data_file, "--sep", ",", "--row-names")
  expect_identical(res$status, 0L, info = paste(res$output, collapse = "\n"))
  expect_match(res$output[2], "^  \"fitness\":")

  # The tool learns, R reads its model and predicts what the tool predicts: a 0/1 output, three
  # one-hot outputs, a number.
  cars <- mtcars[, c("disp", "hp", "qsec")]
  species <- iris$Species
  tool_cases <- list(
    two_classes = list(data = transform(cars, heavy = as.numeric(mtcars$wt > 3.2)), outputs = 1),
    three_classes = list(data = cbind(iris[, 1:4], setosa = as.numeric(species == "setosa"),
                                      versicolor = as.numeric(species == "versicolor"),
                                      virginica = as.numeric(species == "virginica")), outputs = 3),
    regression = list(data = transform(cars, mpg = mtcars$mpg), outputs = 1)
  )
  for (name in names(tool_cases)) {
    case <- tool_cases[[name]]
    utils::write.csv(case$data, data_file, row.names = FALSE)
    res <- run_tool("learn", data_file, "--sep", ",", "-n", case$outputs, "-p", fixture("tool_params.txt"),
                    "-s", "3", "-o", model_file)
    expect_identical(res$status, 0L, info = paste(c(name, res$output), collapse = "\n"))
    res <- run_tool("predict", model_file, data_file, "--sep", ",")
    tool <- as.matrix(utils::read.csv(text = res$output, check.names = FALSE))
    model <- vantrel_read(model_file)
    r <- predict(model, case$data)
    expect_identical(unname(as.matrix(r)), unname(tool), info = name)
    expect_identical(colnames(tool), model$response$outputs, info = name)
    # The tool keeps R's quantiles of every column, so that both label the sets alike.
    is_output <- seq_along(case$data) > ncol(case$data) - case$outputs
    expect_identical(model$quantiles, list(input = Rvantrel:::column_quantiles(case$data[!is_output]),
                                           output = Rvantrel:::column_quantiles(case$data[is_output])),
                     info = name)
    if (isTRUE(l10n_info()[["UTF-8"]])) {
      res <- run_tool("rules", model_file)
      expect_identical(enc2utf8(res$output), rules_section(capture.output(print(model))), info = name)
    }
    ev <- vantrel_eval(model, case$data)
    res <- run_tool("eval", model_file, data_file, "--sep", ",")
    expect_identical(ev$fitness, Rvantrel:::nl_parse(paste(res$output, collapse = "\n"))$fitness, info = name)
  }
})

test_that("the tool words hand-made models as R does: duplicates, rules inside others, class conclusions", {
  skip_if(!nzchar(tool_path()), "the command-line tool is not built")
  skip_if(!isTRUE(l10n_info()[["UTF-8"]]), "R writes the signs of the labels in a UTF-8 session only")
  out <- list(o.1 = 0, o.2 = 0.5, o.3 = 1)
  three <- list(
    variables = list(input = list(Petal.Length = list(p.1 = 1.5, p.2 = 4.3, p.3 = 5.5),
                                  Petal.Width = list(w.1 = 0.2, w.2 = 0.2, w.3 = 2)),
                     output = list(setosa = out, versicolor = out, virginica = out)),
    rules = list(rule(list(Petal.Length = "p.1"), list(setosa = "o.3")),
                 rule(list(Petal.Length = "p.2", Petal.Width = "w.2"), list(virginica = "o.3", versicolor = "o.3")),
                 rule(list(Petal.Length = "p.3"), list(setosa = "o.1")),
                 rule(list(Petal.Width = "w.1"), list(versicolor = "o.1", setosa = "o.1"))),
    default_rules = list(setosa = "o.1", versicolor = "o.3", virginica = "o.1"))
  set.seed(3)
  coded <- data.frame(colour = factor(sample(c("red", "green", "blue"), 90, TRUE)), gear = ordered(sample(3:5, 90, TRUE)),
                      flag = sample(c(TRUE, FALSE), 90, TRUE), dummy = sample(c(0, 1), 90, TRUE), x = runif(90))
  coded$y <- factor(ifelse(coded$colour == "green" | (coded$gear == "5" & coded$flag) | coded$dummy * coded$x > 0.8, "a", "b"))
  # Rule 2 holds only where rule 1 holds and reads the same conclusion through another output set.
  inside <- redundant_system()
  inside$variables$output$y$y.2 <- 0.3
  inside$rules <- list(rule(list(x = "x.1"), list(y = "y.1")), rule(list(x = "x.1", z = "z.1"), list(y = "y.2")),
                       rule(list(x = "x.3"), list(y = "y.3")))
  inside_lines <- printed_rules(capture.output(print(hand_model(inside, crisp_data(), y ~ x + z))))
  expect_identical(grepl("(inside a broader rule of the same conclusion: where it holds, its vote adds to that rule's)",
                         inside_lines, fixed = TRUE), c(FALSE, TRUE, FALSE))
  thrice <- redundant_system()
  thrice$rules$rule5 <- thrice$rules$rule1
  # Eleven lines, numbered in two digits; rules counting twice and 3 times.
  many <- redundant_system()
  pairs <- expand.grid(x = 1:3, z = 1:3)
  many$rules <- c(rep(list(rule(list(x = "x.1"), list(y = "y.1")), rule(list(x = "x.3"), list(y = "y.3"))), c(2, 3)),
                  lapply(seq_len(nrow(pairs)), function(k)
                    rule(list(x = paste0("x.", pairs$x[k]), z = paste0("z.", pairs$z[k])), list(y = paste0("y.", pairs$z[k])))))
  # Ends that a rounding to three digits would put across quantiles of the data: x at 0.538.
  rounded <- redundant_system()
  rounded$variables$input$x <- list(x.1 = 0.39452941, x.2 = 0.68148382, x.3 = 0.9)
  near <- transform(crisp_data(), x = rep(c(0.538, 0.2, 0.95), 10))
  models <- list(two = hand_model(redundant_system(), crisp_data(), y ~ x + z),
                 thrice = hand_model(thrice, crisp_data(), y ~ x + z),
                 many = hand_model(many, crisp_data(), y ~ x + z),
                 rounded = hand_model(rounded, near, y ~ x + z),
                 inside = hand_model(inside, crisp_data(), y ~ x + z),
                 three = hand_model(three, iris, Species ~ Petal.Length + Petal.Width),
                 coded = quick_fit(y ~ ., coded, seed = 2, nb_rules = 6, max_generations = 15))
  file <- scratch_file()
  for (name in names(models)) {
    vantrel_write(models[[name]], file)
    res <- run_tool("rules", file)
    expect_identical(res$status, 0L, info = name)
    expect_identical(enc2utf8(res$output), rules_section(capture.output(print(models[[name]]))), info = name)
  }
})

test_that("the rules print as the golden texts that the tool prints too", {
  for (name in c("r_model", "r_two_classes_model", "r_regression_model", "tool_model", "nested_rules_model")) {
    out <- capture.output(print(vantrel_read(fixture(paste0(name, ".txt")))))
    expect_identical(rules_section(out), golden_rules(fixture(paste0(name, "_rules.txt"))), info = name)
  }
})

test_that("print shows the fitness, the metrics and the rules as IF ... THEN lines", {
  fit <- quick_fit()
  out <- capture.output(print(fit))
  expect_match(out[1], "classifier of Species \\(3 classes: setosa, versicolor, virginica\\)")
  expect_true(any(grepl("^Fitness [0-9.]+$", out)))
  expect_true(any(grepl("^Training metrics: accuracy", out)))
  rules <- grep("^  IF ", out, value = TRUE)
  expect_length(rules, length(fit$fuzzy_system$rules))
  expect_true(all(grepl("^  IF \".+\" IS (any value|(very low|low|medium|high|very high) \\(.+\\))( AND .+)? THEN \"Species\" IS ", rules)))
  expect_length(grep("^  ELSE \"Species\" IS ", out), 1)
})

test_that("vantrel_conditions lists every condition with its readable label and position", {
  fit <- quick_fit()
  tab <- vantrel_conditions(fit)
  expect_named(tab, c("rule", "part", "variable", "set", "label", "position"))
  sys <- fit$fuzzy_system
  expect_identical(sum(tab$part == "IF"), sum(lengths(lapply(sys$rules, `[[`, "antecedents"))))
  expect_identical(tab$variable[tab$part == "ELSE"], levels(iris$Species))
  first <- tab[tab$part == "IF", ][1, ]
  expect_identical(first$position, sys$variables$input[[first$variable]][[first$set]])
  expect_true(all(tab$position[tab$part != "IF"] %in% c(0, 1)))
})

test_that("summary gives the metrics with the confusion counts, the variables used and the rule count", {
  fit <- quick_fit()
  s <- summary(fit)
  expect_s3_class(s, "summary.vantrel")
  expect_true(all(c("true_positives", "false_positives", "true_negatives", "false_negatives") %in% s$metrics$metric))
  m <- fit$fit$metrics
  expect_identical(s$metrics$value[s$metrics$metric == "true_positives"], m$true_positives)
  expect_identical(s$nb_rules, length(fit$fuzzy_system$rules))
  expect_identical(sum(s$variables$conditions), s$nb_conditions)
  expect_setequal(c(s$variables$variable, s$unused), names(iris)[1:4])
  expect_identical(sum(s$confusion), 150L)
  expect_output(print(s), "Variables used \\(importance")
})

test_that("evaluation on the training data reproduces the training fit", {
  fit <- quick_fit()
  ev <- vantrel_eval(fit, iris)
  expect_identical(ev$fitness, fit$fit$fitness)
  expect_identical(as.list(ev$metrics), fit$fit$metrics)
  expect_equal(ev$accuracy, sum(diag(fit$training$confusion)) / 150)
  half <- vantrel_eval(fit, iris[1:75, 5:1])
  expect_identical(half$n, 75L)
  expect_identical(vantrel_eval(fit, iris[1:75, 1:4], y = iris$Species[1:75])$fitness, half$fitness)
  expect_error(vantrel_eval(fit, iris[1:4]), "no response column 'Species'; add it or give y")
  expect_error(vantrel_eval(fit, transform(iris, Species = factor("other"))), "class 'other' that the model never saw")
  expect_output(print(ev), "class accuracy")
})

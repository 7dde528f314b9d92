test_that("print shows the fitness, the metrics and the rules as IF ... THEN lines", {
  fit <- quick_fit()
  out <- capture.output(print(fit))
  expect_match(out[1], "classifier of Species \\(3 classes: setosa, versicolor, virginica\\)")
  expect_true(any(grepl("^Fitness [0-9.]+$", out)))
  rules <- printed_rules(out)
  expect_length(rules, nrow(coef(fit)))
  expect_true(all(grepl("^IF \".+\" IS (any value|(very low|low|medium|high|very high) \\(.+\\))( AND .+)? THEN \"Species\" IS ", rules)))
  expect_length(grep("^  ELSE \"Species\" IS ", out), 1)
})

test_that("print and summary show the metrics of the task, which match the predictions", {
  two <- droplevels(iris[iris$Species != "setosa", ])
  cls <- list(three = quick_fit(), two = quick_fit(data = two))
  for (nm in names(cls)) {
    fit <- cls[[nm]]
    d <- if (nm == "two") two else iris
    pred <- predict(fit, d, type = "class")
    acc <- mean(pred == d$Species)
    out <- capture.output(print(fit))
    # one accuracy figure, the one of the predicted classes
    expect_length(grep("accuracy", out), 1)
    expect_true(any(grepl(paste0("^Training accuracy ", format(signif(acc, 3)), ", kappa "), out)), info = nm)
    s <- summary(fit)
    expect_equal(s$metrics$value[s$metrics$metric == "accuracy"], acc)
    expect_false(any(c("rmse", "true_positives") %in% s$metrics$metric))
  }
  conf <- table(two$Species, predict(cls$two, two, type = "class"))
  m <- summary(cls$two)$metrics
  expect_equal(m$value[m$metric == "sensitivity"], conf[2, 2] / sum(conf[2, ]))
  expect_equal(m$value[m$metric == "specificity"], conf[1, 1] / sum(conf[1, ]))
  expect_equal(m$value[m$metric == "ppv"], conf[2, 2] / sum(conf[, 2]))
  pe <- sum(rowSums(conf) * colSums(conf)) / sum(conf)^2
  expect_equal(m$value[m$metric == "kappa"], (mean(predict(cls$two, two, type = "class") == two$Species) - pe) / (1 - pe))
  expect_output(print(cls$two), "; for virginica: sensitivity")

  reg <- vantrel(mpg ~ wt + hp, mtcars, params = quick_params(), seed = 8, progress = FALSE)
  out <- capture.output(print(reg), print(summary(reg)))
  expect_false(any(grepl("accuracy|sensitivity|specificity|true_positives|Training classes", out)))
  m <- summary(reg)$metrics
  err <- mtcars$mpg - predict(reg, mtcars)
  expect_equal(m$value, c(sqrt(mean(err^2)), mean(abs(err)), 1 - sum(err^2) / sum((mtcars$mpg - mean(mtcars$mpg))^2)))
  expect_identical(m$metric, c("rmse", "mae", "r_squared"))
  expect_true(any(grepl("^Training RMSE [0-9.]+, MAE [0-9.]+, R-squared", out)))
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

test_that("summary gives the variables used, the rule count and the library's metrics", {
  fit <- quick_fit()
  s <- summary(fit)
  expect_s3_class(s, "summary.vantrel")
  expect_identical(s$fit_metrics[["true_positives"]], fit$fit$metrics$true_positives)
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
  expect_output(print(ev), "Accuracy [0-9.]+, kappa")
})

test_that("print, summary, coef, the conditions and explanations number one list of rules", {
  # Rule 4 repeats rule 1, rule 5 too in the second model: one line, counting twice or 3 times.
  thrice <- redundant_system()
  thrice$rules$rule5 <- thrice$rules$rule1
  for (case in list(list(system = redundant_system(), times = c(2L, 1L, 1L), words = "1 of them counting twice"),
                    list(system = thrice, times = c(3L, 1L, 1L), words = "1 of them counting 3 times"))) {
    fit <- hand_model(case$system, crisp_data(), y ~ x + z)
    out <- capture.output(print(fit))
    expect_true(paste0("Rules (", length(case$system$rules), ", as found by the search; 3 shown, ", case$words, "):") %in%
                out)
    lines <- grep("^  [0-9]  IF ", out, value = TRUE)
    expect_identical(sub("^  ([0-9]).*", "\\1", lines), c("1", "2", "3"))
    co <- coef(fit)
    expect_identical(co$rule, 1:3)
    expect_identical(co$text, printed_rules(out))
    expect_identical(co$times, case$times)
    expect_match(co$text[1], if (case$times[1] == 2) "\\(counts twice\\)$" else "\\(counts 3 times\\)$")
    conds <- vantrel_conditions(fit)
    expect_identical(unique(conds$rule[conds$part == "IF"]), co$rule)
    expect_identical(sum(conds$part == "IF"), sum(co$conditions))
    s <- summary(fit)
    expect_identical(c(s$nb_rules, s$nb_model_rules), c(3L, length(case$system$rules)))
    expect_identical(s$rules[1:3], sub("^  ", "", lines))
    expect_true(any(grepl(paste0("; 3 rules, ", case$words, ", with 4 input conditions$"), capture.output(print(s)))))
    ex <- vantrel_explain(fit, crisp_data()[1:3, ])
    expect_identical(ex$rules, co$text)
    expect_identical(colnames(ex$levels), paste0("rule", 1:3))
  }

  # One model per class: the numbers run through the classes in print, summary, coef and the
  # explanations.
  fit <- vantrel(Species ~ ., iris, params = quick_params(nb_rules = 6), seed = 2, one_vs_rest = TRUE, progress = FALSE)
  out <- capture.output(print(fit))
  co <- coef(fit)
  expect_identical(as.integer(sub("^ +([0-9]+)  IF .*", "\\1", grep("^ +[0-9]+  IF ", out, value = TRUE))), co$rule)
  expect_identical(printed_rules(out), co$text)
  expect_identical(printed_rules(paste0("  ", unlist(summary(fit)$rules, use.names = FALSE))), co$text)
  expect_identical(vantrel_explain(fit, iris[1:2, ])$rules, co$text)
})

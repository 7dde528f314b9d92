# One search per class: the class models, how they combine, and every method that reads them.

# Four classes by quadrant of two inputs, and a column no class needs.
quadrants <- function(n = 80) {
  set.seed(11)
  d <- data.frame(a = runif(n), b = runif(n), noise = rnorm(n))
  d$q <- factor(ifelse(d$a < 0.5, ifelse(d$b < 0.5, "sw", "nw"), ifelse(d$b < 0.5, "se", "ne")),
                levels = c("sw", "nw", "se", "ne"))
  d
}

ovr_fit <- function(d = quadrants(), seed = 5, ...) {
  vantrel(q ~ ., d, params = quick_params(...), seed = seed, progress = FALSE, restarts = 1)
}

test_that("four classes or more get one search per class, with a share of the rules each", {
  d <- quadrants()
  fit <- ovr_fit(d, nb_rules = 9)
  expect_s3_class(fit, c("vantrel_ovr", "vantrel"), exact = TRUE)
  expect_named(fit$classes, levels(d$q))
  for (cl in levels(d$q)) {
    cm <- fit$classes[[cl]]
    expect_identical(cm$response$levels, c(paste("NOT", cl), cl))
    expect_identical(cm$search$params$global_params$nb_rules, 2L)
  }
  seeds <- vapply(fit$classes, function(m) m$seed, integer(1))
  expect_false(anyDuplicated(seeds) > 0)
  # the budget divided among the classes, rounded down, at least one rule each
  for (case in list(c(12, 3), c(3, 1)))
    expect_identical(ovr_fit(d, nb_rules = case[1], max_generations = 1)$classes$ne$search$params$global_params$nb_rules,
                     as.integer(case[2]))
  # a table of more than 5000 rows: at least two rules per class, unless nb_rules is given
  budget <- function(params, large) Rvantrel:::class_params(params, 1, 7, large)$global_params$nb_rules
  expect_identical(budget(vantrel_params(), FALSE), 1L)
  expect_identical(budget(vantrel_params(), TRUE), 2L)
  expect_identical(budget(vantrel_params(nb_rules = 7), TRUE), 1L)
  for (case in list(list(rows = 5001, rules = 2L), list(rows = 80, rules = 1L))) {
    eight <- transform(quadrants(case$rows), q = cut(a, 8, labels = paste0("c", 1:8)))
    fit8 <- vantrel(q ~ ., eight, params = vantrel_params(max_generations = 1, rules_pop_size = 6, mfs_pop_size = 6),
                    seed = 5, progress = FALSE, restarts = 1, simplify = FALSE, sharpen = FALSE)
    expect_identical(fit8$classes$c1$search$params$global_params$nb_rules, case$rules, info = case$rows)
  }
  # three classes: one system unless asked
  expect_false(inherits(quick_fit(), "vantrel_ovr"))
  three <- vantrel(Species ~ ., iris, params = quick_params(), seed = 1, progress = FALSE,
                   restarts = 1, one_vs_rest = TRUE)
  expect_named(three$classes, levels(iris$Species))
  expect_false(inherits(ovr_fit(d, seed = 5, nb_rules = 4)$classes$sw, "vantrel_ovr"))
  expect_false(inherits(vantrel(q ~ ., d, params = quick_params(), seed = 5, progress = FALSE,
                                restarts = 1, one_vs_rest = FALSE), "vantrel_ovr"))
})

test_that("one_vs_rest is checked", {
  d <- quadrants()
  cases <- list(
    list(TRUE, Species ~ ., droplevels(iris[51:150, ]), "needs a classification of three or more classes; this response has two"),
    list(TRUE, Sepal.Length ~ ., iris, "this response is numeric"),
    list("yes", q ~ ., d, "one_vs_rest must be NULL, TRUE or FALSE"),
    list(NA, q ~ ., d, "one_vs_rest must be NULL, TRUE or FALSE"))
  for (case in cases)
    expect_error(vantrel(case[[2]], case[[3]], params = quick_params(), seed = 1, progress = FALSE,
                         one_vs_rest = case[[1]]), case[[4]], fixed = TRUE)
})

test_that("the same seed gives the same model of one search per class", {
  d <- quadrants()
  a <- strip_run(ovr_fit(d))
  b <- strip_run(ovr_fit(d))
  a$classes <- lapply(a$classes, strip_run)
  b$classes <- lapply(b$classes, strip_run)
  expect_identical(a, b)
  expect_false(identical(coef(ovr_fit(d, seed = 6))$text, coef(a)$text))
})

test_that("classes and probabilities come from the class outputs as for one output per class", {
  d <- quadrants()
  fit <- ovr_fit(d)
  out <- predict(fit, d)
  expect_identical(colnames(out), levels(d$q))
  class_out <- vapply(fit$classes, function(m) predict(m, d), numeric(nrow(d)))
  expect_equal(unname(out), unname(class_out))
  prob <- predict(fit, d, type = "prob")
  clamped <- pmin(pmax(out, 0), 1)
  some <- rowSums(clamped) > 0
  expect_equal(prob[some, ], clamped[some, ] / rowSums(clamped[some, ]))
  expect_equal(unname(rowSums(prob)), rep(1, nrow(d)))
  cls <- predict(fit, d, type = "class")
  expect_identical(levels(cls), levels(d$q))
  expect_identical(as.character(cls), levels(d$q)[max.col(out, ties.method = "first")])
  expect_identical(predict(fit, type = "class"), cls)
  expect_equal(unname(fitted(fit)), unname(out))
  expect_identical(fit$training$confusion, table(observed = d$q, predicted = cls))
  # a row without the inputs any rule uses has no prediction
  blind <- d[1:2, ]
  blind[1, c("a", "b", "noise")] <- NA
  expect_true(is.na(predict(fit, blind, type = "class")[1]))
  expect_false(is.na(predict(fit, blind, type = "class")[2]))
})

test_that("print, summary, coef and the conditions show every class's rules", {
  d <- quadrants()
  fit <- ovr_fit(d)
  txt <- capture.output(print(fit))
  expect_match(txt[2], "^One model per class, each against the rest; the largest output gives the class$")
  expect_true(any(grepl("seed 5", txt)))
  for (cl in levels(d$q)) {
    expect_true(any(startsWith(txt, paste0("Rules for ", cl, " ("))))
    expect_true(any(txt == paste0("  ELSE \"q\" IS NOT ", cl)))
  }
  co <- coef(fit)
  expect_identical(names(co)[1:3], c("class", "rule", "text"))
  expect_identical(co$rule, seq_len(nrow(co)))
  expect_identical(co$text, unlist(lapply(fit$classes, function(m) coef(m)$text), use.names = FALSE))
  expect_identical(co$class, rep(levels(d$q), vapply(fit$classes, function(m) nrow(coef(m)), integer(1))))
  conds <- vantrel_conditions(fit)
  expect_identical(sort(unique(conds$rule[conds$part == "IF"])), co$rule)
  expect_identical(conds$class[match(co$rule, conds$rule)], co$class)
  s <- summary(fit)
  expect_identical(s$nb_rules, nrow(co))
  expect_identical(s$nb_conditions, sum(co$conditions))
  expect_equal(s$fitness, mean(s$class_fitness))
  expect_equal(s$metrics$value[s$metrics$metric == "accuracy"],
               mean(predict(fit, d, type = "class") == d$q))
  st <- capture.output(print(s))
  expect_match(st[1], "generations per class, seed 5$")
  expect_true(all(paste0("Rules for ", levels(d$q), ":") %in% st))
})

test_that("explanations, evaluation and cross-validation combine the class models", {
  d <- quadrants()
  fit <- ovr_fit(d)
  ex <- vantrel_explain(fit, d[1:6, ])
  expect_equal(unname(ex$output), unname(predict(fit, d[1:6, ])))
  expect_identical(ex$class, predict(fit, d[1:6, ], type = "class"))
  expect_identical(ex$rules, coef(fit)$text)
  expect_identical(dim(ex$levels), c(6L, nrow(coef(fit))))
  expect_length(ex$defaults, nlevels(d$q))
  expect_true(any(grepl("^  [0-9.]+ +ELSE \"q\" IS NOT", capture.output(print(ex)))))
  ev <- vantrel_eval(fit, d)
  expect_equal(ev$accuracy, mean(predict(fit, d, type = "class") == d$q))
  expect_named(ev$class_fitness, levels(d$q))
  expect_equal(ev$fitness, mean(ev$class_fitness))

  cv <- vantrel_cv(q ~ ., d, folds = 2, seed = 3, restarts = 1, params = quick_params())
  expect_s3_class(cv$model, "vantrel_ovr")
  expect_true(all(vapply(cv$models, inherits, logical(1), "vantrel_ovr")))
  expect_identical(colnames(cv$seeds), levels(d$q))
  expect_true(all(is.na(cv$folds$seed)))
  expect_identical(cv$folds$rules, vapply(cv$models, function(m) nrow(coef(m)), integer(1)))
  held <- cv$fold_of_row == 1
  expect_equal(cv$folds$accuracy[1], mean(predict(cv$models[[1]], d[held, ], type = "class") == d$q[held]))
  expect_match(capture.output(print(cv$models[[1]]))[3], "a seed per class")
  expect_match(capture.output(print(cv))[1],
               "^2-fold cross-validation, one model per class, 1 search per class per fold, seed 3$")
  single <- vantrel_cv(q ~ ., d, folds = 2, seed = 3, restarts = 1, params = quick_params(),
                       one_vs_rest = FALSE)
  expect_false(inherits(single$model, "vantrel_ovr"))
})

test_that("a model file takes one class model at a time; plots draw a class's model", {
  d <- quadrants()
  fit <- ovr_fit(d)
  file <- tempfile(fileext = ".txt")
  on.exit(unlink(file))
  expect_error(vantrel_write(fit, file), "write the model of each class", fixed = TRUE)
  expect_false(file.exists(file))
  vantrel_write(fit$classes$ne, file)
  expect_equal(predict(vantrel_read(file), d), predict(fit$classes$ne, d))

  pdf(NULL)
  on.exit(dev.off(), add = TRUE)
  expect_silent(plot(fit, which = c("sets", "rules", "fitness"), class = "ne"))
  expect_silent(plot(fit, which = "fitness"))
  expect_error(plot(fit, class = "north"), "class 'north' is not a class of the model")
  expect_error(plot(quick_fit(), class = "setosa"), "one system for all classes")
})

test_that("ties between the largest outputs go to the class with the most training rows", {
  d <- quadrants()
  fit <- ovr_fit(d)
  expect_identical(fit$response$counts, as.vector(table(d$q)))
  expect_identical(fit$classes$sw$response$counts, as.vector(table(d$q == "sw")))
  fit$response$counts <- c(5L, 30L, 10L, 30L)
  m <- rbind(c(0, 0, 0, 0), c(0.5, 0, 0.5, 0.2), c(0.1, 0.9, 0, 0), c(0.3, 0, 0, 0.3))
  cases <- list(list(counts = c(5L, 30L, 10L, 30L), class = c("nw", "se", "nw", "ne")),
                list(counts = NULL, class = c("sw", "sw", "nw", "sw")))
  for (case in cases) {
    fit$response$counts <- case$counts
    expect_identical(as.character(Rvantrel:::response_class(fit, m)), case$class)
    shares <- if (is.null(case$counts)) rep(0.25, 4) else case$counts / sum(case$counts)
    expect_equal(unname(Rvantrel:::class_probabilities(fit, m)[1, ]), shares)
  }
  # a model of one system for all classes settles its ties the same way
  single <- vantrel(q ~ ., d, params = quick_params(), seed = 5, progress = FALSE, restarts = 1,
                    one_vs_rest = FALSE)
  expect_identical(single$response$counts, as.vector(table(d$q)))
})

test_that("one model per class keeps the reading step only within the whole model's tolerance", {
  # Training accuracy of the whole model for each setting of the class models' step.
  pick <- function(acc, sharpen) {
    class_models <- function(s) if (isFALSE(s)) "plain" else if (identical(s, 0)) "strict" else "asked"
    combine <- function(which) {
      right <- round(100 * acc[[which]])
      list(which = which, training = list(confusion = diag(c(right, 0)) + matrix(c(0, 100 - right, 0, 0), 2)))
    }
    Rvantrel:::one_vs_rest_within(class_models, combine, sharpen)$which
  }
  cases <- list(
    list(acc = c(asked = 0.80, strict = 0.81, plain = 0.81), sharpen = TRUE, kept = "asked"),
    list(acc = c(asked = 0.75, strict = 0.81, plain = 0.81), sharpen = TRUE, kept = "strict"),
    list(acc = c(asked = 0.75, strict = 0.70, plain = 0.81), sharpen = TRUE, kept = "plain"),
    list(acc = c(asked = 0.75, strict = 0.81, plain = 0.81), sharpen = 0.1, kept = "asked"),
    list(acc = c(asked = 0.75, strict = 0.81, plain = 0.81), sharpen = FALSE, kept = "plain"))
  for (case in cases) expect_identical(pick(as.list(case$acc), case$sharpen), case$kept, info = case$kept)
})

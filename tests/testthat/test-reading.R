# The reading of the rules: conditions hold where their values lie in their sets' ranges, the rules
# that apply vote (or give their values), the ELSE rule decides where none applies; and the step
# that makes the model's rules read as it predicts.

sets3 <- function(v) stats::setNames(list(0, 5, 10), paste0(v, ".", 1:3))
yes_no <- list(o.1 = 0, o.2 = 1)

test_that("the reading votes as the rules say: majority, ties, no rule, missing values", {
  system <- list(variables = list(input = list(x = sets3("x"), z = sets3("z")), output = list(y = yes_no)),
                 rules = list(rule(list(x = "x.1"), list(y = "o.2")), rule(list(z = "z.1"), list(y = "o.1")),
                              rule(list(x = "x.3"), list(y = "o.2"))),
                 default_rules = list(y = "o.1"))
  d <- data.frame(x = c(0, 0, 5, 5, 10, NA, 10, NA, 0), z = c(9, 0, 5, 0, 0, 0, 9, NA, 2.5))
  d$y <- factor(c("n", "y", "n", "n", "y", "n", "y", "n", "y"), levels = c("n", "y"))
  fit <- hand_model(system, rbind(d, d), y ~ x + z)
  # x 0 and z 9: one vote for y; x 0 and z 0: a tie, which the threshold of 1/2 gives to y; x 5 and
  # z 5: no rule applies, the ELSE rule says n; a missing x skips the rules on it; with every input
  # missing there is no prediction; z = 2.5 is the end of z.1's range, where it still holds.
  expected <- factor(c("y", "y", "n", "n", "y", "n", "y", NA, "y"), levels = c("n", "y"))
  expect_identical(predict(fit, d, type = "reading"), expected)
  expect_identical(predict(fit, type = "reading"), rep(expected, 2))
  same <- !is.na(expected)
  expect_equal(fit$reading$agreement, mean(predict(fit, d, type = "class")[same] == expected[same]))
  out <- capture.output(print(fit))
  expect_true(any(grepl("a tie goes to y, and rows where no rule applies to n \\(ELSE\\)", out)))

  # A regression: the mean of the values of the rules that apply, the ELSE value where none does.
  values <- list(v.1 = 0, v.2 = 0.5, v.3 = 1)
  reg <- list(variables = list(input = list(x = sets3("x"), z = sets3("z")), output = list(w = values)),
              rules = list(rule(list(x = "x.1"), list(w = "v.3")), rule(list(z = "z.1"), list(w = "v.2"))),
              default_rules = list(w = "v.1"))
  d$w <- c(10, 20, 30, 40, 50, 60, 70, 80, 90)
  fit <- hand_model(reg, rbind(d, d), w ~ x + z)
  span <- function(v) 10 + 80 * v
  expect_equal(predict(fit, d, type = "reading"),
               span(c(1, 0.75, 0, 0.5, 0.5, 0.5, 0, NA, 0.75)))
  r <- Rvantrel:::reading_agreement(fit, Rvantrel:::newdata_inputs(fit, d), d$w)
  ok <- !is.na(d$x) | !is.na(d$z)
  expect_equal(r$rmse[["reading"]], sqrt(mean((predict(fit, d, type = "reading")[ok] - d$w[ok])^2)))
})

test_that("several classes score the share of the votes that name them, the ELSE rule the others", {
  out <- list(o.1 = 0, o.2 = 1)
  system <- list(variables = list(input = list(x = sets3("x")), output = list(a = out, b = out, c = out)),
                 rules = list(rule(list(x = "x.1"), list(a = "o.2")), rule(list(x = "x.1"), list(b = "o.2")),
                              rule(list(x = "x.2"), list(c = "o.2", a = "o.1")), rule(list(x = "x.3"), list(b = "o.1"))),
                 default_rules = list(a = "o.1", b = "o.2", c = "o.1"))
  d <- data.frame(x = c(0, 5, 10, 2.5))
  d$y <- factor(c("a", "c", "b", "b"), levels = c("a", "b", "c"))
  d <- d[rep(1:4, c(5, 3, 1, 1)), ]
  fit <- hand_model(system, d, y ~ x)
  # x 0: a and b each score 1 (one vote each), a tie that the most training rows give to a; x 5: c
  # scores 1, a 0, b its ELSE 1: a tie for c (more rows than b); x 10: b's only vote is against it,
  # c scores 0 as the ELSE says, a its ELSE 0: a three-way tie for a; at x 2.5 both x.1 and x.2 hold:
  # a scores 1/2, b and c 1, a tie for c.
  expect_identical(as.character(predict(fit, data.frame(x = c(0, 5, 10, 2.5)), type = "reading")),
                   c("a", "c", "a", "c"))
  lines <- capture.output(print(fit))
  expect_true("  ELSE \"y\" IS b" %in% lines)
  expect_true("IF \"x\" IS high (2.5 to 7.5) THEN \"y\" IS c AND NOT a" %in% printed_rules(lines))
})

test_that("a fit's rules read as it predicts: the agreement, the step, repeated rules", {
  data(biopsy, package = "MASS")
  b <- stats::na.omit(biopsy[, -1])
  fit <- vantrel(class ~ ., b, seed = 2, progress = FALSE)
  lines <- printed_rules(capture.output(print(fit)))
  # No two printed rules are the same: a rule that repeats another and stays counts twice.
  expect_false(anyDuplicated(lines) > 0)
  expect_identical(fit$reading$agreement, mean(predict(fit, type = "class") == predict(fit, type = "reading")))
  # The step's tie rule: the class with more training rows takes a tie.
  expect_gt(Rvantrel:::model_threshold(fit), 0.5)
  # The search's own system stays as it found it.
  plain <- vantrel(class ~ ., b, seed = 2, progress = FALSE, sharpen = FALSE)
  expect_identical(plain$search$fuzzy_system, fit$search$fuzzy_system)

  ovr <- vantrel(Species ~ ., iris, seed = 1, one_vs_rest = TRUE, progress = FALSE)
  for (cl in names(ovr$classes)) {
    lines <- printed_rules(capture.output(print(ovr$classes[[cl]])))
    expect_false(anyDuplicated(lines) > 0, info = cl)
  }
  expect_true(is.numeric(ovr$reading$agreement))

  for (bad in list("yes", -1, NA, c(0.1, 0.2)))
    expect_error(vantrel(class ~ ., b[1:50, ], sharpen = bad), "sharpen must be TRUE, FALSE or", info = format(bad))
})

test_that("the step keeps what is equivalent and what the tolerance allows, and nothing else", {
  # Two rules of the same conditions and conclusions on different outputs are one rule.
  out <- list(o.1 = 0, o.2 = 1)
  system <- list(variables = list(input = list(x = sets3("x")), output = list(a = out, b = out, c = out)),
                 rules = list(rule(list(x = "x.1"), list(a = "o.2")), rule(list(x = "x.1"), list(b = "o.1")),
                              rule(list(x = "x.3"), list(c = "o.2"))),
                 default_rules = list(a = "o.1", b = "o.2", c = "o.1"))
  merged <- Rvantrel:::merge_same_conditions(system)
  expect_length(merged$rules, 2)
  expect_identical(Rvantrel:::condition_sets(merged$rules[[1]]$consequents), c(a = "o.2", b = "o.1"))
  d <- data.frame(x = seq(0, 10, by = 0.25))
  d$y <- factor(ifelse(d$x < 3, "a", ifelse(d$x > 7, "c", "b")), levels = c("a", "b", "c"))
  xe <- Rvantrel:::newdata_inputs(hand_model(system, d, y ~ x), d)
  expect_identical(predict(hand_model(merged, d, y ~ x), d), predict(hand_model(system, d, y ~ x), d))
  # With no loss allowed the model predicts its training rows as before.
  fit <- hand_model(system, d, y ~ x)
  sharp <- hand_model(system, d, y ~ x, sharpen = 0)
  expect_gte(mean(predict(sharp, type = "class") == d$y), mean(predict(fit, type = "class") == d$y))
  expect_gte(sharp$reading$agreement, fit$reading$agreement)
})

test_that("explanations and cross-validation show the reading", {
  fit <- quick_fit(Species ~ ., iris, seed = 3)
  ex <- vantrel_explain(fit, iris[c(1, 51, 101), ])
  expect_identical(ex$reading, predict(fit, iris[c(1, 51, 101), ], type = "reading"))
  expect_identical(dim(ex$applies), dim(ex$levels))
  expect_true(all(ex$applies[!is.na(ex$levels) & ex$levels < 0.5] %in% FALSE))
  printed <- capture.output(print(ex))
  expect_true(any(grepl("; read: ", printed)))
  expect_true(any(grepl("  applies  rule ", printed)))
  cv <- vantrel_cv(Species ~ ., iris, folds = 3, seed = 1, params = quick_params())
  expect_true(all(cv$folds$agreement >= 0 & cv$folds$agreement <= 1))
  expect_true("agreement" %in% summary(cv)$metrics$metric)
})

test_that("the reading a block of rows at a time gives the values of its steps on the whole table", {
  # The steps on the whole table: whether each rule applies (reading_levels), then the model's
  # inference on those levels.
  whole <- function(system, xe) Rvantrel:::infer_outputs(system, Rvantrel:::reading_levels(system, xe))$value
  set.seed(5)
  holes <- function(d, share) {
    for (v in names(d)[-ncol(d)]) d[[v]][sample(nrow(d), round(share * nrow(d)))] <- NA
    d
  }
  two <- droplevels(iris[iris$Species != "setosa", ])
  fits <- list(
    classes = quick_fit(Species ~ ., holes(iris, 0.1), seed = 1, max_generations = 6),
    two = quick_fit(Species ~ ., holes(two, 0.2), seed = 2, max_generations = 6),
    regression = quick_fit(mpg ~ ., holes(mtcars, 0.1), seed = 3, max_generations = 6),
    per_class = vantrel(Species ~ ., holes(iris, 0.1), params = quick_params(max_generations = 4), seed = 4,
                        progress = FALSE, one_vs_rest = TRUE)
  )
  cases <- list()
  for (name in names(fits)) {
    fit <- fits[[name]]
    data <- if (name == "regression") mtcars else iris
    xe <- Rvantrel:::newdata_inputs(fit, holes(data, 0.3))
    # NaN and infinities; rows 8 to 14, a whole block of 7, missing everywhere.
    xe[1:3, ] <- rep(list(c(NaN, Inf, -Inf)), ncol(xe))
    xe[8:14, ] <- NA
    parts <- if (is.null(fit$classes)) list(fit) else fit$classes
    for (part in parts) {
      system <- Rvantrel:::model_system(part)
      # Values on the edges of the sets' ranges, where two sets' conditions hold.
      edges <- unlist(lapply(names(xe), function(v) {
        p <- unname(unlist(system$variables$input[[v]]))
        if (length(p) > 1) p[-1] / 2 + p[-length(p)] / 2
      }))
      xe[4, ] <- rep(edges[1], ncol(xe))
      xe[5, ] <- rep(edges[length(edges)], ncol(xe))
      # A rule without conditions applies nowhere.
      bare <- system
      bare$rules <- c(bare$rules, list(list(antecedents = list(), consequents = bare$rules[[1]]$consequents)))
      cases[[paste(name, length(cases))]] <- list(system = system, xe = xe)
      cases[[paste(name, "bare", length(cases))]] <- list(system = bare, xe = xe)
    }
  }
  # Every mix of a value in each set, on an edge, and missing, for rules on one and two inputs, and
  # an ELSE set away from 0: a rule whose level is known and which does not apply lets the ELSE
  # rule speak, whichever rules after it meet a missing value.
  grid <- expand.grid(x = c(0, 2.5, 5, 7.5, 10, NA), z = c(0, 2.5, 5, 7.5, 10, NaN))
  cases$grid <- list(xe = grid[rep(seq_len(nrow(grid)), 3), ], system = list(
    variables = list(input = list(x = sets3("x"), z = sets3("z")), output = list(y = yes_no)),
    rules = list(rule(list(z = "z.3"), list(y = "o.1")), rule(list(x = "x.1", z = "z.2"), list(y = "o.1")),
                 rule(list(x = "x.2"), list(y = "o.1"))),
    default_rules = list(y = "o.2")))
  for (name in names(cases)) {
    s <- cases[[name]]$system
    xe <- cases[[name]]$xe
    expected <- whole(s, xe)
    # Blocks of one row, blocks that end inside the table, one block for all of it.
    for (block in c(1L, 7L, 64L, nrow(xe))) {
      expect_identical(Rvantrel:::reading_values(s, xe, block), expected, info = paste(name, block))
    }
    expect_identical(Rvantrel:::reading_values(s, xe[0, ]), expected[0, , drop = FALSE], info = name)
  }
})

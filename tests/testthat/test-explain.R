# Explanations of predictions.

with_holes <- function(d, cols, seed) {
  set.seed(seed)
  for (j in cols) d[sample(nrow(d), nrow(d) %/% 4), j] <- NA
  d[1, cols] <- NA  # a row the model cannot see at all
  d
}

test_that("the outputs of an explanation are the predictions, missing values included", {
  two <- droplevels(iris[51:150, ])
  fits <- list(
    three = list(fit = quick_fit(nb_rules = 6), data = with_holes(iris, 1:4, 1)),
    two = list(fit = quick_fit(Species ~ ., two, nb_rules = 6), data = with_holes(two, 1:4, 2)),
    regression = list(fit = quick_fit(mpg ~ ., mtcars, nb_rules = 6), data = with_holes(mtcars, 2:11, 3)))
  for (case in names(fits)) {
    f <- fits[[case]]
    ex <- vantrel_explain(f$fit, f$data)
    p <- predict(f$fit, f$data)
    expect_identical(is.na(ex$output), is.na(p), info = case)
    expect_lt(max(abs(ex$output - p), na.rm = TRUE), 1e-12)
    expect_identical(dim(ex$levels), c(nrow(f$data), nrow(coef(f$fit))))
    expect_true(all(is.na(ex$output[1])), info = case)
  }
  expect_identical(vantrel_explain(fits$three$fit, iris[1:3, ])$class,
                   predict(fits$three$fit, iris[1:3, ], type = "class"))
})

test_that("an explanation gives the fire levels and the default share of a hand-made model", {
  fit <- hand_model(redundant_system(), crisp_data(), y ~ x + z)
  rows <- data.frame(x = c(5, 10, 4), z = c(2, 0, NA))
  ex <- vantrel_explain(fit, rows)
  # a condition on a missing value is skipped; a rule with no other condition does not fire; rule 4
  # repeats rule 1, which print shows once, counting twice
  expect_equal(unname(ex$levels), rbind(c(0, 0, 0.6), c(0, 0, 0), c(0.2, NA, 0.8)))
  expect_equal(unname(ex$default_share[, 1]), c(0.4, 1, 0.2))
  expect_equal(ex$output, c(0.4, 1, 0.2 / 1.4))
  out <- capture.output(print(ex[1]))
  expect_match(out[1], "^Row 1: y = no \\(output 0.400\\); read: no$")
  expect_match(out[2], "^  0.600  applies  rule 3: IF \"x\" IS .* AND \"z\" .* THEN \"y\" IS no$")
  expect_match(out[3], "^  0.400           ELSE \"y\" IS yes$")
  out <- capture.output(print(ex[2]))
  expect_match(out[2], "no rule fires")
  expect_match(out[3], "^  1.000  applies  ELSE \"y\" IS yes$")
  # strongest first, then by rule number; a rule applies as read where its level is at least 1/2
  out <- capture.output(print(ex[3]))
  expect_identical(sub("^  ([0-9.]+)  (applies|       )  rule ([0-9]):.*", "\\1 \\2 \\3", out[2:3]),
                   c("0.800 applies 3", "0.200         1"))
  expect_match(out[3], "THEN \"y\" IS no \\(counts twice\\)$")
})

test_that("explanations of several classes say in class words what decides where no rule applies", {
  out <- list(o.1 = 0, o.2 = 1)
  sets <- list(p.1 = 1.5, p.2 = 4.3, p.3 = 5.5)
  system <- function(default_versicolor) list(
    variables = list(input = list(Petal.Length = sets), output = list(setosa = out, versicolor = out, virginica = out)),
    rules = list(rule(list(Petal.Length = "p.1"), list(setosa = "o.2", versicolor = "o.1")),
                 rule(list(Petal.Length = "p.3"), list(virginica = "o.2", versicolor = "o.1"))),
    default_rules = list(setosa = "o.1", versicolor = if (default_versicolor) "o.2" else "o.1", virginica = "o.1"))
  rows <- data.frame(Petal.Length = c(1.5, 4.3, 5.2))
  fit <- hand_model(system(TRUE), iris, Species ~ Petal.Length)
  ex <- vantrel_explain(fit, rows)
  # One ELSE line, weighing one minus the strongest rule's level, marked where it applies as read;
  # the shares of each output stay as data.
  expect_equal(ex$else_weight[, 1], unname(1 - apply(ex$levels, 1, max)))
  expect_identical(ex$else_applies[, 1], c(FALSE, TRUE, FALSE))
  expect_identical(dim(ex$default_share), c(3L, 3L))
  printed <- capture.output(print(ex))
  else_lines <- grep("ELSE", printed, value = TRUE)
  expect_identical(else_lines, c("  0.000           ELSE \"Species\" IS versicolor",
                                 "  1.000  applies  ELSE \"Species\" IS versicolor",
                                 paste0("  ", formatC(ex$else_weight[3, 1], digits = 3, format = "f"),
                                        "           ELSE \"Species\" IS versicolor")))
  expect_false(any(grepl("share|tie", printed)))
  # An ELSE rule that names no class: where no class scores, the class with the most training rows.
  fit <- hand_model(system(FALSE), iris[c(1:50, 51:99, 101:149), ], Species ~ Petal.Length)
  printed <- capture.output(print(vantrel_explain(fit, rows[2, , drop = FALSE])))
  expect_identical(printed[-1], c("  no rule fires", "  1.000  applies  ELSE \"Species\" IS no class; the tie gives setosa",
                                  "  no class scores: the tie goes to setosa, the one of them with the most training rows"))
})

test_that("explanations of one model per class give each class model's ELSE rule and the ties", {
  fit <- vantrel(Species ~ ., iris, params = quick_params(), seed = 1, one_vs_rest = TRUE, progress = FALSE)
  set.seed(4)
  rows <- rbind(iris[seq(1, 150, by = 7), 1:4],
                as.data.frame(lapply(iris[1:4], function(v) runif(60, min(v), max(v)))))
  ex <- vantrel_explain(fit, rows)
  expect_identical(ex$rules, coef(fit)$text)
  expect_equal(ex$else_weight, unname(ex$default_share))
  ties <- 0
  for (i in seq_len(nrow(rows))) {
    printed <- capture.output(print(ex[i]))
    for (cl in names(fit$classes)) {
      mine <- coef(fit)$class == cl
      applies <- !any(ex$applies[i, mine] %in% TRUE)
      line <- grep(paste0("ELSE \"Species\" IS NOT ", cl, "$"), printed, value = TRUE)
      expect_identical(length(line) == 1 && grepl("  applies  ", line, fixed = TRUE), applies, info = paste(i, cl))
    }
    top <- ex$scores[i, ] == max(ex$scores[i, ])
    tie <- grep("the tie goes to", printed, value = TRUE)
    expect_identical(length(tie), as.integer(sum(top) > 1), info = i)
    if (sum(top) > 1) {
      ties <- ties + 1
      expect_match(tie, paste0(": the tie goes to ", ex$reading[i], ", the first of them with the most training rows$"))
    }
  }
  expect_gt(ties, 0)
})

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
    expect_identical(dim(ex$levels), c(nrow(f$data), length(f$fit$fuzzy_system$rules)))
    expect_true(all(is.na(ex$output[1])), info = case)
  }
  expect_identical(vantrel_explain(fits$three$fit, iris[1:3, ])$class,
                   predict(fits$three$fit, iris[1:3, ], type = "class"))
})

test_that("an explanation gives the fire levels and the default share of a hand-made model", {
  fit <- hand_model(redundant_system(), crisp_data(), y ~ x + z)
  rows <- data.frame(x = c(5, 10, 4), z = c(2, 0, NA))
  ex <- vantrel_explain(fit, rows)
  # a condition on a missing value is skipped; a rule with no other condition does not fire
  expect_equal(unname(ex$levels), rbind(c(0, 0, 0.6, 0), c(0, 0, 0, 0), c(0.2, NA, 0.8, 0.2)))
  expect_equal(unname(ex$default_share[, 1]), c(0.4, 1, 0.2))
  expect_equal(ex$output, c(0.4, 1, 0.2 / 1.4))
  out <- capture.output(print(ex[1]))
  expect_match(out[1], "^Row 1: y = no \\(output 0.400\\); read: no$")
  expect_match(out[2], "^  0.600  applies  rule 3: IF \"x\" IS .* AND \"z\" .* THEN \"y\" IS no$")
  expect_match(out[3], "^  0.400           ELSE \"y\" IS yes$")
  out <- capture.output(print(ex[2]))
  expect_match(out[2], "no rule fires")
  # strongest first, then by rule number; a rule applies as read where its level is at least 1/2
  out <- capture.output(print(ex[3]))
  expect_identical(sub("^  ([0-9.]+)  (applies|       )  rule ([0-9]):.*", "\\1 \\2 \\3", out[2:4]),
                   c("0.800 applies 3", "0.200         1", "0.200         4"))
})

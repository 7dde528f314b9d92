# Labels from where sets sit within the training data.

uniform_q <- 0:100  # quantiles of data spread evenly over 0..100: a value's share is value / 100

test_that("numbers keep about three significant digits without trailing zeros", {
  cases <- list(c(25.33, "25.3"), c(0.012345, "0.0123"), c(1234.6, "1235"), c(5, "5"),
                c(4.4, "4.4"), c(-0.0001, "-0.0001"), c(0, "0"), c(99.96, "100"), c(-2.0004, "-2"))
  for (case in cases)
    expect_identical(Rvantrel:::format_place(as.numeric(case[1])), case[2], info = case[1])
})

test_that("the share below a value is read from the quantiles, ties taking their middle", {
  expect_equal(Rvantrel:::place_share(25, uniform_q), 0.25)
  expect_equal(Rvantrel:::place_share(25.5, uniform_q), 0.255)
  expect_identical(Rvantrel:::place_share(-3, uniform_q), 0)
  expect_identical(Rvantrel:::place_share(130, uniform_q), 1)
  tied <- c(rep(1, 51), seq(1.2, 11, length.out = 50))  # half the data at 1
  expect_equal(Rvantrel:::place_share(1, tied), 0.25)
  expect_gt(Rvantrel:::place_share(1.1, tied), 0.5)
})

test_that("labels name the kind, the level and the place of each set", {
  lab <- Rvantrel:::set_labels(c(a = 10, b = 50, c = 51, d = 90), uniform_q)
  expect_identical(lab$kind, c("left", "middle", "middle", "right"))
  # b and c are 1% of the data apart: one set for a reader
  expect_identical(lab$group, c(1L, 2L, 2L, 3L))
  le <- Rvantrel:::le_sign()
  ge <- Rvantrel:::ge_sign()
  expect_identical(lab$label, c(paste0("very low (", le, " 10)"), "medium (about 50.5)",
                                "medium (about 50.5)", paste0("very high (", ge, " 90)")))
  # a left shoulder is named by the middle of the data it covers fully
  expect_identical(Rvantrel:::set_labels(c(a = 50, b = 70, c = 95), uniform_q)$word,
                   c("low", "high", "very high"))
})

test_that("labels follow the positions, not the order or the names of the sets", {
  fwd <- Rvantrel:::set_labels(c(x.1 = 10, x.2 = 45, x.3 = 90), uniform_q)
  rev <- Rvantrel:::set_labels(c(x.1 = 90, x.2 = 45, x.3 = 10), uniform_q)
  expect_identical(rev$label, rev(fwd$label))
  expect_identical(rev$word, c("very high", "medium", "very low"))
})

test_that("sets that cover every training value read as any value", {
  expect_identical(unique(Rvantrel:::set_labels(c(a = 40, b = 40.5, c = 41), uniform_q)$label), "any value")
  top_tied <- c(0:89, rep(90, 11))  # the largest value, 90, held by the top 11% of the data
  lab <- Rvantrel:::set_labels(c(a = 90, b = 95), top_tied)
  expect_identical(lab$label[1], "any value")
  expect_identical(lab$kind, c("whole", "right"))
  # below the smallest value a left shoulder is still one: it holds no row fully
  bottom <- Rvantrel:::set_labels(c(a = -1, b = 0, c = 50, d = 90), uniform_q)
  expect_identical(bottom$kind, c("left", "left", "middle", "right"))
})

test_that("on tied data, sets that share a percentile but not a value keep labels of their own", {
  # scores from 1 to 10, two thirds of them 1: every place between 2 and 3 holds about the same share
  scores <- c(rep(1, 290), rep(2, 25), rep(3, 33), rep(4:10, each = 20))
  q <- unname(stats::quantile(scores, seq(0, 1, by = 0.01), type = 7))
  lab <- Rvantrel:::set_labels(c(s.1 = 2.38, s.2 = 2.69, s.3 = 2.73, s.4 = 2.84), q)
  expect_false(any(lab$kind == "whole"))
  expect_identical(lab$kind, c("left", "right", "right", "right"))
  expect_match(lab$label[4], "(≥|>=) 2.75\\)$")
})

test_that("output sets of a regression are named by their place in the response's units", {
  lab <- Rvantrel:::set_labels(c(y.1 = 0, y.2 = 0, y.3 = 0.8), seq(0, 1, by = 0.01), output = TRUE,
                               show = function(v) 10 + 20 * v)
  expect_identical(lab$label, c("very low (about 10)", "very low (about 10)", "very high (about 26)"))
})

test_that("a model prints its rules with the labels of the training data", {
  d <- data.frame(x = c(1:30, rep(100, 10)))
  d$y <- 2 * d$x + rep(c(0, 1), 20)
  fit <- vantrel(y ~ x, d, params = quick_params(nb_rules = 3), seed = 2, progress = FALSE)
  expect_identical(fit$search$params$output_vars_params$nb_bits_pos, 6L)
  expect_equal(fit$quantiles$input$x, unname(quantile(d$x, seq(0, 1, 0.01))))
  expect_equal(fit$quantiles$output$y, unname(quantile((d$y - min(d$y)) / diff(range(d$y)), seq(0, 1, 0.01))))
  out <- capture.output(print(fit))
  expect_true(all(grepl("^  IF \"x\" IS .* THEN \"y\" SHOULD BE (very low|low|medium|high|very high) \\(about [-0-9.]+\\)$",
                        grep("^  IF", out, value = TRUE))))
  # Missing values are left out of the quantiles (the library's table marks them with a number).
  d$x[c(3, 35)] <- NA
  with_na <- vantrel(y ~ x, d, params = quick_params(nb_rules = 3), seed = 2, progress = FALSE)
  expect_identical(with_na$quantiles$input$x, unname(quantile(d$x, seq(0, 1, 0.01), na.rm = TRUE)))
  kept <- vantrel(y ~ x, d, params = quick_params(nb_rules = 3, out_nb_bits_pos = 2), seed = 2, progress = FALSE)
  expect_identical(kept$search$params$output_vars_params$nb_bits_pos, 2L)
})

test_that("a set without a position gets no label, and the others keep theirs", {
  lab <- Rvantrel:::set_labels(c(a = 10, b = NA, c = 90), uniform_q)
  expect_identical(lab$word, c("very low", "unset", "very high"))
  expect_identical(Rvantrel:::set_labels(c(a = NA_real_), uniform_q)$label, "unset")
})

test_that("on learnt models the words never fall as the positions rise", {
  ranks <- c("very low", "low", "medium", "high", "very high")
  for (fit in list(quick_fit(), quick_fit(mpg ~ ., mtcars, nb_rules = 4))) {
    sys <- fit$fuzzy_system$variables
    for (side in c("input", if (fit$response$type == "numeric") "output")) {
      for (v in names(sys[[side]])) {
        lab <- Rvantrel:::model_set_labels(fit, side, v)
        lab <- lab[order(lab$position), ]
        words <- match(lab$word[lab$word %in% ranks], ranks)
        expect_false(is.unsorted(words), info = paste(side, v))
      }
    }
  }
})

test_that("a classifier's conclusions name classes, for two and for three classes", {
  two <- hand_model(redundant_system(), crisp_data(), y ~ x + z)
  lines <- capture.output(print(two))
  expect_identical(sub(".* THEN ", "", grep("^  IF ", lines, value = TRUE)),
                   c("\"y\" IS no", "\"y\" IS yes", "\"y\" IS no", "\"y\" IS no"))
  expect_true("  ELSE \"y\" IS yes" %in% lines)
  # the labels of x come from its data: a third of the rows at each of 0, 5 and 10
  expect_match(lines[grep("^  IF ", lines)[3]], "^  IF \"x\" IS medium \\(about 5\\) AND \"z\" IS ")

  out <- list(o.1 = 0, o.2 = 0.5, o.3 = 1)
  three <- list(
    variables = list(input = list(Petal.Length = list(p.1 = 1.5, p.2 = 4.3, p.3 = 5.5),
                                  Petal.Width = list(w.1 = 0.2, w.2 = 1.3, w.3 = 2)),
                     output = list(setosa = out, versicolor = out, virginica = out)),
    rules = list(rule(list(Petal.Length = "p.1"), list(setosa = "o.3")),
                 rule(list(Petal.Length = "p.2"), list(virginica = "o.3", versicolor = "o.3")),
                 rule(list(Petal.Length = "p.3"), list(setosa = "o.1")),
                 rule(list(Petal.Width = "w.1"), list(versicolor = "o.1", setosa = "o.1"))),
    default_rules = list(setosa = "o.1", versicolor = "o.3", virginica = "o.1"))
  fit <- hand_model(three, iris, Species ~ Petal.Length + Petal.Width)
  lines <- capture.output(print(fit))
  expect_identical(sub(".* THEN ", "", grep("^  IF ", lines, value = TRUE)),
                   c("\"Species\" IS setosa", "\"Species\" IS versicolor OR virginica",
                     "\"Species\" IS NOT setosa", "\"Species\" IS NEITHER setosa NOR versicolor"))
  expect_true("  ELSE \"Species\" IS versicolor" %in% lines)
})

# A condition prints where it holds: the interval where its set's membership is at least one half.

uniform_q <- 0:100  # quantiles of data spread evenly over 0..100: a value's share is value / 100

# The membership of x in set k of a variable with these positions, as the library computes it: a
# system whose one rule says "yes" with set k and whose default says "no" predicts exactly it.
library_membership <- function(positions, k, x) {
  sets <- stats::setNames(as.list(positions), paste0("x.", seq_along(positions)))
  system <- list(variables = list(input = list(x = sets), output = list(y = list(y.1 = 0, y.2 = 1))),
                 rules = list(rule1 = list(antecedents = list(x = paste0("x.", k)), consequents = list(y = "y.2"))),
                 default_rules = list(y = "y.1"))
  Rvantrel:::rcpp_vantrel_predict(data.frame(x = x), system, FALSE)$y
}

test_that("numbers keep three significant digits, or more where a variable needs them", {
  cases <- list(list(25.33, 3, "25.3"), list(0.012345, 3, "0.0123"), list(1234.6, 3, "1235"), list(5, 3, "5"),
                list(-0.0001, 3, "-0.0001"), list(0, 3, "0"), list(99.96, 3, "100"), list(-2.0004, 3, "-2"),
                list(1.7976931348623157e308, 3, "1.8e+308"), list(1.511345, 5, "1.5113"), list(2e-5, 3, "2e-05"))
  for (case in cases)
    expect_identical(Rvantrel:::format_number(case[[1]], case[[2]]), case[[3]], info = case[[3]])
})

test_that("every printed interval is exactly where its set's membership is at least one half", {
  # Positions on a binary grid keep the arithmetic exact, so that the ends can be checked as they
  # are; ties and near ties (1/1024 apart) included.
  set.seed(25)
  le <- Rvantrel:::le_sign()
  ge <- Rvantrel:::ge_sign()
  for (case in 1:60) {
    n <- sample(2:7, 1)
    steps <- sample(c(0, 0, 1 / 1024, 1 / 8, 1, 3.5, 40), n - 1, replace = TRUE)
    positions <- cumsum(c(sample(-40:40, 1) / 4, steps))
    lab <- Rvantrel:::set_labels(stats::setNames(positions, paste0("x.", seq_len(n))), uniform_q)
    for (k in seq_len(n)) {
      lo <- lab$lower[k]
      up <- lab$upper[k]
      delta <- 1 / 2^20
      inside <- c(if (is.finite(lo)) c(lo, lo + delta), if (is.finite(up)) c(up, up - delta),
                  if (!is.finite(lo)) up - 1e6, if (!is.finite(up)) lo + 1e6)
      inside <- inside[inside >= lo & inside <= up]
      outside <- c(if (is.finite(lo)) lo - delta, if (is.finite(up)) up + delta)
      info <- paste(c(positions, "set", k), collapse = " ")
      expect_true(all(library_membership(positions, k, inside) >= 0.5), info = info)
      if (length(outside) > 0) expect_true(all(library_membership(positions, k, outside) < 0.5), info = info)
      # The text gives the same ends.
      text <- sub("^.*\\((.*)\\)$", "\\1", lab$label[k])
      shown <- as.numeric(strsplit(sub(paste0("^(", le, "|", ge, "|=) "), "", text), " to ")[[1]])
      expect_equal(shown, unique(c(lo, up)[is.finite(c(lo, up))]), tolerance = 1e-2, info = info)
    }
    distinct <- !duplicated(data.frame(lab$lower, lab$upper))
    expect_false(anyDuplicated(lab$label[distinct]) > 0, info = paste(positions, collapse = " "))
  }
})

test_that("a double compares exactly with the number a text writes", {
  cases <- list(list(0.1, "0.1", 1), list(0.3, "0.3", -1), list(1.5, "1.5", 0), list(1.5, "1.50", 0),
                list(-2, "-2.5", 1), list(-2.5, "-2", -1), list(0, "0", 0), list(-1, "0", -1), list(0, "-0.001", 1),
                list(1e300, "1e+300", 1), list(2e-5, "2e-05", 1), list(0.125, "1.25e-01", 0),
                list(1234.5, "1235", -1), list(0.0001234, "0.0001", 1), list(99.96, "100", -1))
  for (case in cases)
    expect_identical(Rvantrel:::compare_decimal(case[[1]], case[[2]]), case[[3]], info = paste(case[1:2]))
})

test_that("printed ends read every training quantile on the side of the end it lies, with no more digits", {
  # Ends anywhere (not on a grid), and quantiles right at an end rounded to a few digits, at the
  # end itself, or one double away from it.
  set.seed(26)
  le <- Rvantrel:::le_sign()
  ge <- Rvantrel:::ge_sign()
  ends_of <- function(label) {
    text <- sub("^.*\\((.*)\\)$", "\\1", label)
    list(lower = if (!startsWith(text, le)) sub(" to .*$", "", sub(paste0("^(", ge, "|=) "), "", text)),
         upper = if (!startsWith(text, ge)) sub("^.* to ", "", sub(paste0("^(", le, "|=) "), "", text)))
  }
  for (case in 1:40) {
    n <- sample(2:6, 1)
    positions <- sort(runif(n, -50, 50) * 10^sample(-3:3, 1))
    if (n > 2 && case %% 3 == 0) positions[3] <- positions[2] * (1 + 1e-6)
    iv <- Rvantrel:::set_intervals(positions)
    ends <- unique(iv$upper[is.finite(iv$upper)])
    near <- unlist(lapply(ends, function(e) c(as.numeric(vapply(3:5, Rvantrel:::format_number, "", x = e)),
                                              if (case %% 2 == 0) e, e * (1 + 2^-52))))
    q <- sort(c(stats::quantile(c(positions, near), seq(0, 1, length.out = 60), names = FALSE), near))
    lab <- Rvantrel:::set_labels(stats::setNames(positions, paste0("x.", seq_len(n))), q)
    for (k in seq_len(n)) {
      ends_k <- ends_of(lab$label[k])
      holds <- function(v) (is.null(ends_k$lower) || Rvantrel:::compare_decimal(v, ends_k$lower) >= 0) &&
        (is.null(ends_k$upper) || Rvantrel:::compare_decimal(v, ends_k$upper) <= 0)
      # A quantile right at an end that no digits write exactly holds for both sets, as it does.
      at_end <- q == iv$lower[k] | q == iv$upper[k]
      info <- paste(c(format(positions, digits = 17), "set", k, lab$label[k]), collapse = " ")
      expect_identical(vapply(q[!at_end], holds, logical(1)), q[!at_end] >= iv$lower[k] & q[!at_end] <= iv$upper[k],
                       info = info)
    }
    distinct <- !duplicated(data.frame(lab$lower, lab$upper))
    expect_false(anyDuplicated(lab$label[distinct]) > 0, info = paste(positions, collapse = " "))
  }
  # The digits it takes and no more: 0.538 rows are below the end 0.538006615, 1.43 above 1.4292353,
  # an end of a short binary fraction on a quantile prints exactly, one of no short form stays short.
  between <- c(0.39452941, 0.68148382)
  spread <- seq(-10, 10, length.out = 101)
  cases <- list(list(between, spread, "0.538"), list(between, c(spread, 0.538), "0.53801"),
                list(between, c(spread, 0.538, 0.53801), "0.538007"),
                list(between, c(spread, sum(between / 2)), "0.538"),
                list(1.4292353 + c(-0.3, 0.3), c(spread, 1.43), "1.429"),
                list(c(0, 0.2501220703125), c(spread, 0.12506103515625), "0.12506103515625"),
                list(c(0, 0.2501220703125), spread, "0.125"))
  for (case in cases) {
    lab <- Rvantrel:::set_labels(c(a = case[[1]][1], b = case[[1]][2]), case[[2]])
    expect_identical(sub("^.*(\u2264|<=) ", "", sub("\\)$", "", lab$label[1])), case[[3]], info = case[[3]])
    expect_identical(sub("^.*(\u2265|>=) ", "", sub("\\)$", "", lab$label[2])), case[[3]], info = case[[3]])
  }
})

test_that("words stay only where no other set of the variable shares them, and follow the sets' order", {
  lab <- Rvantrel:::set_labels(c(a = 10, b = 50, c = 51, d = 90), uniform_q)
  le <- Rvantrel:::le_sign()
  ge <- Rvantrel:::ge_sign()
  expect_identical(lab$label, c(paste0("very low (", le, " 30)"), "medium (30 to 50.5)", "high (50.5 to 70.5)",
                                paste0("very high (", ge, " 70.5)")))
  # b and c both sit in the middle of the data: neither keeps the word
  expect_identical(Rvantrel:::set_labels(c(a = 10, b = 40, c = 42, d = 44, e = 90), uniform_q)$word,
                   c("very low", "low", "", "", "very high"))
  # a set that holds over all the training data is at no level of it
  expect_identical(Rvantrel:::set_labels(c(a = 150, b = 200), uniform_q)$word, c("", "very high"))
  expect_identical(Rvantrel:::set_labels(c(a = 10, b = 50, c = 90), uniform_q)$word, c("very low", "medium", "very high"))
  # data crowded at the bottom (nine tenths at 0): the first set's interval is wide in shares, yet
  # open below it is the variable's bottom, and no middle word fits it
  crowded <- c(rep(0, 90), seq(1, 10, length.out = 11))
  expect_identical(Rvantrel:::set_labels(c(a = 0.5, b = 9), crowded)$word, c("", "very high"))
  # one set holds everywhere
  expect_identical(Rvantrel:::set_labels(c(a = 40), uniform_q)$label, "any value")
  # the sets of a variable whose values lie close together get the digits that tell them apart
  ri <- Rvantrel:::set_labels(c(r.1 = 1.5112, r.2 = 1.5118, r.3 = 1.5131, r.4 = 1.5134), seq(1.511, 1.534, length.out = 101))
  expect_identical(ri$label[2:3], c("1.5115 to 1.5124", "1.5124 to 1.5132"))
})

test_that("columns of factors, logicals and 0/1 numbers read by their levels, picking the right rows", {
  set.seed(3)
  n <- 120
  d <- data.frame(colour = factor(sample(c("red", "green", "blue"), n, TRUE)),
                  size = factor(sample(c("small", "large"), n, TRUE)),
                  gear = ordered(sample(3:5, n, TRUE)), flag = sample(c(TRUE, FALSE), n, TRUE),
                  dummy = sample(c(0, 1), n, TRUE), x = runif(n))
  d$y <- factor(ifelse(d$colour == "green" | (d$gear == "5" & d$flag) | d$dummy * d$x > 0.8, "a", "b"))
  fit <- vantrel(y ~ ., d, params = quick_params(max_generations = 15, nb_rules = 6), seed = 2, progress = FALSE)
  xe <- Rvantrel:::newdata_inputs(fit, d)
  sys <- Rvantrel:::model_system(fit)
  holds <- Rvantrel:::reading_levels(sys, xe)
  tabs <- Rvantrel:::label_tables(fit)
  # What each printed level text means for the data's own column.
  rows_of <- function(variable, label) {
    col <- d[[variable]]
    if (label == "any value") return(rep(TRUE, n))
    if (label == "no value") return(rep(FALSE, n))
    if (startsWith(label, "NOT ")) return(as.character(col) != substring(label, 5))
    levels <- strsplit(sub(", ", " or ", label), " or ", fixed = TRUE)[[1]]
    as.character(col) %in% levels
  }
  checked <- 0
  for (r in seq_along(sys$rules)) {
    sets <- Rvantrel:::condition_sets(sys$rules[[r]]$antecedents)
    for (v in names(sets)) {
      tab <- tabs$input[[v]]
      k <- match(sets[[v]], tab$set)
      if (tab$name[k] == "x") next
      one <- sys
      one$rules <- list(rule1 = list(antecedents = sys$rules[[r]]$antecedents[v], consequents = sys$rules[[r]]$consequents))
      picked <- unname(Rvantrel:::reading_levels(one, xe)[, 1] == 1)
      expect_identical(picked, rows_of(tab$name[k], tab$label[k]), info = paste(v, tab$label[k]))
      checked <- checked + 1
    }
  }
  expect_gt(checked, 0)
  # Every kind of column, whatever set its conditions name.
  meaning <- function(column) Rvantrel:::column_meaning(fit, column)
  cases <- list(list("colour=green", 0.6, Inf, "green"), list("colour=green", -Inf, 0.4, "NOT green"),
                list("size=small", 0.5, Inf, "small"), list("size=small", -Inf, 0.5, "large"),
                list("size=small", -Inf, Inf, "any value"),
                list("gear", 1.5, Inf, "4 or 5"), list("gear", 2.2, 2.8, "no value"), list("gear", -Inf, 1.2, "3"),
                list("flag", 0.2, Inf, "TRUE"), list("dummy", -Inf, 0.3, "0"), list("dummy", 0.3, 0.7, "no value"))
  for (case in cases)
    expect_identical(Rvantrel:::values_label(meaning(case[[1]]), case[[2]], case[[3]]), case[[4]], info = case[[4]])
  expect_identical(meaning("x")$kind, "numeric")
})

test_that("conclusions name classes, or the values of a regression", {
  two <- hand_model(redundant_system(), crisp_data(), y ~ x + z, sharpen = FALSE)
  lines <- capture.output(print(two))
  expect_identical(sub(".* THEN ", "", printed_rules(lines)),
                   c("\"y\" IS no (counts twice)", "\"y\" IS yes", "\"y\" IS no"))
  expect_identical(grep("^  [0-9]  IF ", lines, value = TRUE), paste0("  ", 1:3, "  ", printed_rules(lines)))
  expect_true("  ELSE \"y\" IS yes" %in% lines)
  expect_true(paste0("IF \"x\" IS medium (2.5 to 7.5) AND \"z\" ", Rvantrel:::le_sign(), " 2.5 THEN \"y\" IS no") %in%
              printed_rules(lines))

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
  fit <- hand_model(three, iris, Species ~ Petal.Length + Petal.Width, sharpen = FALSE)
  lines <- capture.output(print(fit))
  expect_identical(sub(".* THEN ", "", printed_rules(lines)),
                   c("\"Species\" IS setosa", "\"Species\" IS versicolor OR virginica",
                     "\"Species\" IS NOT setosa", "\"Species\" IS NOT setosa AND NOT versicolor"))
  expect_true("  ELSE \"Species\" IS versicolor" %in% lines)
  expect_false(any(grepl("NEITHER|NOR", lines)))

  reg <- quick_fit(mpg ~ wt + hp, mtcars, nb_rules = 3, seed = 2)
  values <- unscale <- Rvantrel:::unscale_response(reg, unlist(Rvantrel:::model_system(reg)$variables$output$mpg))
  shown <- as.numeric(sub("^.*SHOULD BE ", "", grep("SHOULD BE", capture.output(print(reg)), value = TRUE)))
  expect_true(all(vapply(shown, function(s) any(abs(s - values) <= 0.05 * abs(values)), logical(1))))
})

test_that("a model keeps the quantiles of its training data, missing values left out", {
  d <- data.frame(x = c(1:30, rep(100, 10)))
  d$y <- 2 * d$x + rep(c(0, 1), 20)
  fit <- vantrel(y ~ x, d, params = quick_params(nb_rules = 3), seed = 2, progress = FALSE)
  expect_identical(fit$search$params$output_vars_params$nb_bits_pos, 6L)
  expect_equal(fit$quantiles$input$x, unname(quantile(d$x, seq(0, 1, 0.01))))
  expect_equal(fit$quantiles$output$y, unname(quantile((d$y - min(d$y)) / diff(range(d$y)), seq(0, 1, 0.01))))
  d$x[c(3, 35)] <- NA
  with_na <- vantrel(y ~ x, d, params = quick_params(nb_rules = 3), seed = 2, progress = FALSE)
  expect_identical(with_na$quantiles$input$x, unname(quantile(d$x, seq(0, 1, 0.01), na.rm = TRUE)))
  kept <- vantrel(y ~ x, d, params = quick_params(nb_rules = 3, out_nb_bits_pos = 2), seed = 2, progress = FALSE)
  expect_identical(kept$search$params$output_vars_params$nb_bits_pos, 2L)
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

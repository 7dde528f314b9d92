# Plots of the sets, the rule grid and the fitness, drawn into PNG files.

draw_png <- function(size, expr) {
  tf <- tempfile(fileext = ".png")
  on.exit(unlink(tf))
  grDevices::png(tf, width = size, height = size)
  old <- graphics::par(no.readonly = TRUE)
  tryCatch(force(expr), finally = {
    after <- graphics::par(no.readonly = TRUE)
    grDevices::dev.off()
  })
  expect_identical(after[c("mfrow", "mar", "oma")], old[c("mfrow", "mar", "oma")])
  file.size(tf)
}

test_that("every plot of a classifier and of a regression draws at two sizes", {
  cls <- quick_fit()
  reg <- quick_fit(mpg ~ ., mtcars, nb_rules = 4)
  for (size in c(480, 900)) {
    for (fit in list(cls, reg)) {
      for (which in list("sets", "rules", "fitness", c("sets", "fitness"))) {
        expect_gt(draw_png(size, expect_silent(plot(fit, which = which))), 1000)
      }
    }
  }
  expect_error(plot(cls, which = "cells"), "which must be one or more of")
  # the caller's graphical parameters replace the defaults of the fitness plot
  expect_gt(draw_png(480, expect_silent(plot(cls, main = "t", xlab = "x", col = "grey"))), 1000)
})

test_that("labels of close sets take separate rows and stay inside the plot", {
  placed <- Rvantrel:::label_rows(x = c(0, 0.5, 5, 9.9), widths = c(2, 2, 2, 2), lo = 0, hi = 10)
  expect_identical(placed$row, c(1L, 2L, 1L, 1L))
  expect_equal(placed$x, c(1, 1, 5, 9))
  left <- placed$x - 1
  right <- placed$x + 1
  same_row <- outer(placed$row, placed$row, "==") & upper.tri(diag(4))
  overlap <- outer(left, right, "<") & outer(right, left, ">")
  expect_false(any(same_row & overlap))
})

test_that("a model without a system has only its fitness to plot", {
  fit <- quick_fit()
  fit$search <- list()
  fit$fuzzy_system <- NULL
  expect_gt(draw_png(480, expect_silent(plot(fit, which = "fitness"))), 0)
  expect_message(plot(fit, which = "rules"), "nothing to plot")
})

test_that("the rule grid shows print's texts with print's numbers, however small the device", {
  # Rule 4 repeats rule 1: one row, which counts twice; a factor's column reads by its level.
  coded <- transform(crisp_data(), g = factor(rep(c("low", "mid", "top"), each = 10)))
  sys <- redundant_system()
  g3 <- function(v) stats::setNames(list(0, 0.5, 1), paste0(v, ".", 1:3))
  sys$variables$input <- list(x = sys$variables$input$x, "g=low" = g3("g=low"), "g=mid" = g3("g=mid"),
                              "g=top" = g3("g=top"))
  sys$rules <- list(rule(list(x = "x.3", "g=top" = "g=top.3"), list(y = "y.3")), rule(list("g=top" = "g=top.1"), list(y = "y.1")))
  models <- list(hand = hand_model(redundant_system(), crisp_data(), y ~ x + z), coded = hand_model(sys, coded, y ~ x + g),
                 iris = quick_fit(Species ~ ., iris, seed = 2, nb_rules = 9))
  for (name in names(models)) {
    m <- models[[name]]
    printed <- printed_rules(capture.output(print(m)))
    co <- coef(m)
    tabs <- Rvantrel:::label_tables(m)
    for (size in c(480, 900)) {
      tf <- tempfile(fileext = ".png")
      grDevices::png(tf, width = size, height = size)
      drawn <- Rvantrel:::plot_rule_grid(m)
      grDevices::dev.off()
      unlink(tf)
      expect_identical(vapply(drawn, `[[`, "", "number"), c(as.character(co$rule), "ELSE"), info = name)
      for (r in seq_along(co$rule)) {
        rule <- Rvantrel:::model_system(m)$rules[[Rvantrel:::shown_rules(m)$index[r]]]
        sets <- Rvantrel:::condition_sets(rule$antecedents)
        expect_setequal(names(drawn[[r]]$conditions), names(sets))
        for (v in names(sets)) {
          cell <- drawn[[r]]$conditions[[v]]
          text <- paste(cell$lines, collapse = " ")
          # print's condition after the variable's name, or its interval alone
          whole <- Rvantrel:::condition_text(tabs, sets[v])
          expect_true(grepl(text, whole, fixed = TRUE) && endsWith(sub("\\)$", "", whole), sub("\\)$", "", text)),
                      info = paste(name, size, whole, text))
          expect_gte(cell$cex, 0.5)
        }
        concl <- paste(drawn[[r]]$conclusion$lines, collapse = " ")
        expect_true(endsWith(printed[r], concl) || grepl("inside a broader rule", printed[r]), info = concl)
      }
    }
  }
  # One model per class: the pages number the rules through the classes, as print does.
  ovr <- vantrel(Species ~ ., iris, params = quick_params(nb_rules = 6), seed = 2, one_vs_rest = TRUE, progress = FALSE)
  co <- coef(ovr)
  tf <- tempfile(fileext = ".png")
  grDevices::png(tf, width = 480, height = 480)
  first <- Rvantrel:::class_first_numbers(ovr)
  pages <- lapply(names(ovr$classes), function(cl) Rvantrel:::plot_rule_grid(ovr$classes[[cl]], cl, first[[cl]]))
  expect_silent(plot(ovr, which = "rules"))
  grDevices::dev.off()
  unlink(tf)
  numbers <- unlist(lapply(pages, function(p) vapply(p, `[[`, "", "number")))
  expect_identical(numbers[numbers != "ELSE"], as.character(co$rule))
})

test_that("the sets of a factor's column are drawn by level, and every plot draws at both sizes", {
  coded <- transform(mtcars, gear = factor(gear), am = factor(am, labels = c("auto", "manual")))
  fit <- quick_fit(mpg ~ ., coded, seed = 1, nb_rules = 6)
  for (size in c(480, 900)) {
    expect_gt(draw_png(size, expect_silent(plot(fit, which = "sets"))), 1000)
    expect_gt(draw_png(size, expect_silent(plot(fit, which = "rules"))), 1000)
  }
})

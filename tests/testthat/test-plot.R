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

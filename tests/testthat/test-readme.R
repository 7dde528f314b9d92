# The model printed in the README is the one its example learns.

test_that("the README shows the rules its example prints", {
  readme <- testthat::test_path("..", "..", "README.md")
  skip_if_not(file.exists(readme), "README.md is not beside the tests")
  skip_if_not_installed("MASS")
  text <- readLines(readme, encoding = "UTF-8")
  start <- grep("^Rules \\(", text)[1]
  shown <- text[start:(grep("^  ELSE ", text)[1])]
  biopsy <- stats::na.omit(MASS::biopsy[, -1])
  names(biopsy)[1:9] <- c("thickness", "cell_size", "cell_shape", "adhesion", "epithelial",
                          "nuclei", "chromatin", "nucleoli", "mitoses")
  train <- seq_len(nrow(biopsy)) %% 3 != 0
  fit <- vantrel(class ~ ., biopsy[train, ], seed = 1, nb_rules = 4, progress = FALSE)
  out <- capture.output(print(fit))
  expect_identical(out[grep("^Rules \\(", out):length(out)], enc2native(shown))
})

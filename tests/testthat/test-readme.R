# The README's R examples run, and print what the README shows (tools/readme.R; `make readme`
# rewrites the outputs after a change).

test_that("the R examples of the README print what the README shows", {
  readme <- file.path("..", "..", "README.md")
  tool <- file.path("..", "..", "tools", "readme.R")
  skip_if_not(file.exists(readme) && file.exists(tool), "not run from the source tree")
  skip_if_not_installed("MASS")
  skip_if_not_installed("caret")
  env <- new.env()
  sys.source(tool, envir = env)
  diffs <- suppressMessages(env$readme_differences(normalizePath(readme)))
  expect_identical(diffs, character(0))
  # The rules quoted at the top of the README are rules of the example's printed model (whose
  # lines carry their numbers).
  text <- readLines(readme, encoding = "UTF-8")
  first <- which(startsWith(text, "```"))[1:2]
  quoted <- text[(first[1] + 1):(first[2] - 1)]
  printed <- sub("^ +[0-9]+  ", "  ", text[-(first[1]:first[2])])
  expect_true(all(paste0("  ", quoted) %in% printed), info = paste(quoted, collapse = "\n"))
})

test_that("the README check masks run times and catches any other change", {
  tool <- file.path("..", "..", "tools", "readme.R")
  skip_if_not(file.exists(tool), "not run from the source tree")
  env <- new.env()
  sys.source(tool, envir = env)
  md <- tempfile(fileext = ".md")
  on.exit(unlink(md))
  write_md <- function(shown) {
    writeLines(c("# t", "", "```r", "x <- 2", "cat('took', x + 0.5, 's\\n')", "x * 21", "```", "",
                 "```text", shown, "```", "", "```sh", "echo no", "```", "", "```text", "not R", "```"), md)
  }
  write_md(c("took 9.75 s", "[1] 42"))
  expect_identical(env$readme_differences(md), character(0))
  write_md(c("took 2.5 s", "[1] 41"))
  expect_match(env$readme_differences(md), "output at line 9 of .* differs; the run prints:\ntook 2.5 s\n\\[1\\] 42")
  env$update_readme(md)
  lines <- readLines(md)
  expect_identical(lines[10:11], c("took 2.5 s", "[1] 42"))
  expect_identical(lines[19], "not R")
  expect_identical(env$readme_differences(md), character(0))
})

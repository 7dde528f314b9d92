# Runs the R examples of README.md and compares, or rewrites, the outputs the README shows.
#
#   Rscript tools/readme.R [README.md]            check: report every output that differs
#   Rscript tools/readme.R --update [README.md]   rewrite the outputs from a fresh run
#
# Every ```r block runs, in order, in one session started in a temporary folder. A ```text block
# that follows an ```r block (with only blank lines between them) is the output of that block: what
# the console prints for its top-level expressions. Before comparing, figures that vary from run to
# run are masked in both texts by readme_mask(): a number followed by " s" (a run time, as in
# "1.45 s") becomes "<t> s". The test suite (tests/testthat/test-readme.R) runs the check.

readme_blocks <- function(lines) {
  fences <- grep("^```", lines)
  if (length(fences) %% 2 != 0) stop("README has an unclosed code block")
  open <- fences[c(TRUE, FALSE)]
  close <- fences[c(FALSE, TRUE)]
  lang <- sub("^```", "", lines[open])
  blocks <- lapply(seq_along(open), function(i) {
    list(lang = lang[i], start = open[i], end = close[i],
         body = if (close[i] > open[i] + 1) lines[(open[i] + 1):(close[i] - 1)] else character(0))
  })
  # The output of an R block is the text block right after it.
  for (i in seq_along(blocks)) {
    b <- blocks[[i]]
    blocks[[i]]$output_of <- NA_integer_
    if (b$lang == "text" && i > 1 && blocks[[i - 1]]$lang == "r") {
      between <- if (b$start > blocks[[i - 1]]$end + 1) lines[(blocks[[i - 1]]$end + 1):(b$start - 1)] else character(0)
      if (all(!nzchar(trimws(between)))) blocks[[i]]$output_of <- i - 1L
    }
  }
  blocks
}

# What the console prints for the top-level expressions of `code`, evaluated in `env`.
run_block <- function(code, env) {
  exprs <- parse(text = code, keep.source = FALSE)
  out <- character(0)
  for (e in exprs) {
    out <- c(out, utils::capture.output({
      res <- withVisible(eval(e, env))
      if (res$visible) print(res$value)
    }))
  }
  out
}

readme_mask <- function(x) gsub("[0-9]+(\\.[0-9]+)? s\\b", "<t> s", x, perl = TRUE)

# Runs every R block of the README; returns the blocks with their actual outputs.
run_readme <- function(path) {
  lines <- readLines(path, warn = FALSE)
  blocks <- readme_blocks(lines)
  env <- new.env(parent = globalenv())
  dir <- tempfile("readme-")
  dir.create(dir)
  old_wd <- setwd(dir)
  on.exit({
    setwd(old_wd)
    unlink(dir, recursive = TRUE)
  })
  for (i in seq_along(blocks)) {
    if (blocks[[i]]$lang != "r") next
    blocks[[i]]$actual <- tryCatch(run_block(blocks[[i]]$body, env), error = function(e)
      stop("README block at line ", blocks[[i]]$start, " fails: ", conditionMessage(e), call. = FALSE))
  }
  list(lines = lines, blocks = blocks)
}

# The outputs that differ after masking, one message each.
readme_differences <- function(path) {
  run <- run_readme(path)
  msgs <- character(0)
  for (b in run$blocks) {
    if (is.na(b$output_of)) next
    actual <- run$blocks[[b$output_of]]$actual
    if (!identical(readme_mask(b$body), readme_mask(actual)))
      msgs <- c(msgs, paste0("output at line ", b$start, " of ", basename(path), " differs; the run prints:\n",
                             paste(actual, collapse = "\n")))
  }
  msgs
}

update_readme <- function(path) {
  run <- run_readme(path)
  lines <- run$lines
  # From the end, so that the line numbers of earlier blocks stay valid.
  for (b in rev(run$blocks)) {
    if (is.na(b$output_of)) next
    actual <- run$blocks[[b$output_of]]$actual
    lines <- c(lines[seq_len(b$start)], actual, lines[b$end:length(lines)])
  }
  writeLines(lines, path)
}

if (sys.nframe() == 0L) {
  args <- commandArgs(trailingOnly = TRUE)
  update <- "--update" %in% args
  path <- normalizePath(c(setdiff(args, "--update"), "README.md")[1])
  if (update) {
    update_readme(path)
    cat("README outputs rewritten from a fresh run\n")
  } else {
    diffs <- readme_differences(path)
    if (length(diffs) > 0) {
      cat(diffs, sep = "\n\n")
      quit(status = 1)
    }
    cat("README outputs match\n")
  }
}

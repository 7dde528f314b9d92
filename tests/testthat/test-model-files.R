# Model files from elsewhere: R's reader and the command-line tool give the same verdict, in the
# same words, on the same bytes (fixtures/model_files, written by tools/model-file-cases.R); nothing a
# file names is run or looked up; a file that reads is a model that prints and predicts.

cases_dir <- function() test_path("fixtures", "model_files")

read_cases <- function() {
  utils::read.delim(file.path(cases_dir(), "cases.tsv"), quote = "", stringsAsFactors = FALSE,
                    encoding = "UTF-8", na.strings = character(0))
}

# The tool's reader, built by `make cpp-test` (VANTREL_MODEL_FILE_DUMP names it otherwise).
dump_path <- function() {
  candidates <- c(Sys.getenv("VANTREL_MODEL_FILE_DUMP"),
                  file.path(test_path(), "..", "..", "_build", "cpp", "tests", "cli", "vantrel_model_file_dump"))
  found <- candidates[nzchar(candidates) & file.exists(candidates)]
  if (length(found) == 0) "" else normalizePath(found[1])
}

# What a user does with a model: none of it may fail on a model that was read.
use_model <- function(model) {
  row <- as.data.frame(lapply(model$predictors$columns, function(v) model$input_ranges[1, v]),
                       col.names = model$predictors$columns, check.names = FALSE)
  if (!is.null(model$terms)) row <- NULL
  utils::capture.output(print(model), print(summary(model)), coef(model))
  if (!is.null(row)) predict(model, row)
  # A model of the tool exports too (one of R's formula may compute inputs that no export reads).
  if (is.null(model$terms)) vantrel_export(model, format = "sql")
  invisible(TRUE)
}

test_that("each model file of the table is read, or refused in the words of the table", {
  cases <- read_cases()
  expect_gt(nrow(cases), 50)
  for (i in seq_len(nrow(cases))) {
    path <- file.path(cases_dir(), cases$file[i])
    got <- tryCatch({
      use_model(suppressWarnings(vantrel_read(path)))
      "ok"
    }, error = function(e) conditionMessage(e))
    expected <- if (cases$r[i] == "ok") "ok" else paste0("model file '", path, "': ", cases$r[i])
    expect_identical(got, expected, info = cases$file[i])
  }
})

test_that("nothing that a model file names is run or looked up", {
  base <- paste(readLines(test_path("fixtures", "r_design_model.txt")), collapse = "\n")
  dir <- tempfile("hostile_")
  dir.create(dir)
  old <- setwd(dir)
  on.exit({
    setwd(old)
    unlink(dir, recursive = TRUE)
  })
  writeLines("keep me", "victim.txt")
  write_variant <- function(from, to) {
    stopifnot(grepl(from, base, fixed = TRUE))
    writeLines(sub(from, to, base, fixed = TRUE), "model.txt")
    "model.txt"
  }
  # Contrasts naming a function that predict() would call with the levels: refused at read time.
  for (fun in c("file.create", "file.remove")) {
    write_variant("\"g\":\"contr.treatment\"", paste0("\"g\":\"", fun, "\""))
    text <- sub("\"3\":\"w\"", "\"3\":\"w\",\"4\":\"victim.txt\",\"5\":\"pwned.txt\"",
                paste(readLines("model.txt"), collapse = "\n"), fixed = TRUE)
    writeLines(text, "model.txt")
    expect_error(vantrel_read("model.txt"), "\"R\" > \"design\" > \"contrasts\": not contrast matrices", info = fun)
  }
  # The formula and the variables predict() evaluates on new data.
  write_variant("\"formula\":\"~a + a:g\"", "\"formula\":\"~a + a:g + system(\\\"touch pwned.txt\\\")\"")
  expect_error(vantrel_read("model.txt"), "it calls 'system'")
  write_variant("\"formula\":\"~a + a:g\"", "\"formula\":\"~a + a:g + get(\\\"system\\\")(\\\"touch pwned.txt\\\")\"")
  expect_error(vantrel_read("model.txt"), "it computes the function it calls")
  # Calls that update() would run, or whose na.action model.frame() would call on the data (here
  # with the name of a file): refused at read time, with the key and the reason.
  calls <- list(
    c("system('touch pwned.txt'); vantrel(y ~ a, d)", "it cannot be read as R code"),
    c("vantrel(y ~ a, data = system(\\\"touch pwned.txt\\\"))", "it calls 'system'"),
    c("vantrel(y ~ a, data = data.frame(y = 1, a = \\\"victim.txt\\\"), na.action = file.remove)",
      "its na.action is 'file.remove', where only na.omit, na.exclude, na.fail or na.pass are read"),
    c("vantrel(y ~ a, data.frame(y = 1, a = \\\"victim.txt\\\"), NULL, file.remove)", "its na.action is 'file.remove'"),
    c("vantrel(y ~ a, data.frame(y = 1, a = \\\"victim.txt\\\"), na = base::file.remove)",
      "its na.action is 'base::file.remove'"),
    c("vantrel(data.frame(y = 1, a = \\\"victim.txt\\\"), y ~ a, n = file.remove)", "its na.action is 'file.remove'"),
    c("vantrel(x = y ~ a, data = d, na.action = \\\"file.remove\\\")", "its na.action is '\"file.remove\"'"),
    c("head(Rvantrel::vantrel(y ~ a, d, na.action = file.create))", "its na.action is 'file.create'"),
    c("vantrel(y ~ a, d, na.action = na.omit, na.action = file.remove)", "its arguments are not those of vantrel()")
  )
  original <- "\"call\":\"vantrel(formula = y ~ a + a:g, data = d, seed = 1, progress = FALSE, nb_rules = 3, max_generations = 5)\""
  for (call in calls)
    expect_error(vantrel_read(write_variant(original, paste0("\"call\":\"", call[1], "\""))),
                 paste0("\"R\" > \"call\": ", call[2]), fixed = TRUE, info = call[1])
  # R's own na.action read back, bare or from stats.
  for (na in c("na.omit", "stats::na.exclude"))
    expect_identical(vantrel_read(write_variant("data = d", paste0("data = d, na.action = ", na)))$call$na.action,
                     str2lang(na))
  # Classes and kinds of vector that would choose the code R runs on a value.
  expect_error(vantrel_read(write_variant("\"class\":\"data.frame\"", "\"class\":\"pwned\"")),
               "not a class that a model holds")
  expect_error(vantrel_read(write_variant("\"g\":{\n          \".vector\":\"character\"",
                                          "\"g\":{\n          \".vector\":\"closure\"")),
               "not a kind of vector that a model holds")
  expect_error(vantrel_read(write_variant("\"dimnames\":{", "\"srcref\":\"x\",\"dimnames\":{")),
               "not an attribute that a model holds")
  # The file as written reads and predicts.
  model <- vantrel_read(write_variant("\"format\":2", "\"format\":2"))
  expect_length(predict(model, data.frame(a = 0.5, g = factor("v", levels = c("u", "v", "w")))), 1)
  expect_identical(sort(list.files()), c("model.txt", "victim.txt"))
  expect_identical(readLines("victim.txt"), "keep me")
})

test_that("a device is read as its bytes, within the limit, without R's warning", {
  skip_if_not(file.exists("/dev/zero"))
  expect_no_warning(expect_error(vantrel_read("/dev/zero"),
                                 "model file '/dev/zero': the file holds more than 67108864 bytes", fixed = TRUE))
})

# Small damages of a file, of the kinds that reach a file shared by hand: bits flipped, an end cut
# off, bytes dropped or inserted, a token replaced.
mutate_bytes <- function(raw) {
  n <- length(raw)
  at <- sample.int(n, 1)
  tokens <- c("{", "}", "\"", ",", ":", "nan", "-inf", "1e999", "\\", "\t", "\"x\":1,", "-", ".", "e",
              "NA", "\"NA.\"", "0", "99", "true", "\xff", "\"\"")
  switch(sample.int(5, 1),
         { raw[at] <- xor(raw[at], as.raw(bitwShiftL(1L, sample.int(8, 1) - 1L))); raw },
         raw[seq_len(at)],
         raw[-(at:min(n, at + sample.int(20, 1)))],
         append(raw, charToRaw(sample(tokens, 1)), after = at),
         {
           rest <- raw[at:n]
           rest[rest == as.raw(0L)] <- as.raw(1L)
           m <- regexpr("-?[0-9]+(\\.[0-9]+)?(e[+-]?[0-9]+)?", rawToChar(rest), useBytes = TRUE)
           if (m < 0) return(raw)
           start <- at + m - 1L
           c(raw[seq_len(start - 1L)], charToRaw(sample(tokens, 1)),
             raw[(start + attr(m, "match.length")):n])
         })
}

test_that("R and the tool give the same verdict, in the same words, and read the same values", {
  dump <- dump_path()
  skip_if(!nzchar(dump), "the tool's reader is not built (make cpp-test)")
  file <- tempfile(fileext = ".txt")
  on.exit(unlink(file))
  set.seed(24)
  bases <- c("tool_model.txt", "r_model.txt", "r_regression_model.txt", "r_design_model.txt")
  for (base in bases) {
    original <- readBin(test_path("fixtures", base), "raw", 1e7)
    for (k in 1:40) {
      raw <- original
      for (j in seq_len(sample.int(3, 1))) if (length(raw) > 1) raw <- mutate_bytes(raw)
      writeBin(raw, file)
      tool <- system2(dump, file, stdout = TRUE)
      r <- tryCatch(Rvantrel:::model_file_tree(raw), error = function(e) e)
      info <- paste(base, k)
      if (startsWith(tool[1], "refused: ")) {
        expect_s3_class(r, "error")
        if (inherits(r, "error"))
          expect_identical(paste0("model file '", file, "': ", conditionMessage(r)),
                           sub("^refused: ", "", paste(tool, collapse = "\n")), info = info)
      } else {
        expect_false(inherits(r, "error"), info = paste(info, if (inherits(r, "error")) conditionMessage(r)))
        if (!inherits(r, "error")) expect_identical(Rvantrel:::nl_parse(paste(tool, collapse = "\n")), r, info = info)
        # What R reads beyond the tool: refused with a message, or a model that works.
        model <- tryCatch(suppressWarnings(vantrel_read(file)), error = function(e) NULL)
        if (!is.null(model)) expect_true(use_model(model), info = info)
      }
    }
  }
})

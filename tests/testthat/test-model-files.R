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
  columns <- model$predictors$columns
  row <- as.data.frame(as.list(model$input_ranges[1, columns]), col.names = columns, check.names = FALSE)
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
  original <- paste0("\"call\":\"vantrel(formula = y ~ a + a:g, data = d, seed = 1, progress = FALSE, nb_rules = 3, ",
                     "max_generations = 5)\"")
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

# Both readers on the same bytes (the tool's when it is built): the same refusal in the same words,
# or the same tree, where what R reads beyond the tool is refused with a message or is a model that
# works (`use`: printed, summarised, predicted). The verdict: "ok" or the refusal, without the
# file's name.
both_readers <- function(raw, file, dump, info, use = TRUE) {
  writeBin(raw, file)
  r <- tryCatch(Rvantrel:::model_file_tree(raw), error = function(e) e)
  if (nzchar(dump)) {
    tool <- system2(dump, file, stdout = TRUE)
    if (startsWith(tool[1], "refused: ")) {
      expect_s3_class(r, "error")
      if (inherits(r, "error"))
        expect_identical(paste0("model file '", file, "': ", conditionMessage(r)),
                         sub("^refused: ", "", paste(tool, collapse = "\n")), info = info)
    } else {
      expect_false(inherits(r, "error"), info = paste(info, if (inherits(r, "error")) conditionMessage(r)))
      if (!inherits(r, "error")) expect_identical(Rvantrel:::nl_parse(paste(tool, collapse = "\n")), r, info = info)
    }
  }
  if (inherits(r, "error")) return(conditionMessage(r))
  model <- tryCatch(suppressWarnings(vantrel_read(file)), error = function(e) NULL)
  if (!is.null(model) && use) expect_true(use_model(model), info = info)
  "ok"
}

tool_params <- function() {
  Rvantrel:::nl_parse(readBin(test_path("fixtures", "tool_model.txt"), "raw", 1e7))$params
}

# A model of the tool's kind on one line: inputs v1, v2, ... of `sets` sets each, `rules` rules of
# one condition, one output, and a `note` that the readers pass over.
generated_model <- function(inputs = 3, sets = 3, rules = 3, note = NULL, params = tool_params()) {
  v <- paste0("v", seq_len(inputs))
  positions <- paste0("\"", rep(v, each = sets), ".", seq_len(sets), "\":", seq_len(sets), ".0")
  group <- paste0("\"", v, "\":{", vapply(split(positions, rep(seq_len(inputs), each = sets)), paste, "",
                                        collapse = ","), "}", collapse = ",")
  on <- (seq_len(rules) - 1) %% inputs + 1
  rule_text <- paste0("\"rule", seq_len(rules), "\":{\"antecedents\":{\"", v[on], "\":\"", v[on], ".",
                      (seq_len(rules) - 1) %/% inputs %% sets + 1, "\"},\"consequents\":{\"y\":\"y.",
                      seq_len(rules) %% 2 + 1, "\"}}", collapse = ",")
  params_text <- gsub("\n *", "", sub("^\\{\n(.*)\n\\}\n$", "\\1", Rvantrel:::nl_format(list(params = params))))
  paste0("{\"fuzzy_system\":{\"variables\":{\"input\":{", group, "},\"output\":{\"y\":{\"y.1\":0.0,\"y.2\":1.0}}},",
         "\"rules\":{", rule_text, "},\"default_rules\":{\"y\":\"y.1\"}},", params_text,
         if (!is.null(note)) paste0(",\"note\":\"", note, "\""), "}\n")
}

test_that("each limit of a model file is read up to it and refused past it, by both readers", {
  limits <- Rvantrel:::model_file_limits()
  dump <- dump_path()
  file <- tempfile(fileext = ".txt")
  on.exit(unlink(file))
  small <- generated_model()
  padded <- function(extra) paste0(small, strrep(" ", limits[["max_bytes"]] - nchar(small, "bytes") + extra))
  long <- function(extra) generated_model(note = strrep("n", limits[["max_string_bytes"]] + extra))
  input <- "\"fuzzy_system\" > \"variables\" > \"input\""
  cases <- list(
    list("bytes", padded(0), "ok"),
    list("bytes + 1", padded(1), "the file holds more than 67108864 bytes"),
    list("rules", generated_model(rules = limits[["max_rules"]]), "ok"),
    list("rules + 1", generated_model(rules = limits[["max_rules"]] + 1),
         "\"fuzzy_system\" > \"rules\": more than 10000 rules"),
    list("sets", generated_model(inputs = 1, sets = limits[["max_sets"]]), "ok"),
    list("sets + 1", generated_model(inputs = 1, sets = limits[["max_sets"]] + 1),
         paste0(input, " > \"v1\": more than 1000 sets")),
    list("variables", generated_model(inputs = limits[["max_variables"]], sets = 2), "ok"),
    list("variables + 1", generated_model(inputs = limits[["max_variables"]] + 1, sets = 2),
         paste0(input, ": more than 100000 variables")),
    list("string", long(0), "ok"),
    list("string + 1", long(1), paste0("line 1, column ", regexpr("\"note\":\"", long(1), fixed = TRUE) + 7L,
                                       ": a string longer than 65536 bytes")))
  # The verdicts and the values: what a model of 100,000 inputs or 10,000 rules costs is for the
  # benchmark (inst/benchmarks/model_files.R).
  for (case in cases)
    expect_identical(both_readers(charToRaw(case[[2]]), file, dump, case[[1]], use = FALSE), case[[3]],
                     info = case[[1]])
})

# Random small models, valid as made, in the forms the grammar allows for the same content:
# conditions as strings or as lists, positions as integers or reals, quantiles or none, laid out
# or on one line, with CRLF line ends or a byte-order mark.
random_model <- function(params) {
  n_in <- sample(1:4, 1)
  n_out <- sample(1:2, 1)
  n_sets <- sample(2:4, 1)
  ins <- sample(c("a", "b b", "\u00e9t\u00e9", "x.1", "Q"), n_in)
  outs <- paste0("out", seq_len(n_out))
  sets_of <- function(v, k, whole) {
    p <- sort(if (whole) sample(-5:20, k, replace = TRUE) else round(stats::runif(k, -3, 12), sample(0:6, 1)))
    stats::setNames(as.list(p), paste0(v, ".", seq_len(k)))
  }
  variables <- list(input = lapply(stats::setNames(nm = ins), sets_of, n_sets, stats::runif(1) < 0.3),
                    output = lapply(stats::setNames(nm = outs), sets_of, 2, FALSE))
  condition <- function(side, v) {
    set <- sample(names(variables[[side]][[v]]), 1)
    if (stats::runif(1) < 0.5) set else stats::setNames(list(variables[[side]][[v]][[set]]), set)
  }
  rules <- lapply(seq_len(sample(0:5, 1)), function(r) {
    on <- sample(ins, sample(n_in, 1))
    list(antecedents = lapply(stats::setNames(nm = on), function(v) condition("input", v)),
         consequents = lapply(stats::setNames(nm = sample(outs, sample(n_out, 1))),
                              function(v) condition("output", v)))
  })
  names(rules) <- if (length(rules) > 0) paste0("rule", seq_along(rules))
  if (length(rules) == 0) rules <- structure(list(), names = character(0))
  defaults <- lapply(stats::setNames(nm = outs), function(v) sample(names(variables$output[[v]]), 1))
  system <- list(variables = variables, rules = rules, default_rules = defaults)
  params$fitness_params$output_vars_defuzz_thresholds <- as.list(round(stats::runif(n_out), 2))
  tree <- list(fit = list(fitness = stats::runif(1), generations = sample(0:50, 1)), fuzzy_system = system,
               params = params)
  if (stats::runif(1) < 0.5)
    tree$quantiles <- list(input = lapply(stats::setNames(nm = sample(ins, sample(n_in, 1))), function(v)
      stats::setNames(as.list(sort(stats::rnorm(101))), seq_len(101))))
  text <- Rvantrel:::nl_format(tree)
  switch(sample.int(4, 1), text, gsub("\n *", "", text), gsub("\n", "\r\n", text, fixed = TRUE),
         paste0("\xef\xbb\xbf", text))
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
      both_readers(raw, file, dump, paste(base, k))
    }
  }
  # Generated models: each read by both as it is, then damaged.
  params <- tool_params()
  for (g in 1:25) {
    original <- charToRaw(random_model(params))
    expect_identical(both_readers(original, file, dump, paste("generated", g)), "ok", info = paste("generated", g))
    for (k in 1:6) {
      raw <- original
      for (j in seq_len(sample.int(3, 1))) if (length(raw) > 1) raw <- mutate_bytes(raw)
      both_readers(raw, file, dump, paste("generated", g, k))
    }
  }
})

# Models outside R: fuzzylite evaluates the FCL and FLL files, SQLite runs the query, and both must
# give what predict() gives. The engines are Debian packages that `make deps` installs; without them
# these tests stop with an error rather than skip, saying what to install.

need_fuzzylite <- function() {
  if (!nzchar(Sys.which("fuzzylite")))
    stop("the fuzzylite command is missing: install Debian's fuzzylite (make deps)", call. = FALSE)
}

need_sqlite <- function() {
  if (!requireNamespace("RSQLite", quietly = TRUE) || !requireNamespace("DBI", quietly = TRUE))
    stop("RSQLite or DBI is missing: install Debian's r-cran-rsqlite and r-cran-dbi (make deps)", call. = FALSE)
}

export_tool <- function() {
  candidates <- c(Sys.getenv("VANTREL_CLI"),
                  file.path(test_path(), "..", "..", "_build", c("cpp", "tool"), "cli", "vantrel"))
  found <- candidates[nzchar(candidates) & file.exists(candidates)]
  if (length(found) == 0) "" else normalizePath(found[1])
}

# The names of the variables in an engine file, in order.
engine_variables <- function(text, kind) {
  lines <- strsplit(text, "\n", fixed = TRUE)[[1]]
  if (grepl("^//", text)) {
    block <- function(from) {
      at <- which(lines == from)
      end <- which(lines == "END_VAR")
      sub("^  (.*) : REAL;$", "\\1", lines[seq(at + 1, min(end[end > at]) - 1)])
    }
    return(if (kind == "input") block("VAR_INPUT") else block("VAR_OUTPUT"))
  }
  prefix <- if (kind == "input") "InputVariable: " else "OutputVariable: "
  sub(prefix, "", lines[startsWith(lines, prefix)], fixed = TRUE)
}

# fuzzylite's outputs for the rows of `xe` (the library's columns), one column per output.
fuzzylite_outputs <- function(text, format, xe) {
  model <- tempfile(fileext = paste0(".", format))
  data <- tempfile(fileext = ".fld")
  out <- tempfile(fileext = ".fld")
  on.exit(unlink(c(model, data, out)))
  writeLines(text, model, sep = "")
  inputs <- engine_variables(text, "input")
  values <- if (length(inputs) > 0) apply(as.matrix(xe), 1, function(r) paste(sprintf("%.17g", r), collapse = " "))
  writeLines(c(paste(inputs, collapse = " "), values), data)
  msg <- system2("fuzzylite", c("-i", model, "-if", format, "-of", "fld", "-o", out, "-d", data, "-decimals", "15"),
                 stdout = TRUE, stderr = TRUE)
  expect_true(file.exists(out), info = paste(msg, collapse = "\n"))
  res <- utils::read.table(out, header = TRUE, check.names = FALSE, colClasses = "numeric")
  as.matrix(res[, engine_variables(text, "output"), drop = FALSE])
}

sqlite_query <- function(query, data, table = "data") {
  db <- DBI::dbConnect(RSQLite::SQLite(), ":memory:")
  on.exit(DBI::dbDisconnect(db))
  DBI::dbWriteTable(db, table, data)
  DBI::dbGetQuery(db, query)
}

# The library's columns of the rules' inputs, in the order of the engine file.
export_inputs <- function(fit, data) {
  m <- Rvantrel:::export_model(fit)
  Rvantrel:::newdata_inputs(fit, data)[, vapply(m$inputs, `[[`, "", "column"), drop = FALSE]
}

# A third of every predictor missing, and one row without any.
with_missing <- function(data, response) {
  set.seed(3)
  preds <- setdiff(names(data), response)
  for (p in preds) data[[p]][sample(nrow(data), nrow(data) %/% 3)] <- NA
  data[1, preds] <- NA
  data
}

# Sets at equal places: vertical edges on both sides, a set reduced to its point, at data values.
vertical_model <- function() {
  sys <- list(
    variables = list(input = list(x = list(x.1 = 0, x.2 = 0, x.3 = 5), z = list(z.1 = 0, z.2 = 5, z.3 = 5),
                                  w = list(w.1 = 2, w.2 = 2, w.3 = 2)),
                     output = list(y = list(y.1 = 0, y.2 = 0.5, y.3 = 1))),
    rules = list(rule(list(x = "x.1"), list(y = "y.1")), rule(list(x = "x.2"), list(y = "y.3")),
                 rule(list(x = "x.3", z = "z.1"), list(y = "y.2")), rule(list(z = "z.2"), list(y = "y.3")),
                 rule(list(z = "z.3", w = "w.2"), list(y = "y.1")), rule(list(w = "w.1"), list(y = "y.2")),
                 rule(list(w = "w.3"), list(y = "y.3"))),
    default_rules = list(y = "y.2"))
  d <- expand.grid(x = c(-1, 0, 2.5, 5, 7), z = c(-1, 0, 2.5, 5, 7), w = c(1, 2, 3))
  d$y <- factor(ifelse(d$x > 2, "yes", "no"))
  list(fit = hand_model(sys, d, y ~ x + z + w), test = d, response = "y")
}

# Predictor names that no language takes as they are, a factor and a logical, each used by a rule.
names_model <- function() {
  d <- data.frame(`a b` = iris$Sepal.Length, `if` = iris$Petal.Length, TERM = iris$Petal.Width,
                  very = iris$Sepal.Width, select = factor(rep(c("x", "y", "z"), each = 50)),
                  `o"k` = rep(c(TRUE, FALSE), 75), Species = iris$Species, check.names = FALSE)
  idx <- seq_len(150) %% 3 != 0
  fit <- vantrel(d[idx, 1:6], d$Species[idx], params = quick_params(max_generations = 5), seed = 2,
                 progress = FALSE)
  sys <- Rvantrel:::model_system(fit)
  set <- function(v, k) names(c(sys$variables$input, sys$variables$output)[[v]])[k]
  sys$rules <- list(
    rule(stats::setNames(list(set("a b", 1), set("if", 2)), c("a b", "if")), list(setosa = set("setosa", 3))),
    rule(list(TERM = set("TERM", 3), very = set("very", 1)), list(versicolor = set("versicolor", 3))),
    rule(list("select=x" = set("select=x", 2)), list(virginica = set("virginica", 3), setosa = set("setosa", 1))),
    rule(stats::setNames(list(set('o"k', 1), set("select=z", 4)), c('o"k', "select=z")),
         list(virginica = set("virginica", 2))))
  fit$fuzzy_system <- sys
  list(fit = fit, test = d[!idx, ], response = "Species")
}

# Rules on a keyword-named column, an unordered factor, an ordered factor and a logical; names
# holding quotes and a letter outside ASCII; classes that differ only in case, which SQLite does
# not tell apart.
typed_model <- function() {
  d <- data.frame(`if` = iris$Petal.Length, width = iris$Petal.Width,
                  g = factor(rep(c("x", "it's \"y\"", "z"), each = 2, length.out = 150)),
                  o = factor(rep(c("lo", "mid", "hi"), each = 5, length.out = 150), c("lo", "mid", "hi"), ordered = TRUE),
                  lg = rep(c(TRUE, FALSE), 75), Species = iris$Species, check.names = FALSE)
  names(d)[5] <- "o\"k \u00e9"
  levels(d$Species) <- c("A", "a", "b")
  idx <- seq_len(150) %% 3 != 0
  fit <- quick_fit(Species ~ ., d[idx, ], seed = 2, max_generations = 5)
  sys <- Rvantrel:::model_system(fit)
  set <- function(v, k) names(c(sys$variables$input, sys$variables$output)[[v]])[k]
  cond <- function(vars, sets) stats::setNames(Map(set, vars, sets), vars)
  sys$rules <- list(
    rule(cond(c("if", "g=x"), c(1, 2)), list(A = set("A", 3))),
    rule(cond(c("o", "o\"k \u00e9"), c(3, 1)), list(b = set("b", 3))),
    rule(cond("g=it's \"y\"", 2), list(a = set("a", 3), A = set("A", 1))),
    rule(cond(c("width", "o"), c(2, 1)), list(a = set("a", 2))))
  fit$fuzzy_system <- sys
  fit$statistics <- NULL  # of the rules the search found
  list(fit = fit, test = d[!idx, ], response = "Species")
}

export_cases <- function() {
  biopsy <- stats::na.omit(MASS::biopsy[, -1])
  b <- seq_len(nrow(biopsy)) %% 3 != 0
  i <- seq_len(150) %% 3 != 0
  car <- seq_len(32) %% 4 != 0
  glass <- MASS::fgl
  g <- seq_len(nrow(glass)) %% 3 != 0
  glass_fit <- quick_fit(type ~ ., glass[g, ], seed = 1, max_generations = 10)
  # A class model that found no system answers 0 everywhere.
  lacking <- glass_fit
  lacking$classes[[2]]$search <- list()
  lacking$classes[[2]]$fuzzy_system <- NULL
  case_iris <- iris
  levels(case_iris$Species) <- c("A", "a", "b")
  list(
    iris = list(fit = quick_fit(Species ~ ., iris[i, ], seed = 1, max_generations = 20), test = iris[!i, ],
                response = "Species"),
    biopsy = list(fit = quick_fit(class ~ ., biopsy[b, ], seed = 1, max_generations = 20), test = biopsy[!b, ],
                  response = "class"),
    mtcars = list(fit = quick_fit(mpg ~ ., mtcars[car, ], seed = 2, max_generations = 20), test = mtcars[!car, ],
                  response = "mpg"),
    glass = list(fit = glass_fit, test = glass[!g, ], response = "type"),
    glass_lacking_a_class = list(fit = lacking, test = glass[!g, ], response = "type"),
    vertical = vertical_model(),
    names = names_model(),
    typed = typed_model(),
    levels_by_case = list(fit = quick_fit(Species ~ ., case_iris[i, ], seed = 1, max_generations = 20),
                          test = case_iris[!i, ], response = "Species"))
}

test_that("fuzzylite and SQLite compute what predict() computes, to 1e-9", {
  need_fuzzylite()
  need_sqlite()
  skip_if_not_installed("MASS")
  cases <- export_cases()
  expect_true(Rvantrel:::is_one_vs_rest(cases$glass$fit))
  # (model, format, engine): FCL and FLL on complete rows; the query on rows with and without NULL,
  # the standard dialect through SQLite's MIN and MAX.
  table <- expand.grid(model = names(cases), format = c("fcl", "fll", "sql", "standard"),
                       stringsAsFactors = FALSE)
  for (k in seq_len(nrow(table))) {
    case <- cases[[table$model[k]]]
    format <- table$format[k]
    info <- paste(table$model[k], format)
    fit <- case$fit
    if (format %in% c("fcl", "fll")) {
      text <- vantrel_export(fit, NULL, format)
      got <- fuzzylite_outputs(text, format, export_inputs(fit, case$test))
      expect_lt(max(abs(got - as.matrix(predict(fit, case$test)))), 1e-9, label = info)
      next
    }
    query <- if (format == "sql") vantrel_export(fit, NULL, "sql", table = "rows") else
      gsub("GREATEST(", "MAX(", gsub("LEAST(", "MIN(", vantrel_export(fit, NULL, "sql", table = "rows", dialect = "standard"),
                                    fixed = TRUE), fixed = TRUE)
    for (data in list(case$test, with_missing(case$test, case$response))) {
      got <- sqlite_query(query, data, "rows")
      expect_identical(names(got)[seq_along(data)], names(data), info = info)
      expect_identical(nrow(got), nrow(data), info = info)
      expected <- as.matrix(predict(fit, data))
      cols <- Rvantrel:::sql_columns(Rvantrel:::export_model(fit))
      expect_identical(names(got), c(names(data), cols$all), info = info)
      out <- as.matrix(got[cols$outputs])
      if (fit$response$type != "numeric") {
        cls <- predict(fit, data, type = "class")
        expect_identical(got[[cols$class]], as.character(cls), info = info)
        prob <- predict(fit, data, type = "prob")
        expect_identical(is.na(unname(as.matrix(got[cols$probs]))), is.na(unname(prob)), info = info)
        expect_lt(max(abs(unname(as.matrix(got[cols$probs])) - unname(prob)), na.rm = TRUE), 1e-9, label = info)
      }
      expect_identical(is.na(unname(out)), is.na(unname(expected)), info = info)
      expect_lt(max(abs(out - expected), na.rm = TRUE), 1e-9, label = info)
    }
  }
})

test_that("names the languages do not allow are mapped, and the header says how", {
  fit <- names_model()$fit
  fcl <- vantrel_export(fit, NULL, "fcl")
  fll <- vantrel_export(fit, NULL, "fll")
  m <- Rvantrel:::export_model(fit)
  used <- vapply(m$inputs, `[[`, "", "source")
  mapped <- list(fcl = c("a b" = "a_b", "if" = "if_", TERM = "TERM_", very = "very_", 'o"k' = "o_k"),
                 fll = c("a b" = "a_b", "if" = "if_", TERM = "TERM", very = "very_", 'o"k' = "o_k"))
  for (lang in names(mapped)) {
    text <- if (lang == "fcl") fcl else fll
    names_in <- engine_variables(text, "input")
    for (col in intersect(names(mapped[[lang]]), used)) {
      expect_true(mapped[[lang]][[col]] %in% names_in, info = paste(lang, col))
      expect_match(text, paste0(mapped[[lang]][[col]], " = [^\n]*column \"", gsub("\"", "\"\"", col), "\""),
                   info = paste(lang, col))
    }
  }
  # The factor's 0/1 columns, each named after its level.
  expect_setequal(grep("^select", engine_variables(fcl, "input"), value = TRUE),
                  paste0("select_", intersect(c("x", "y", "z"), sub("select=", "", vapply(m$inputs, `[[`, "", "column")))))
  expect_setequal(used, c("a b", "if", "TERM", "very", "select", 'o"k'))
  # Unique without regard to case, a valid name kept.
  expect_identical(Rvantrel:::variable_names(c("a b", "a_b", "X", "x", "1st", "is"), "fcl"),
                   c("a_b_2", "a_b", "X", "x_2", "v1st", "is_"))
  expect_identical(Rvantrel:::variable_names(c("a.b", "very"), "fll"), c("a.b", "very_"))
  # A quote inside a name is doubled in every header, so that the name reads back as it is.
  typed <- typed_model()$fit
  for (lang in c("fcl", "fll")) {
    text <- vantrel_export(typed, NULL, lang)
    expect_match(text, "o_k_ = 1 when column \"o\"\"k \u00e9\" is TRUE, 0 when it is FALSE", fixed = TRUE, info = lang)
    expect_match(text, "g_it_s_y_ = 1 when column \"g\" is \"it's \"\"y\"\"\", 0 when it is another level", fixed = TRUE,
                 info = lang)
  }
})

test_that("the names the query adds are unique without regard to case, and the header maps them", {
  typed <- typed_model()$fit
  sql <- vantrel_export(typed, NULL, "sql", table = "my \"rows\"")
  expect_identical(Rvantrel:::sql_columns(Rvantrel:::export_model(typed))$all,
                   c("output_A", "output_a_2", "output_b", "predicted_Species", "prob_A", "prob_a_2", "prob_b"))
  expect_match(sql, "Reads the table \"my \"\"rows\"\"\", columns \"if\", ", fixed = TRUE)
  expect_match(sql, "\"output_A\", \"output_a_2\", \"output_b\": the outputs of the classes \"A\", \"a\", \"b\"", fixed = TRUE)
  expect_match(sql, "\"prob_A\", \"prob_a_2\", \"prob_b\": the probabilities of the classes \"A\", \"a\", \"b\"", fixed = TRUE)
  expect_match(sql, "but for case gets a suffix", fixed = TRUE)
  expect_no_match(vantrel_export(quick_fit(Species ~ ., iris, seed = 1), NULL, "sql"), "but for case")
  # Only ASCII letters fold, as in SQLite (and in the tool).
  expect_identical(Rvantrel:::distinct_names(c("\u00e9", "\u00c9", "E", "e", "e_2"), rep(TRUE, 5)),
                   c("\u00e9", "\u00c9", "E", "e_3", "e_2"))
})

test_that("the query reads its own outputs whatever else the table holds, and stops on a name it adds", {
  need_sqlite()
  cases <- list(list(file = "r_model.txt", data = iris[c(1, 51, 101, 2, 52, 102), ]),
                list(file = "r_two_classes_model.txt", data = mtcars[1:8, ]),
                list(file = "r_regression_model.txt", data = mtcars[1:8, ]))
  # The query's aliases, and names that other models add.
  decoys <- c("l", "v", "r", "p", "t", "added", "output_Species", "output_setosa_2", "predicted_setosa",
              "output_am", "prob_am", "predicted_automatic", "output_mpg", "prob_mpg")
  for (case in cases) {
    fit <- vantrel_read(test_path("fixtures", case$file))
    query <- vantrel_export(fit, NULL, "sql")
    cols <- Rvantrel:::sql_columns(Rvantrel:::export_model(fit))$all
    plain <- sqlite_query(query, case$data)[cols]
    crowded <- case$data
    crowded[setdiff(decoys, cols)] <- 99
    expect_identical(sqlite_query(query, crowded)[cols], plain, info = case$file)
    # A column of an added name, in any case, is ambiguous: the query stops instead of reading it.
    for (name in c(cols, toupper(cols))) {
      held <- case$data
      held[[name]] <- 99
      expect_error(sqlite_query(query, held), "ambiguous column name", info = paste(case$file, name))
    }
  }
})

test_that("the class rule in the header says where the threshold cuts", {
  cases <- list(list(0.5, "p >= 0.5"), list(0.5 + .Machine$double.eps / 2, "p > 0.5"),
                list(0.3, "p >= 0.3"), list(0.1 + 0.2, "p > 0.3"), list(0.25 + 1e-9, "p >= 0.250000001"))
  for (case in cases) expect_identical(Rvantrel:::threshold_text(case[[1]]), case[[2]])
})

test_that("the tool and R write the same text for the same model file", {
  tool <- export_tool()
  skip_if(!nzchar(tool), "the command-line tool is not built")
  fresh <- tempfile(fileext = ".txt")
  on.exit(unlink(fresh))
  d <- data.frame(`a b` = iris$Sepal.Length, `if` = iris$Petal.Length, sex = factor(rep(c("m", "f"), 75)),
                  g = factor(rep(c("x", "y", "z"), 50)), o = factor(rep(c("lo", "hi"), 75), c("lo", "hi"), ordered = TRUE),
                  lg = rep(c(TRUE, FALSE), 75), Species = iris$Species, check.names = FALSE)
  vantrel_write(quick_fit(Species ~ ., d, seed = 1, max_generations = 10), fresh)
  # A model whose rules read every kind of input the query computes.
  typed <- tempfile(fileext = ".txt")
  on.exit(unlink(typed), add = TRUE)
  typed_fit <- typed_model()$fit
  vantrel_write(typed_fit, typed)
  inputs <- Rvantrel:::export_model(vantrel_read(typed))$inputs
  expect_setequal(vapply(inputs, `[[`, "", "type"), c("numeric", "factor", "ordered", "logical"))
  expect_true("if" %in% vapply(inputs, `[[`, "", "source"))
  # A two-class threshold just above 0.5 (ties moved to the first class) is said as "p > 0.5".
  two <- vantrel_read(test_path("fixtures", "r_two_classes_model.txt"))
  two$search$params$fitness_params$output_vars_defuzz_thresholds <- list(0.5 + .Machine$double.eps / 2)
  nudged <- tempfile(fileext = ".txt")
  on.exit(unlink(nudged), add = TRUE)
  vantrel_write(two, nudged)
  expect_match(vantrel_export(two, NULL, "fcl"), "when p > 0.5, else", fixed = TRUE)
  files <- c(test_path("fixtures", c("r_model.txt", "r_two_classes_model.txt", "r_regression_model.txt",
                                     "tool_model.txt")), fresh, nudged, typed)
  variants <- list(c("fcl"), c("fll"), c("sql"), c("sql", "--dialect", "standard", "--table", "my table"))
  for (file in files) {
    fit <- vantrel_read(file)
    for (v in variants) {
      out <- suppressWarnings(system2(tool, shQuote(c("export", file, "--format", v)), stdout = TRUE, stderr = TRUE))
      expect_null(attr(out, "status"), info = paste(out, collapse = "\n"))
      r <- if (length(v) == 1) vantrel_export(fit, NULL, v) else
        vantrel_export(fit, NULL, "sql", dialect = "standard", table = "my table")
      expect_identical(paste0(paste(out, collapse = "\n"), "\n"), r, info = paste(basename(file), v[1]))
    }
  }
})

test_that("export writes the file, and refuses what it cannot do in plain words", {
  fit <- quick_fit(Species ~ ., iris, seed = 1)
  file <- tempfile(fileext = ".fcl")
  on.exit(unlink(file))
  expect_identical(vantrel_export(fit, file, "fcl"), file)
  expect_identical(paste(readLines(file), collapse = "\n"), sub("\n$", "", vantrel_export(fit, NULL, "fcl")))
  expect_match(vantrel_export(fit), "^// Fuzzy rule-based classifier of Species")
  expect_match(vantrel_export(fit, format = "fll"), "Missing values: the model skips a condition")
  expect_match(vantrel_export(fit, format = "sql", table = "t"), "FROM \"t\" AS t\n", fixed = TRUE)

  expect_identical(vantrel_export(fit, NULL, "FLL"), vantrel_export(fit, NULL, "fll"))
  expect_error(vantrel_export(fit, NULL, "sql", "standard"), "the options after format must be named")
  expect_error(vantrel_export(fit, NULL, "fcll"), "format must be \"fcl\", \"fll\" or \"sql\", not \"fcll\"; did you mean 'fcl'\\?")
  expect_error(vantrel_export(iris, NULL, "fcl"), "fit must be a model learnt by vantrel\\(\\)")
  expect_error(vantrel_export(fit, NULL, "sql", dialet = "standard"), "unknown option 'dialet'; did you mean 'dialect'\\?")
  expect_error(vantrel_export(fit, NULL, "fcl", table = "x"), "the option 'table' applies to format = \"sql\" only")
  expect_error(vantrel_export(fit, NULL, "sql", dialect = "postgres"), "dialect must be \"sqlite\" or \"standard\"")
  expect_error(vantrel_export(fit, NULL, "sql", table = ""), "table must be the name of the table")
  expect_error(vantrel_export(fit, file.path(tempfile(), "x.fcl"), "fcl"), "its folder does not exist")
  expect_error(vantrel_export(fit, 3, "fcl"), "file must be the path of the file to write")
  expect_error(vantrel_export(quick_fit(Species ~ log(Petal.Length) + log(Petal.Width), iris, seed = 1), NULL, "fcl"),
               "the rules use the input 'log\\(Petal.Length\\)', which the formula computes")
  empty <- fit
  empty$search <- list()
  empty$fuzzy_system <- NULL
  expect_error(vantrel_export(empty, NULL, "fcl"), "this model holds no fuzzy system")
})

test_that("the query treats NULL and unknown levels as missing, a row without inputs as NULL", {
  need_sqlite()
  case <- names_model()
  fit <- case$fit
  data <- case$test[1:4, ]
  data[1, setdiff(names(data), "Species")] <- NA
  data$select <- as.character(data$select)
  data$select[2] <- "unseen"
  got <- sqlite_query(vantrel_export(fit, NULL, "sql"), data)
  data$select[2] <- NA
  expected <- predict(fit, data)
  expect_true(all(is.na(got[1, startsWith(names(got), "output_")])))
  expect_equal(unname(as.matrix(got[startsWith(names(got), "output_")])), unname(expected), tolerance = 1e-12)
})

# Searches on a sample of the rows: the same model as before at or below the size, a reproducible
# one above it.

sampled_fit <- function(formula, data, sample_rows, seed = 2, threads = 1, ...) {
  vantrel(formula, data, params = quick_params(max_generations = 4), seed = seed, progress = FALSE,
          threads = threads, sample_rows = sample_rows, ...)
}

test_that("at or below sample_rows the model is the one of a search on every row", {
  two <- droplevels(iris[iris$Species != "setosa", ])
  cases <- list(
    list(formula = Species ~ ., data = iris, seed = 1, size = 150),
    list(formula = Species ~ ., data = two, seed = 7, size = 100),
    list(formula = Species ~ ., data = iris, seed = 3, size = 151, one_vs_rest = TRUE),
    list(formula = mpg ~ ., data = mtcars, seed = 5, size = 32),
    list(formula = mpg ~ wt + hp, data = mtcars, seed = 9, size = NULL)
  )
  for (case in cases) {
    fit <- function(size) {
      strip_run(sampled_fit(case$formula, case$data, size, seed = case$seed, one_vs_rest = case$one_vs_rest))
    }
    info <- paste(deparse(case$formula), case$seed)
    every <- fit(Inf)
    expect_identical(fit(case$size), every, info = info)
    expect_null(every$search_rows, info = info)
  }
  # One formula, so that the models' terms share their environment.
  species <- Species ~ .
  cv <- function(size) {
    out <- vantrel_cv(species, iris, folds = 2, seed = 4, params = quick_params(max_generations = 3),
                      sample_rows = size)
    out$call <- NULL
    out$models <- lapply(out$models, strip_run)
    out$model <- strip_run(out$model)
    out$folds$time <- NULL
    out
  }
  expect_identical(cv(150), cv(Inf))
})

test_that("at or below sample_rows the models of a table of seeds and sets are the ones pinned", {
  # The test above compares two paths of the same code; this one catches a change that moves both.
  # Each row of the fixture: a set and seed, sample_rows (at, above or not given; two rows sample),
  # the search's fitness (of each class model), the model's fitness, the reading's agreement (RMSE
  # for a regression) and the rules' conditions. A change that alters these models on purpose
  # rewrites the file.
  two <- droplevels(iris[iris$Species != "setosa", ])
  sets <- list(
    iris = list(formula = Species ~ ., data = iris),
    iris_two = list(formula = Species ~ ., data = two),
    iris_ovr = list(formula = Species ~ ., data = iris, one_vs_rest = TRUE),
    mtcars = list(formula = mpg ~ ., data = mtcars),
    mtcars_two = list(formula = mpg ~ wt + hp, data = mtcars)
  )
  pinned <- utils::read.delim(test_path("fixtures", "sampling_pinned.tsv"), colClasses = "character")
  number <- function(x) sprintf("%.12g", x)
  for (i in seq_len(nrow(pinned))) {
    row <- pinned[i, ]
    set <- sets[[row$case]]
    size <- switch(row$sample_rows, "Inf" = Inf, "NULL" = NULL, as.numeric(row$sample_rows))
    fit <- vantrel(set$formula, set$data, params = quick_params(max_generations = 4), seed = as.integer(row$seed),
                   progress = FALSE, sample_rows = size, one_vs_rest = set$one_vs_rest)
    parts <- if (is.null(fit$classes)) list(fit) else fit$classes
    conditions <- vantrel_conditions(fit)
    conditions <- conditions[intersect(c("class", "rule", "part", "variable", "set"), names(conditions))]
    reading <- if (!is.null(fit$reading$agreement)) fit$reading$agreement else fit$reading$rmse[["reading"]]
    info <- paste(row$case, row$seed, row$sample_rows)
    expect_identical(paste(vapply(parts, function(m) number(m$search$fit$fitness), ""), collapse = " "),
                     row$search_fitness, info = info)
    expect_identical(number(fit$fit$fitness), row$fitness, info = info)
    expect_identical(number(reading), row$reading, info = info)
    expect_identical(paste(do.call(paste, c(conditions, sep = ":")), collapse = " "), row$conditions, info = info)
  }
})

test_that("above sample_rows the model is the same for a seed, at one thread or two", {
  cases <- list(
    list(formula = Species ~ ., data = iris, size = 40),
    list(formula = Species ~ ., data = iris, size = 40, one_vs_rest = TRUE),
    list(formula = mpg ~ ., data = mtcars, size = 25)
  )
  for (case in cases) {
    fit <- function(threads, seed = 2) {
      strip_run(sampled_fit(case$formula, case$data, case$size, seed = seed, threads = threads,
                            one_vs_rest = case$one_vs_rest))
    }
    info <- paste(deparse(case$formula), case$size, isTRUE(case$one_vs_rest))
    one <- fit(1)
    expect_identical(fit(1), one, info = info)
    expect_identical(fit(2), one, info = info)
    # Every row still counts in the model and its figures.
    expect_identical(one$training$n, nrow(case$data), info = info)
    parts <- if (is.null(one$classes)) list(one) else one$classes
    for (m in parts) expect_true(m$search_rows >= case$size && m$search_rows < nrow(case$data), info = info)
  }
  # Every fold samples its own training rows.
  species <- Species ~ .
  cv <- function(threads) {
    out <- vantrel_cv(species, iris, folds = 2, seed = 4, params = quick_params(max_generations = 3),
                      sample_rows = 40, threads = threads)
    out$call <- NULL
    out$models <- lapply(out$models, strip_run)
    out$model <- strip_run(out$model)
    out$folds$time <- NULL
    out
  }
  one <- cv(1)
  expect_identical(cv(2), one)
  expect_true(all(vapply(c(one$models, list(one$model)), function(m) m$search_rows < m$training$n, logical(1))))
  # Each restart draws its sample from its own seed.
  d <- Rvantrel:::prepare_training(iris[1:4], iris$Species, "Species", vantrel_params())$data
  expect_false(identical(Rvantrel:::search_sample(d, 3L, 40L, 1L, TRUE),
                         Rvantrel:::search_sample(d, 3L, 40L, 2L, TRUE)))
  # The sample leaves the caller's random stream where it was.
  set.seed(10)
  expected <- runif(2)
  set.seed(10)
  sampled_fit(Species ~ ., iris, 40)
  expect_identical(runif(2), expected)
})

test_that("above sample_rows the simplification loses no more than its tolerance on all the rows", {
  # It screens its candidates on the sample, and scores on all the rows those it keeps.
  cases <- list(
    list(x = iris[1:4], y = iris$Species, name = "Species", size = 40),
    list(x = mtcars[-1], y = mtcars$mpg, name = "mpg", size = 20)
  )
  for (case in cases) for (seed in 1:3) {
    fit <- vantrel(case$x, case$y, params = quick_params(max_generations = 4), seed = seed,
                   progress = FALSE, sample_rows = case$size, sharpen = FALSE)
    info <- paste(case$name, seed)
    data <- Rvantrel:::prepare_training(case$x, case$y, case$name, fit$search$params)$data
    searched <- Rvantrel:::system_fitness(fit$search$fuzzy_system, data, fit$search$params)
    expect_true(fit$fit$fitness >= searched - 0.001 - 1e-12, info = info)
    expect_true(length(fit$fuzzy_system$rules) <= length(fit$search$fuzzy_system$rules), info = info)
  }
})

test_that("the sample gives each class its share, and holds every column's extremes", {
  set.seed(3)
  n <- 400
  y <- factor(rep(c("a", "b", "c", "d"), c(300, 80, 19, 1)))
  x <- data.frame(u = rnorm(n), v = runif(n))
  for (classes in list(y, x$u + x$v)) {
    prep <- Rvantrel:::prepare_training(x, classes, "y", vantrel_params())
    data <- prep$data
    rows <- Rvantrel:::search_sample(data, prep$nb_out, 60L, 8L, is.factor(classes))
    expect_identical(rows, sort(unique(rows)))
    ends <- unlist(lapply(data, function(v) c(which.min(v), which.max(v))))
    expect_true(all(ends %in% rows))
    expect_true(length(rows) >= 60 && length(rows) <= 60 + length(unique(ends)))
    expect_identical(Rvantrel:::search_sample(data, prep$nb_out, 60L, 8L, is.factor(classes)), rows)
    if (!is.factor(classes)) {
      expect_identical(length(rows), 60L)
      next
    }
    counts <- as.vector(table(classes[rows]))
    quota <- c(45, 12, 2.85, 0.15)
    extra <- as.vector(table(classes[unique(ends)]))
    # Rounded shares, at least one row, plus the extremes a class holds.
    expect_true(all(counts >= pmax(1, floor(quota)) & counts <= ceiling(quota) + extra))
  }
  # Shares of a large table, whose size times rows passes the integers' range.
  big <- data.frame(u = seq_len(60000) / 7, y = rep(0:1, 30000))
  expect_length(Rvantrel:::search_sample(big, 1L, 40000L, 1L, TRUE), 40000L)
})

test_that("print, summary and model files tell that the search ran on a sample", {
  fit <- sampled_fit(Species ~ ., iris, 40)
  sampled <- sprintf("(searched on a sample of %d of the 150 rows)", fit$search_rows)
  expect_true(sampled %in% capture.output(print(fit)))
  expect_true(sampled %in% capture.output(print(summary(fit))))
  expect_false(any(grepl("sample", capture.output(print(quick_fit())))))
  file <- tempfile(fileext = ".txt")
  on.exit(unlink(file), add = TRUE)
  vantrel_write(fit, file)
  back <- vantrel_read(file)
  expect_identical(back$search_rows, fit$search_rows)
  expect_identical(capture.output(print(back)), capture.output(print(fit)))
  tree <- Rvantrel:::nl_parse(paste(readLines(file), collapse = "\n"))
  for (bad in list(0L, 151L, 2.5, "40", c(40L, 41L))) {
    tree$R$search_rows <- Rvantrel:::r_encode(bad)
    writeLines(Rvantrel:::nl_format(tree), file)
    expect_error(vantrel_read(file), "\"search_rows\": not a number of rows", info = deparse(bad))
  }
})

test_that("sample_rows that is not NULL, Inf or a whole number of at least 10 is refused", {
  for (bad in list(-1, NA, NA_real_, "5000", 5, 99.5, c(100, 200), TRUE, -Inf, NaN)) {
    expect_error(vantrel(Species ~ ., iris, seed = 1, sample_rows = bad),
                 "sample_rows must be NULL, Inf or a whole number of at least 10", fixed = TRUE,
                 info = deparse(bad))
    expect_error(vantrel_cv(iris[1:4], iris$Species, seed = 1, sample_rows = bad),
                 "sample_rows must be NULL, Inf or a whole number of at least 10", fixed = TRUE,
                 info = deparse(bad))
  }
})

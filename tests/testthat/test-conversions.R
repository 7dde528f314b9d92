lst_convert <- Rvantrel:::lst_convert
df_convert <- Rvantrel:::df_convert

test_that("lists round-trip through NamedList", {
  x <- list(a = 1L, b = 2.5, s = "x", d = TRUE, e = list(f = 3))
  expect_identical(lst_convert(x), x)
  expect_identical(lst_convert(list(1, 2)), list(1, 2))
  expect_identical(lst_convert(list(a = 1, 2)), list(a = 1, 2))
  expect_identical(lst_convert(list(a = factor("u"))), list(a = 1L))
  expect_identical(lst_convert(NULL), list())
  expect_identical(lst_convert(list(s = "caf\u00e9 \"quoted\"")), list(s = "caf\u00e9 \"quoted\""))
})

test_that("missing values in lists come back as NA", {
  expect_identical(lst_convert(list(a = NA_real_, b = NaN, d = NA_integer_)),
                   list(a = NA_real_, b = NA_real_, d = NA_integer_))
})

test_that("unsupported list elements are refused with a message", {
  cases <- list(
    list(input = list(a = c(1, 2)), message = "vectors (size > 1) are not supported"),
    list(input = list(a = numeric(0)), message = "Index out of bounds: [index=0; extent=0].", fixed = TRUE),
    list(input = list(a = NULL), message = "NULL not supported yet for NamedList"),
    list(input = list(a = NA), message = "NA (logical) not supported by NamedList"),
    list(input = list(a = NA_character_), message = "NA_character_ not supported by NamedList"),
    list(input = list(a = 1i), message = "Unsupported type at index 0"),
    list(input = list(x = 1, f = sum), message = "Unsupported type at index 1"),
    list(input = list(a = list(b = c("u", "v"))), message = "vectors (size > 1) are not supported")
  )
  for (case in cases) {
    expect_error(lst_convert(case$input), case$message, fixed = TRUE)
  }
})

test_that("data frames round-trip through DataFrame", {
  df <- data.frame(x = 1:3, y = c(0.5, NA, 2))
  out <- df_convert(df)
  expect_s3_class(out, "data.frame")
  expect_identical(out$x, c(1, 2, 3))
  expect_identical(out$y, c(0.5, NA, 2))
  expect_identical(rownames(out), c("1", "2", "3"))
  # Row names R made stay implicit; others come back as they were.
  expect_lt(.row_names_info(out), 0L)
  expect_identical(rownames(df_convert(df[c(3, 1), ])), c("3", "1"))

  named <- data.frame(v = c(1, 2), row.names = c("first", "second"))
  expect_identical(rownames(df_convert(named)), c("first", "second"))

  expect_identical(ncol(df_convert(data.frame())), 0L)
})

test_that("NA, NaN and factor NA become missing values and come back as NA", {
  df <- data.frame(d = c(NaN, 1, NA), i = c(NA_integer_, 2L, 3L), f = factor(c("a", NA, "b")))
  out <- df_convert(df)
  expect_identical(out$d, c(NA_real_, 1, NA_real_))
  expect_identical(out$i, c(NA_real_, 2, 3))
  expect_identical(out$f, c(1, NA_real_, 2))
})

test_that("non-numeric columns are refused", {
  msg <- "incompatible dataframe colum: only numeric columns are allowed"
  expect_error(df_convert(data.frame(a = 1, s = "x")), msg, fixed = TRUE)
  expect_error(df_convert(data.frame(a = 1, l = TRUE)), msg, fixed = TRUE)
  err <- tryCatch(df_convert(data.frame(s = "x")), error = identity)
  expect_true(inherits(err, "error"))
})

test_that("a malformed data frame is refused rather than read past its columns", {
  bad <- structure(list(a = c(1, 2)), class = "data.frame", row.names = 1:5)
  expect_error(df_convert(bad), "column 1 has 2 values for 5 rows", fixed = TRUE)
})

test_that("duplicated column names keep the first place and the last values", {
  df <- data.frame(a = 1:2, a = 3:4, check.names = FALSE)
  out <- df_convert(df)
  expect_identical(names(out), "a")
  expect_identical(out$a, c(3, 4))
})

# Turning user data into the numeric table the library learns from, and back.

MIN_ROWS <- 10L

# Describes how each predictor becomes numeric input columns: numbers and logicals as they are,
# ordered factors by their codes, a two-level factor as one 0/1 column, a factor of more levels as
# one 0/1 column per level.
predictor_layout <- function(x) {
  if (ncol(x) == 0) stop_user("there is no predictor: give at least one column besides the response")
  nm <- names(x)
  if (is.null(nm) || any(is.na(nm)) || any(!nzchar(nm)))
    stop_user("every predictor column needs a name")
  if (anyDuplicated(nm)) stop_user("the predictor name '", nm[anyDuplicated(nm)], "' is used twice")
  vars <- lapply(nm, function(v) {
    col <- x[[v]]
    if (!is.null(dim(col)))
      stop_user("predictor '", v, "' is a matrix; give its columns as separate predictors")
    if (is.factor(col)) {
      lev <- levels(col)
      empty <- lev[tabulate(col, length(lev)) == 0]
      if (length(empty) > 0)
        stop_user("level '", empty[1], "' of predictor '", v, "' has no rows; drop unused levels ",
                  "with droplevels()")
      if (length(lev) < 2)
        stop_user("predictor '", v, "' has a single level; drop it from the predictors")
      if (is.ordered(col)) return(list(name = v, type = "ordered", levels = lev, columns = v))
      cols <- if (length(lev) == 2) paste0(v, "=", lev[2]) else paste0(v, "=", lev)
      return(list(name = v, type = "factor", levels = lev, columns = cols))
    }
    if (is.logical(col)) return(list(name = v, type = "logical", columns = v))
    # A numeric column of 0 and 1 reads "IS 1" or "IS 0" in the rules.
    if (is.numeric(col)) {
      out <- list(name = v, type = "numeric", columns = v)
      # A value outside [0, 1] settles it without a pass that makes two vectors as long as the column.
      low <- suppressWarnings(min(col, na.rm = TRUE))
      high <- suppressWarnings(max(col, na.rm = TRUE))
      if (!(low < 0 || high > 1) && all(col %in% c(0, 1, NA)) && any(col %in% 0) && any(col %in% 1))
        out$binary <- TRUE
      return(out)
    }
    stop_user("predictor '", v, "' is ", if (is.list(col)) "list" else class(col)[1],
              "; convert it to numbers or to a factor ",
              "(for example with factor())")
  })
  names(vars) <- nm
  cols <- unlist(lapply(vars, `[[`, "columns"), use.names = FALSE)
  if (anyDuplicated(cols))
    stop_user("two predictors encode to the same column name '", cols[anyDuplicated(cols)],
              "'; rename one of them")
  list(vars = vars, columns = cols)
}

# Applies a predictor encoding to data holding (at least) the predictors, in any column order.
encode_predictors <- function(x, layout, what = "newdata") {
  missing_vars <- setdiff(names(layout$vars), names(x))
  if (length(missing_vars) > 0)
    stop_user(what, " lacks the predictor column(s) ", paste0("'", missing_vars, "'", collapse = ", "),
              " that the model was learnt with")
  # Columns by position and the frame built directly: a lookup by name scans the columns, and
  # data.frame() takes seconds, for the 100,000 that a model may have.
  at <- match(vapply(layout$vars, `[[`, "", "name"), names(x))
  out <- lapply(seq_along(layout$vars), function(i) {
    s <- layout$vars[[i]]
    col <- x[[at[i]]]
    switch(s$type,
      numeric = , logical = {
        if (!(is.numeric(col) || is.logical(col)) || !is.null(dim(col)))
          stop_user("predictor '", s$name, "' in ", what, " must be numeric, as when the model was learnt")
        list(as.double(col))
      },
      ordered = , factor = {
        if (!(is.factor(col) || is.character(col)))
          stop_user("predictor '", s$name, "' in ", what, " must be a factor with the levels ",
                    paste(s$levels, collapse = ", "))
        chr <- as.character(col)
        code <- match(chr, s$levels)
        unseen <- unique(chr[is.na(code) & !is.na(chr)])
        if (length(unseen) > 0)
          stop_user("predictor '", s$name, "' in ", what, " has the level '", unseen[1],
                    "' that the model never saw (known levels: ", paste(s$levels, collapse = ", "), ")")
        if (s$type == "ordered") return(list(as.double(code)))
        lev <- if (length(s$levels) == 2) s$levels[2] else s$levels
        lapply(lev, function(l) ifelse(is.na(code), NA_real_, as.double(chr == l)))
      })
  })
  out <- unlist(out, recursive = FALSE, use.names = FALSE)
  names(out) <- layout$columns
  structure(out, class = "data.frame", row.names = .set_row_names(NROW(x)))
}

# Refuses training predictors the library cannot learn from.
check_training_inputs <- function(xe, layout) {
  owner <- rep(names(layout$vars), vapply(layout$vars, function(s) length(s$columns), integer(1)))
  # From the smallest and largest value alone: copies of a column of a large table, several per
  # column, took more memory than the table.
  for (j in seq_along(xe)) {
    v <- xe[[j]]
    if (length(v) == 0 || (anyNA(v) && all(is.na(v))))
      stop_user("predictor '", owner[j], "' has only missing values; drop it from the predictors")
    low <- min(v, na.rm = TRUE)
    high <- max(v, na.rm = TRUE)
    if (low == -Inf || high == Inf)
      stop_user("predictor '", owner[j], "' has infinite values; replace them or drop those rows")
    # The sets are placed over the column's range, which must itself be a finite number.
    if (!is.finite(high - low))
      stop_user("predictor '", owner[j], "' spans a range wider than the largest number R can hold (",
                format(low, digits = 3), " to ", format(high, digits = 3), "); rescale it first")
    if (low == high)
      stop_user("predictor '", owner[j], "' is constant; drop it from the predictors")
  }
  invisible(TRUE)
}

# Describes the response: the library's output columns and how predictions map back.
response_layout <- function(y, name, input_columns) {
  if (is.null(y) || length(y) == 0) stop_user("the response is missing: give the column to predict")
  if (!is.null(dim(y)) && NCOL(y) > 1) stop_user("the response must be a single column")
  if (is.data.frame(y)) y <- y[[1]]
  if (is.logical(y)) y <- factor(y, levels = c(FALSE, TRUE))
  if (is.character(y))
    stop_user("the response '", name, "' is text; convert it with factor() for classification")
  n_na <- sum(is.na(y))
  if (n_na > 0)
    stop_user("the response '", name, "' has ", n_na, " missing value(s); remove those rows first ",
              "(the formula interface leaves them out by default)")
  if (is.factor(y)) {
    lev <- levels(y)
    counts <- tabulate(y, length(lev))
    if (any(counts == 0))
      stop_user("response level(s) ", paste0("'", lev[counts == 0], "'", collapse = ", "),
                " have no rows; drop them with droplevels()")
    if (length(lev) < 2)
      stop_user("the response '", name, "' has a single class; a classifier needs at least two")
    outputs <- if (length(lev) == 2) name else lev
    outputs[!nzchar(outputs)] <- paste0(name, "=")
    outputs <- utils::tail(make.unique(c(input_columns, outputs)), length(outputs))
    return(list(name = name, type = "factor", levels = lev, outputs = outputs))
  }
  if (!is.numeric(y))
    stop_user("the response '", name, "' is ", class(y)[1], "; give a factor (classification) ",
              "or numbers (regression)")
  if (any(!is.finite(y))) stop_user("the response '", name, "' has infinite values")
  # The response is learnt rescaled to [0, 1] over its range, which must itself be a finite number.
  if (!is.finite(diff(range(y))))
    stop_user("the response '", name, "' spans a range wider than the largest number R can hold; ",
              "rescale it first")
  if (all(y == y[1])) stop_user("the response '", name, "' is constant; there is nothing to learn")
  output <- utils::tail(make.unique(c(input_columns, name)), 1)
  list(name = name, type = "numeric", outputs = output, range = range(y))
}

encode_response <- function(y, layout) {
  if (is.data.frame(y)) y <- y[[1]]
  if (layout$type == "factor") {
    # The codes of a factor of the same levels, without a label per row.
    code <- if (is.factor(y) && identical(levels(y), layout$levels)) as.integer(y) else
      match(as.character(y), layout$levels)
    if (length(layout$levels) == 2) {
      out <- list(as.double(code == 2))
    } else {
      out <- lapply(seq_along(layout$levels), function(k) as.double(code == k))
    }
  } else {
    out <- list((as.double(y) - layout$range[1]) / diff(layout$range))
  }
  names(out) <- layout$outputs
  as.data.frame(out, col.names = layout$outputs, check.names = FALSE)
}

# The library sees a missing cell only as its own marker; R's NA would arrive as an ordinary NaN.
to_library_frame <- function(df) {
  # A column without missing values stays the same vector, not a copy: on large data the copies
  # would hold several times the data.
  df[] <- lapply(df, function(v) {
    if (anyNA(v)) v[is.na(v)] <- MISSING_DOUBLE
    v
  })
  df
}

# Name of the response in the x/y interface, from the expression the user wrote: the column of
# d$y or d[["y"]], and a transformation of one, log(d$y), as the formula interface names it,
# log(y).
response_name_from <- function(expr) {
  if (is.call(expr) && !(deparse(expr[[1]])[1] %in% c("$", "[[", "["))) {
    stripped <- strip_columns(expr)
    short <- paste(deparse(stripped, width.cutoff = 500L), collapse = "")
    # A transformation of one column, not a selection of its values.
    if (nchar(short) <= 60 && length(all.vars(stripped)) == 1 && !grepl("[\"\\[]", short)) return(short)
  }
  txt <- paste(deparse(expr, width.cutoff = 500L), collapse = "")
  if (grepl("^[A-Za-z.][A-Za-z0-9._]*$", txt)) return(txt)
  m <- regmatches(txt, regexec("\\$(`[^`]+`|[A-Za-z.][A-Za-z0-9._]*)$", txt))[[1]]
  if (length(m) == 2) return(gsub("`", "", m[2]))
  m <- regmatches(txt, regexec("\\[\\[?\\s*\"([^\"]+)\"\\s*\\]\\]?$", txt))[[1]]
  if (length(m) == 2) return(m[2])
  "y"
}

# An expression with every d$y and d[["y"]] in it replaced by y.
strip_columns <- function(expr) {
  if (!is.call(expr)) return(expr)
  head <- deparse(expr[[1]])[1]
  if (head == "$" && length(expr) == 3) return(if (is.symbol(expr[[3]])) expr[[3]] else as.symbol(expr[[3]]))
  if (head == "[[" && length(expr) == 3 && is.character(expr[[3]]) && length(expr[[3]]) == 1)
    return(as.symbol(expr[[3]]))
  for (i in seq_along(expr)[-1]) if (!is.null(expr[[i]])) expr[[i]] <- strip_columns(expr[[i]])
  expr
}

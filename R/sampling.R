# The search on a sample of the rows: a search tells a good rule set from a bad one on a few
# thousand rows as well as on all of them, at a cost that stops growing with the rows. The final
# model (its simplification, the reading step and every reported figure) still uses every row.

# Above this many rows the search runs on a sample (sample_rows = NULL). In the scale benchmark on
# 20,000 rows (three seeds), a search on 5,000 of them matched a search on all of them in held-out
# accuracy (0.821 both; RMSE 0.985 against 0.965, within the spread between seeds) for a quarter of
# the CPU time; on 2,000 rows the accuracy was 1.1 points lower and three times as spread.
SAMPLE_ROWS <- 5000L

# The argument as a number of rows (Inf: never sample).
check_sample_rows <- function(sample_rows) {
  if (is.null(sample_rows)) return(SAMPLE_ROWS)
  if (identical(sample_rows, Inf)) return(Inf)
  if (!is_whole_number(sample_rows) || sample_rows < MIN_ROWS || sample_rows > .Machine$integer.max)
    stop_user("sample_rows must be NULL, Inf or a whole number of at least ", MIN_ROWS, ", not ",
              show_value(sample_rows))
  as.integer(sample_rows)
}

# What run_search needs to sample: NULL when it never samples, otherwise the size and whether the
# response is a class (stratified draw).
search_sampling <- function(sample_rows, rs) {
  if (is.infinite(sample_rows)) return(NULL)
  list(rows = sample_rows, classes = rs$type == "factor")
}

# The rows of the library's table `data` (inputs, then `nb_out` outputs) a search from `seed` runs
# on: `size` of them, sorted. R's generator, set from the seed and restored afterwards, draws them,
# so the sample is the same at every thread count. For a classification each class gets its share
# of the size (largest remainders, at least one row). A row holding the smallest or largest value
# of a column is always in: the learner places the fuzzy sets on a grid over each column's range in
# its table, and the sample then gives it the grid of all the rows.
search_sample <- function(data, nb_out, size, seed, classes) {
  n <- nrow(data)
  ends <- unique(unlist(lapply(data, function(v) {
    low <- which.min(v)
    # The missing mark is the smallest finite double: only a column that holds it needs a copy.
    if (length(low) == 1 && v[low] == MISSING_DOUBLE) {
      v[v == MISSING_DOUBLE] <- NA
      if (all(is.na(v))) return(integer(0))
      low <- which.min(v)
    }
    c(low, which.max(v))
  }), use.names = FALSE))
  strata <- if (!classes) rep(1L, n) else {
    out <- as.matrix(data[seq.int(ncol(data) - nb_out + 1L, ncol(data))])
    if (nb_out == 1) out[, 1] else max.col(out, ties.method = "first")
  }
  # The groups of split(seq_len(n), strata), without as.factor()'s conversion of a million numbers.
  keys <- sort(unique(strata))
  groups <- split(seq_len(n), structure(match(strata, keys), levels = as.character(keys), class = "factor"))
  # In doubles: size times a group's rows passes the integers' range at a million rows.
  quota <- as.double(size) * lengths(groups) / n
  share <- floor(quota)
  left <- size - sum(share)
  if (left > 0) {
    top <- order(-(quota - share), seq_along(quota))[seq_len(left)]
    share[top] <- share[top] + 1
  }
  share <- pmax(share, 1)
  with_local_seed(seed, {
    picked <- lapply(seq_along(groups), function(g) {
      rows <- groups[[g]]
      fixed <- rows[rows %in% ends]
      free <- rows[!(rows %in% ends)]
      need <- min(length(free), max(0, share[[g]] - length(fixed)))
      c(fixed, free[sample.int(length(free), need)])
    })
  })
  sort(unlist(picked, use.names = FALSE))
}

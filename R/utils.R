# Small helpers shared by the modelling functions.

# The library marks a missing cell with the lowest finite double.
MISSING_DOUBLE <- -.Machine$double.xmax

stop_user <- function(...) stop(paste0(...), call. = FALSE)

# From this many rows on, a pass over every row of the training table first frees the garbage of
# the passes before it. Each pass leaves columns as long as the table (predictions, classes, the
# copies the library makes), which R frees only when its heap fills up, far beyond the table itself;
# a collection of the young objects costs well under a millisecond.
LARGE_TABLE_ROWS <- 50000L

release_garbage <- function(rows, full = FALSE) {
  if (rows >= LARGE_TABLE_ROWS) invisible(gc(verbose = FALSE, full = full))
}

# Refuses the names in `given` that are not in `valid`, suggesting the closest valid one when the
# spelling is near enough to be a typo.
check_known_names <- function(given, valid, what = "argument") {
  unknown <- setdiff(given, valid)
  if (length(unknown) == 0) return(invisible(TRUE))
  key <- unknown[1]
  stop_user("unknown ", what, " '", key, "'", nearest_hint(key, valid))
}

nearest_hint <- function(key, valid) {
  if (length(valid) == 0 || !nzchar(key)) return("")
  d <- drop(utils::adist(key, valid, ignore.case = TRUE))
  best <- which.min(d)
  # A third of the key's length (at least 2 edits) catches typos without proposing unrelated names;
  # a name that shares no letter with a short key (x for n) is no typo of it.
  if (d[best] <= max(2, nchar(key) %/% 3) && d[best] < nchar(key)) paste0("; did you mean '", valid[best], "'?") else ""
}

# Checks that `...` holds only named values and returns them as a list.
named_dots <- function(..., .what = "argument") {
  dots <- list(...)
  if (length(dots) > 0) {
    nm <- names(dots)
    if (is.null(nm) || any(!nzchar(nm)))
      stop_user("every extra ", .what, " must be named, as in nb_rules = 5")
  }
  dots
}

is_whole_number <- function(x) {
  is.numeric(x) && length(x) == 1 && !is.na(x) && is.finite(x) && x == round(x)
}

check_seed <- function(seed) {
  if (is.null(seed)) return(sample.int(.Machine$integer.max, 1L))
  if (!is_whole_number(seed) || seed < 0 || seed > .Machine$integer.max)
    stop_user("seed must be a whole number between 0 and ", .Machine$integer.max,
              ", or NULL to draw one")
  as.integer(seed)
}

# Runs `expr`, then puts R's generator back as it was, so that the package's own use of it does not
# disturb the user's random stream.
with_rng_preserved <- function(expr) {
  genv <- globalenv()
  had_seed <- exists(".Random.seed", envir = genv, inherits = FALSE)
  old_seed <- if (had_seed) get(".Random.seed", envir = genv, inherits = FALSE)
  old_kind <- RNGkind()
  on.exit({
    do.call(RNGkind, as.list(old_kind))
    if (had_seed) assign(".Random.seed", old_seed, envir = genv)
    else if (exists(".Random.seed", envir = genv, inherits = FALSE)) rm(".Random.seed", envir = genv)
  })
  expr
}

# Runs `expr` with R's generator seeded, leaving the caller's generator untouched.
with_local_seed <- function(seed, expr) {
  with_rng_preserved({
    suppressWarnings(RNGkind("Mersenne-Twister", "Inversion", "Rejection"))
    set.seed(seed)
    expr
  })
}

# Quotes a name for rule texts.
qname <- function(x) paste0("\"", gsub("([\"\\\\])", "\\\\\\1", x), "\"")

# The `...` of a method: R's generics hand on whatever the caller wrote, so without this check a
# misspelt argument (newdat = x) would be dropped without a word, or taken for the argument it
# begins. `fun` is the method, whose own arguments are the valid names; `also` adds names the
# method passes on. The object, the method's first argument, is never the name to suggest: it is
# already given.
check_dots <- function(generic, fun, ..., also = character(0)) {
  valid <- c(setdiff(names(formals(fun)), "..."), also)
  suggested <- setdiff(valid, names(formals(fun))[1])
  # The names as the caller wrote them, before R matched a prefix to a whole name.
  written <- names(as.list(sys.call(-1L)))[-1L]
  written <- written[!is.na(written) & nzchar(written) & written != "..."]
  partial <- written[!(written %in% valid)]
  if (length(partial) > 0) {
    whole <- suggested[startsWith(suggested, partial[1])]
    stop_user(generic, "() has no argument '", partial[1], "'",
              if (length(whole) == 1) paste0("; did you mean '", whole, "'?") else nearest_hint(partial[1], suggested))
  }
  n <- ...length()
  if (n == 0) return(invisible())
  nm <- ...names()
  if (is.null(nm)) nm <- rep("", n)
  nm[is.na(nm)] <- ""
  unknown <- nm[nzchar(nm) & !(nm %in% valid)]
  if (length(unknown) > 0)
    stop_user(generic, "() has no argument '", unknown[1], "'", nearest_hint(unknown[1], suggested))
  if (any(!nzchar(nm)))
    stop_user(generic, "() was given more unnamed arguments than it takes; name each argument, as in ",
              generic, "(", valid[1], " = ...", if (length(valid) > 1) paste0(", ", valid[2], " = ..."), ")")
  invisible()
}

# An argument of a few choices, read as match.arg reads it (a prefix will do), with a message
# that names the argument, its choices and the nearest one.
match_choice <- function(arg, choices, name, several = FALSE) {
  listed <- paste0("\"", choices, "\"", collapse = ", ")
  if (!is.character(arg) || length(arg) == 0 || anyNA(arg) || (!several && length(arg) != 1))
    stop_user(name, " must be ", if (several) "one or more of " else "one of ", listed)
  k <- pmatch(arg, choices, duplicates.ok = TRUE)
  if (anyNA(k)) {
    bad <- arg[is.na(k)][1]
    stop_user(name, " must be ", if (several) "one or more of " else "one of ", listed, ", not \"", bad,
              "\"", nearest_hint(bad, choices))
  }
  unique(choices[k])
}

# The root mean square of `err`, and the sum of squares of `err` over that of `dev`. Squares of
# errors near 1e300 overflow to Inf and those near 1e-300 underflow to 0, so such values are
# divided by their largest magnitude first; others are computed directly, so that they keep the
# usual value to the last bit.
stable_rmse <- function(err) {
  if (length(err) == 0) return(NaN)
  s <- max(abs(err))
  if (!is.finite(s) || s == 0) return(s)
  if (s > 1e-100 && s < 1e100) return(sqrt(mean(err^2)))
  s * sqrt(mean((err / s)^2))
}

stable_ss_ratio <- function(err, dev) {
  s <- max(abs(c(err, dev)))
  if (!is.finite(s) || s == 0) return(NA_real_)
  if (s > 1e-100 && s < 1e100) return(sum(err^2) / sum(dev^2))
  sum((err / s)^2) / sum((dev / s)^2)
}

# The standard deviation of `v`, which stats::sd() overflows to Inf for values near 1e300 (their
# squares); such values are divided by their largest magnitude first, others kept as sd() gives them.
stable_sd <- function(v) {
  s <- max(abs(v))
  if (!is.finite(s) || s == 0 || (s > 1e-100 && s < 1e100)) return(stats::sd(v))
  s * stats::sd(v / s)
}

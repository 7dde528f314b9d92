# How a condition reads: the interval where its set's membership is at least one half, in the
# data's units, with a word where the word tells the sets of a variable apart.
#
# The command-line tool prints the same text from a model file, so every step here depends only on
# what the model stores (set positions, 101 quantiles per variable, the encoding of the predictors)
# and stays simple enough to be written twice.

# Percentiles at which the training data of every variable are summarised.
QUANTILE_PROBS <- seq(0, 1, by = 0.01)

# Type-7 quantiles of each column of a numeric table, in the layout of the system's variables.
column_quantiles <- function(df) {
  lapply(df, function(v) {
    release_garbage(length(v))
    # The smallest finite double marks a missing value: a column whose minimum is above it has none.
    if (length(v) > 0 && min(v) == MISSING_DOUBLE) v <- v[v != MISSING_DOUBLE]
    sorted_quantiles(sort.int(v, method = "radix"), QUANTILE_PROBS)
  })
}

# Quantiles of type 7 (as stats::quantile computes them, to the last bit) of the sorted values x at
# probs in [0, 1]. One radix sort of a column took a third of the time of quantile()'s partial sort
# at 202 places, on the million rows of the scale benchmark.
sorted_quantiles <- function(x, probs) {
  n <- length(x)
  if (n == 0) return(rep(NA_real_, length(probs)))
  index <- 1 + max(n - 1, 0) * probs
  lo <- floor(index)
  hi <- ceiling(index)
  qs <- x[lo]
  i <- which(index > lo & x[hi] != qs)
  h <- (index - lo)[i]
  qs[i] <- (1 - h) * qs[i] + h * x[hi[i]]
  qs
}

# The quantiles of the training data: every input column, and the response of a regression (on
# the [0, 1] scale the library learns it on).
training_quantiles <- function(data, response) {
  inputs <- utils::head(names(data), -length(response$outputs))
  out <- list(input = column_quantiles(data[inputs]))
  if (response$type == "numeric") out$output <- column_quantiles(data[response$outputs])
  out
}

# The quantiles of one variable; a model saved before they were kept falls back to a uniform
# spread over the training range.
variable_quantiles <- function(object, side, variable) {
  q <- object$quantiles[[side]][[variable]]
  if (!is.null(q)) return(q)
  lim <- if (side == "input") object$input_ranges[, variable] else c(0, 1)
  seq(lim[1], lim[2], length.out = length(QUANTILE_PROBS))
}

# Where each set of a variable holds: its membership is at least one half from the midpoint with
# the set before it to the midpoint with the set after it (the first set from minus infinity, the
# last to plus infinity). Neighbouring sets meet at these midpoints, where both hold. Halves are
# added, not the positions, so that the largest doubles do not overflow.
set_intervals <- function(positions) {
  n <- length(positions)
  mid <- positions[-1] / 2 + positions[-n] / 2
  list(lower = c(-Inf, mid), upper = c(mid, Inf))
}

# The share of the training data below a value, read from the quantiles q (at 0%, 1%, ..., 100%)
# by inverse linear interpolation; where the quantiles are flat (tied data), the mean of the lowest
# and the highest share whose quantile equals the value.
place_share <- function(x, q) {
  if (is.na(x)) return(NA_real_)
  n <- length(q)
  p <- (seq_len(n) - 1) / (n - 1)
  lower <- if (x <= q[1]) 0 else if (x > q[n]) 1 else {
    i <- which(q >= x)[1]
    if (q[i] == x) p[i] else p[i - 1] + (x - q[i - 1]) / (q[i] - q[i - 1]) * (p[i] - p[i - 1])
  }
  upper <- if (x >= q[n]) 1 else if (x < q[1]) 0 else {
    j <- utils::tail(which(q <= x), 1)
    if (q[j] == x) p[j] else p[j] + (x - q[j]) / (q[j + 1] - q[j]) * (p[j + 1] - p[j])
  }
  (lower + upper) / 2
}

# A number with `digits` significant digits, trailing zeros dropped: fixed notation (25.3, 0.0123,
# 193) between 1e-4 and 1e15, scientific beyond (1.8e+308).
format_number <- function(x, digits = 3) {
  if (is.na(x)) return("NA")
  if (is.infinite(x)) return(if (x > 0) "Inf" else "-Inf")
  if (x == 0) return("0")
  if (abs(x) >= 1e15 || abs(x) < 1e-4) {
    s <- sprintf("%.*e", digits - 1, x)
    mantissa <- sub("e.*$", "", s)
    if (grepl(".", mantissa, fixed = TRUE)) mantissa <- sub("\\.?0+$", "", mantissa)
    return(paste0(mantissa, sub("^[^e]*", "", s)))
  }
  d <- max(0, digits - 1 - floor(log10(abs(x))))
  s <- sprintf("%.*f", d, x)
  if (grepl(".", s, fixed = TRUE)) s <- sub("\\.?0+$", "", s)
  if (s == "-0") s <- "0"
  s
}

level_word <- function(centre) {
  if (centre < 0.2) "very low"
  else if (centre < 0.4) "low"
  else if (centre < 0.6) "medium"
  else if (centre < 0.8) "high"
  else "very high"
}

ge_sign <- function() if (isTRUE(l10n_info()[["UTF-8"]])) "\u2265" else ">="
le_sign <- function() if (isTRUE(l10n_info()[["UTF-8"]])) "\u2264" else "<="

# The interval texts of a variable's sets, each end with its own significant digits: "<= b",
# ">= a", "a to b", "= a" for a set that holds at one point, "any value" for the only set.
interval_texts <- function(lower, upper, lower_digits, upper_digits) {
  f <- function(v, d) mapply(format_number, v, d, USE.NAMES = FALSE)
  lo <- f(lower, rep_len(lower_digits, length(lower)))
  up <- f(upper, rep_len(upper_digits, length(upper)))
  ifelse(is.infinite(lower) & is.infinite(upper), "any value",
         ifelse(is.infinite(lower), paste(le_sign(), up),
                ifelse(is.infinite(upper), paste(ge_sign(), lo),
                       ifelse(lower == upper, paste("=", lo), paste(lo, "to", up)))))
}

# A number as exact decimal digits: whether it is negative, its significant digits (none for 0)
# and the power of ten of the first, from a text in fixed or scientific notation.
decimal_digits <- function(text) {
  negative <- startsWith(text, "-")
  t <- sub("^[-+]", "", text)
  power <- 0L
  if (grepl("e", t, fixed = TRUE)) {
    power <- as.integer(sub("^.*e", "", t))
    t <- sub("e.*$", "", t)
  }
  whole <- sub("\\..*$", "", t)
  digits <- paste0(whole, if (grepl(".", t, fixed = TRUE)) sub("^.*\\.", "", t) else "")
  lead <- attr(regexpr("^0*", digits), "match.length")
  list(negative = negative, digits = sub("0+$", "", substring(digits, lead + 1)),
       power = power + nchar(whole) - 1L - lead)
}

# Whether the double x lies below (-1), at (0) or above (1) the number that `text` writes, exactly.
# Both are compared as decimal digits (61 significant digits of a double tell it from any number of
# 17), never through a conversion of the text to a double, which R and the C library round
# differently.
compare_decimal <- function(x, text) {
  a <- decimal_digits(sprintf("%.60e", x))
  b <- decimal_digits(text)
  sign_of <- function(d) if (!nzchar(d$digits)) 0 else if (d$negative) -1 else 1
  sa <- sign_of(a)
  sb <- sign_of(b)
  if (sa != sb || sa == 0) return(sign(sa - sb))
  magnitude <- if (a$power != b$power) sign(a$power - b$power) else {
    n <- max(nchar(a$digits), nchar(b$digits))
    pad <- function(d) utf8ToInt(paste0(d$digits, strrep("0", n - nchar(d$digits))))
    diff <- pad(a) - pad(b)
    if (all(diff == 0)) 0 else sign(diff[diff != 0][1])
  }
  sa * magnitude
}

# The fewest significant digits, three at least, that print an end so that no training quantile
# lies between the printed and the true end, both included: a value there would read on the other
# side of the end than it is (each end bounds two sets, below for one and above for the other). A
# quantile right at the end reads right only where the end prints exactly; where no digits write
# it exactly (most ends), the value is left to the two sets, which both hold there.
end_digits <- function(end, q) {
  q <- q[is.finite(q)]
  exact <- function(digits) compare_decimal(end, format_number(end, digits)) == 0
  if (any(q == end) && !any(vapply(3:17, exact, logical(1)))) q <- q[q != end]
  for (digits in 3:17) {
    text <- format_number(end, digits)
    side <- compare_decimal(end, text)
    if (side == 0) return(digits)
    # The text read as a double is within a rounding of what it writes: only quantiles that close
    # to it need the exact look.
    near <- as.numeric(text)
    slack <- 1e-9 * max(abs(near), abs(end))
    candidates <- q[q >= min(near, end) - slack & q <= max(near, end) + slack]
    between <- vapply(candidates, function(v) {
      if (side > 0) v <= end && compare_decimal(v, text) >= 0 else v >= end && compare_decimal(v, text) <= 0
    }, logical(1))
    if (!any(between)) return(digits)
  }
  17L
}

# The digits of every end of a variable's sets: those each end needs against the quantiles q, and
# more, the same for all ends, where the sets whose intervals differ would otherwise print the same
# text or an interval's two ends the same number.
interval_digits <- function(lower, upper, q) {
  need <- function(v) vapply(v, function(e) if (is.finite(e)) end_digits(e, q) else 3L, integer(1))
  need_lower <- need(lower)
  need_upper <- need(upper)
  distinct <- !duplicated(data.frame(lower, upper))
  inner <- is.finite(lower) & is.finite(upper) & lower < upper
  for (digits in 3:17) {
    d_lower <- pmax(digits, need_lower)
    d_upper <- pmax(digits, need_upper)
    texts <- interval_texts(lower, upper, d_lower, d_upper)
    ends_apart <- mapply(format_number, lower[inner], d_lower[inner]) !=
      mapply(format_number, upper[inner], d_upper[inner])
    if (!anyDuplicated(texts[distinct]) && all(ends_apart)) break
  }
  list(lower = d_lower, upper = d_upper)
}

# The label of every set of one numeric variable: a data frame in set order with the set's name,
# position, interval (lower, upper), word and label. The word comes from where the interval's
# middle share of the training data lies (the mean of the shares at its ends, 0 and 1 at the
# infinities): below 0.2 "very low", below 0.4 "low", below 0.6 "medium", below 0.8 "high", else
# "very high"; it stays only where no other set of the variable has it, where the set does not
# hold over all the training data, and, for an interval open at one end, where it names that end.
set_labels <- function(positions, q) {
  iv <- set_intervals(unname(positions))
  share <- function(v) if (v == -Inf) 0 else if (v == Inf) 1 else place_share(v, q)
  centre <- (vapply(iv$lower, share, 0) + vapply(iv$upper, share, 0)) / 2
  word <- vapply(centre, level_word, "")
  # An interval open below is the bottom of the variable, one open above its top, however the data
  # crowd at one end: only a word on that side fits it.
  word[is.infinite(iv$lower) & !(word %in% c("very low", "low"))] <- ""
  word[is.infinite(iv$upper) & !(word %in% c("high", "very high"))] <- ""
  word[word %in% word[duplicated(word)]] <- ""
  # A set that holds over all the training data is at no level of it.
  word[iv$lower <= q[1] & iv$upper >= q[length(q)]] <- ""
  digits <- interval_digits(iv$lower, iv$upper, q)
  interval <- interval_texts(iv$lower, iv$upper, digits$lower, digits$upper)
  label <- ifelse(nzchar(word) & interval != "any value", paste0(word, " (", interval, ")"), interval)
  data.frame(set = names(positions), position = unname(positions), lower = iv$lower, upper = iv$upper,
             word = word, label = label, stringsAsFactors = FALSE)
}

# What a column of the library holds for the model, from the encoding of the predictors: "numeric",
# or the values it takes and the names a condition gives them (a 0/1 column of a factor level, a
# logical, a numeric column of 0 and 1, the codes of an ordered factor), and the name to print.
column_meaning <- function(object, column) column_meanings(object, column)[[1]]

# The meanings of several columns at once, each found by hash among the columns of the predictors
# (a model may have 100,000).
column_meanings <- function(object, columns) {
  vars <- object$predictors$vars
  own <- lapply(vars, `[[`, "columns")
  owner <- rep(seq_along(vars), lengths(own))[match(columns, unlist(own, use.names = FALSE))]
  lapply(seq_along(columns), function(i)
    if (is.na(owner[i])) list(kind = "numeric", name = columns[i]) else predictor_meaning(vars[[owner[i]]], columns[i]))
}

predictor_meaning <- function(s, column) {
  if (s$type == "factor") {
    if (length(s$levels) == 2) return(list(kind = "values", name = s$name, values = c(0, 1), names = s$levels))
    lev <- s$levels[match(column, paste0(s$name, "=", s$levels))]
    return(list(kind = "values", name = s$name, values = c(0, 1), names = c(paste("NOT", lev), lev), yes = lev))
  }
  if (s$type == "ordered")
    return(list(kind = "values", name = s$name, values = seq_along(s$levels), names = s$levels))
  if (s$type == "logical") return(list(kind = "values", name = s$name, values = c(0, 1), names = c("FALSE", "TRUE")))
  if (isTRUE(s$binary)) return(list(kind = "values", name = s$name, values = c(0, 1), names = c("0", "1")))
  list(kind = "numeric", name = s$name)
}

# The levels a set of a coded column holds, as a condition names them: "green", "NOT green",
# "4 or 5", "3 to 6", "any value", "no value".
values_label <- function(meaning, lower, upper) {
  held <- meaning$values >= lower & meaning$values <= upper
  if (all(held)) return("any value")
  if (!any(held)) return("no value")
  if (!is.null(meaning$yes)) return(if (held[2]) meaning$yes else paste("NOT", meaning$yes))
  names <- meaning$names[held]
  if (length(names) == 1) return(names)
  if (length(names) == 2) return(paste(names, collapse = " or "))
  if (length(names) == 3) return(paste0(names[1], ", ", names[2], " or ", names[3]))
  paste(names[1], "to", names[length(names)])
}

# Labels of every set of an input variable of a model: numeric columns by their intervals, coded
# columns by the levels they hold.
model_set_labels <- function(object, side, variable) {
  sets <- unlist(model_system(object)$variables[[side]][[variable]])
  if (side == "output") return(output_set_labels(object, variable, sets))
  input_set_labels(sets, variable_quantiles(object, side, variable), column_meaning(object, variable))
}

input_set_labels <- function(sets, q, meaning) {
  tab <- set_labels(sets, q)
  tab$name <- meaning$name
  if (meaning$kind == "values") {
    tab$word <- ""
    tab$label <- mapply(function(lo, up) values_label(meaning, lo, up), tab$lower, tab$upper)
  }
  tab
}

# The output sets of a regression read as their values, in the response's units, with the digits
# that tell them apart.
output_set_labels <- function(object, variable, sets) {
  shown <- if (object$response$type == "numeric") unscale_response(object, sets) else sets
  distinct <- !duplicated(shown)
  digits <- 3L
  while (digits < 17 && anyDuplicated(vapply(shown[distinct], format_number, "", digits = digits))) digits <- digits + 1L
  data.frame(set = names(sets), position = unname(sets), lower = unname(shown), upper = unname(shown),
             word = "", label = vapply(unname(shown), format_number, "", digits = digits), name = variable,
             stringsAsFactors = FALSE)
}

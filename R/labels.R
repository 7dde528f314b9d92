# Readable names of fuzzy sets, chosen from where each set sits within the training data.
#
# The command-line tool prints the same text from a model file, so every step here depends only on
# what the model stores (set positions and 101 quantiles per variable) and stays simple.

# Percentiles at which the training data of every variable are summarised.
QUANTILE_PROBS <- seq(0, 1, by = 0.01)

# Sets whose places differ by less than this share of the data read as one set, provided that
# their positions are also within this share of the data's range: on tied data (scores that are
# mostly 1) sets far apart in value can hold the same share, and must not merge into "any value".
SAME_PLACE <- 0.02

# Type-7 quantiles of each column of a numeric table, in the layout of the system's variables.
column_quantiles <- function(df) {
  lapply(df, function(v) {
    v[v == MISSING_DOUBLE] <- NA
    unname(stats::quantile(v, QUANTILE_PROBS, na.rm = TRUE, type = 7))
  })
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

# A number with about three significant digits: 2 - floor(log10|x|) decimals (none from 100 on),
# trailing zeros dropped.
format_place <- function(x) {
  if (!is.finite(x) || x == 0) return(if (is.na(x)) "NA" else if (x == 0) "0" else format(x))
  d <- max(0, 2 - floor(log10(abs(x))))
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

# The label of every set of one variable: a data frame in set order with the set's group (sets
# that share a label), kind, share of the data below it, word and full label.
#
# Sets are ranked by position; neighbours whose shares differ by less than SAME_PLACE, and whose
# positions by at most SAME_PLACE of the data's range, form a group.
# The lowest group is a left shoulder, the highest a right shoulder, the others middle sets; a
# group holding both ends, a left shoulder at or above the largest training value or a right
# shoulder at or below the smallest covers the whole range. The group's place is the mean of its
# positions and its share the mean of its shares F; the word comes from the centre of the set's
# core: F/2 for a left shoulder, (1 + F)/2 for a right shoulder, F otherwise. Output sets are
# read as middle sets: they contribute their position.
set_labels <- function(positions, q, output = FALSE, show = identity) {
  shares <- vapply(positions, place_share, numeric(1), q = q)
  # A set without a position (only in hand-written descriptions) holds no value: no label.
  unset <- is.na(positions)
  if (all(unset))
    return(data.frame(set = names(positions), position = unname(positions), group = NA_integer_,
                      kind = "unset", share = NA_real_, word = "unset", label = "unset",
                      stringsAsFactors = FALSE))
  k <- sum(!unset)
  ord <- order(positions, seq_along(positions))[seq_len(k)]
  group <- integer(length(positions))
  near <- SAME_PLACE * (q[length(q)] - q[1])
  g <- 1L
  for (i in seq_len(k)) {
    if (i > 1 && (shares[ord[i]] - shares[ord[i - 1]] >= SAME_PLACE ||
                  positions[ord[i]] - positions[ord[i - 1]] > near)) g <- g + 1L
    group[ord[i]] <- g
  }
  n_groups <- g
  group[unset] <- NA_integer_
  out <- data.frame(set = names(positions), position = unname(positions), group = group,
                    kind = "unset", share = NA_real_, word = "unset", label = "unset",
                    stringsAsFactors = FALSE)
  for (g in seq_len(n_groups)) {
    members <- which(group %in% g)
    place <- mean(positions[members])
    share <- mean(shares[members])
    kind <- if (output) "middle"
            else if (n_groups == 1) "whole"
            else if (g == 1) (if (place >= q[length(q)]) "whole" else "left")
            else if (g == n_groups) (if (place <= q[1]) "whole" else "right")
            else "middle"
    centre <- switch(kind, left = share / 2, right = (1 + share) / 2, share)
    word <- if (kind == "whole") "any value" else level_word(centre)
    where <- switch(kind, left = paste(le_sign(), format_place(show(place))),
                    right = paste(ge_sign(), format_place(show(place))),
                    middle = paste("about", format_place(show(place))), "")
    out$kind[members] <- kind
    out$share[members] <- share
    out$word[members] <- word
    out$label[members] <- if (kind == "whole") word else paste0(word, " (", where, ")")
  }
  out
}

# Labels of every set of a variable of a model; `side` is "input" or "output".
model_set_labels <- function(object, side, variable) {
  sets <- unlist(model_system(object)$variables[[side]][[variable]])
  q <- variable_quantiles(object, side, variable)
  # A regression's output is labelled in the response's units, as the model file holds it, so
  # that the command-line tool computes the same labels from the file.
  if (side == "output" && object$response$type == "numeric") {
    sets <- unscale_response(object, sets)
    q <- unscale_response(object, q)
  }
  set_labels(sets, q, output = side == "output")
}

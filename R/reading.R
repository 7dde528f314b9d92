# The rules as a person reads them: a condition holds where its value lies in the interval its
# set prints, a rule applies where all its conditions hold, and the model's inference runs with
# every rule either applying fully or not at all. For two classes that is a vote of the rules that
# apply; for a regression the mean of their values; with no rule applying, the ELSE rule decides.
# How often this reading gives the model's own prediction is the model's agreement.

# Whether each rule applies on each row of the encoded inputs: 1 where every condition holds, 0
# where one does not, NA where every condition meets a missing value (the rule then counts for
# nothing, as in the model).
reading_levels <- function(system, xe) {
  inputs <- system$variables$input
  intervals <- lapply(inputs, function(sets) set_intervals(unname(unlist(sets))))
  rules <- system$rules
  # No row names: a string per row of a large table, for every candidate of the reading step.
  out <- matrix(NA_real_, nrow(xe), length(rules), dimnames = list(NULL, paste0("rule", seq_along(rules))))
  for (r in seq_along(rules)) {
    sets <- condition_sets(rules[[r]]$antecedents)
    if (length(sets) == 0) next
    holds <- lapply(names(sets), function(v) {
      k <- match(sets[[v]], names(inputs[[v]]))
      x <- xe[[v]]
      as.numeric(x >= intervals[[v]]$lower[k] & x <= intervals[[v]]$upper[k])
    })
    out[, r] <- do.call(pmin, c(holds, na.rm = TRUE))
  }
  out
}

# Rows at a time for the reading of a large table: a level per rule and row of the whole table,
# and the temporary columns of each step, took more memory than the table.
READING_BLOCK_ROWS <- 65536L

# The values of the reading of `system` on the rows of xe, one column per output: to the last bit
# those of the model's inference (infer_outputs) on the levels of reading_levels, computed `block`
# rows at a time. The step for the reading computes them for every candidate it scores on all the
# training rows, so the levels stay logical and the sums per set integer: every level is 0, 1 or
# missing, and sums of them are exact in any order.
reading_values <- function(system, xe, block = READING_BLOCK_ROWS) {
  inputs <- system$variables$input
  outputs <- system$variables$output
  intervals <- lapply(inputs, function(sets) set_intervals(unname(unlist(sets))))
  conditions <- lapply(system$rules, function(rule) {
    sets <- condition_sets(rule$antecedents)
    lapply(names(sets), function(v) {
      k <- match(sets[[v]], names(inputs[[v]]))
      list(v = v, lower = intervals[[v]]$lower[k], upper = intervals[[v]]$upper[k])
    })
  })
  defaults <- condition_sets(system$default_rules)
  conclusions <- lapply(system$rules, function(r) condition_sets(r$consequents))
  # Per output: the set positions, the rules that conclude on it (those without conditions never
  # apply), the set each concludes on and the default rule's set.
  plan <- lapply(names(outputs), function(o) {
    pos <- unlist(outputs[[o]])
    sets <- vapply(conclusions, function(cs) unname(cs[o]), character(1))
    rules <- which(!is.na(sets) & lengths(conditions) > 0)
    list(pos = unname(pos), rules = rules, sets = match(sets[rules], names(pos)),
         default = match(defaults[[o]], names(pos)))
  })
  n <- nrow(xe)
  out <- matrix(NA_real_, n, length(outputs), dimnames = list(NULL, names(outputs)))
  columns <- unique(unlist(lapply(conditions, function(cs) vapply(cs, `[[`, "", "v")), use.names = FALSE))
  if (n > 0) for (start in seq.int(1L, n, by = block)) {
    idx <- seq.int(start, min(n, start + block - 1L))
    x <- xe[columns]
    if (length(idx) < n) x <- lapply(x, function(col) col[idx])
    applies <- lapply(conditions, function(cs) if (length(cs) > 0) rule_applies(cs, x))
    for (o in seq_along(plan)) out[idx, o] <- reading_block(plan[[o]], applies, length(idx))
    # Each block leaves some megabytes of columns, which R would let pile up over the blocks.
    release_garbage(n)
  }
  out
}

# Whether a rule applies on each row of a block (columns x by name): TRUE where all its conditions
# hold, FALSE where one does not, NA where every condition meets a missing value; as the level of
# reading_levels, the smallest of the conditions' levels with missing ones skipped.
rule_applies <- function(conditions, x) {
  # A bound at an infinity holds wherever the other one does, missing values alike.
  holds <- lapply(conditions, function(c) {
    v <- x[[c$v]]
    if (identical(c$lower, -Inf)) v <= c$upper
    else if (identical(c$upper, Inf)) v >= c$lower
    else v >= c$lower & v <= c$upper
  })
  all_hold <- Reduce(`&`, holds)
  # Missing where no condition fails and one meets a missing value: it applies if another holds.
  if (anyNA(all_hold)) {
    miss <- which(is.na(all_hold))
    held <- Reduce(`|`, lapply(holds, function(h) h[miss] %in% TRUE))
    all_hold[miss[held]] <- TRUE
  }
  all_hold
}

# One output of the reading on a block of `n` rows, as infer_outputs computes it: the rules that
# apply counted on their sets, the default set's share (1 where a rule could apply and none does),
# and the mean of the set positions weighted by these counts, summed in the same order.
reading_block <- function(output, applies, n) {
  counts <- lapply(output$pos, function(p) integer(n))
  # Rows where some rule's level is known (all of them once a rule's level is known on every row),
  # and where one applies.
  seen <- logical(n)
  all_seen <- FALSE
  any_applies <- logical(n)
  for (j in seq_along(output$rules)) {
    hit <- applies[[output$rules[j]]]
    if (anyNA(hit)) {
      known <- !is.na(hit)
      hit <- hit & known
      if (!all_seen) seen <- seen | known
    } else {
      all_seen <- TRUE
    }
    k <- output$sets[j]
    counts[[k]] <- counts[[k]] + hit
    any_applies <- any_applies | hit
  }
  share <- if (all_seen) !any_applies else seen & !any_applies
  d <- output$default
  if (any(share)) counts[[d]] <- counts[[d]] + share
  w <- 0
  s <- 0
  # The counts turn into doubles exactly, in the sum and the product alike.
  for (k in seq_along(output$pos)) {
    w <- w + counts[[k]]
    s <- s + counts[[k]] * output$pos[[k]]
  }
  v <- s / w
  v[w == 0] <- 0
  v
}

# The outputs of the reading, as the model's outputs are laid out (one column per output).
reading_outputs <- function(object, xe) {
  outputs <- object$response$outputs
  if (nrow(xe) == 0) return(matrix(numeric(0), 0, length(outputs), dimnames = list(NULL, outputs)))
  one <- function(m) {
    if (!has_system(m)) return(matrix(0, nrow(xe), 1))
    reading_values(model_system(m), xe)
  }
  out <- if (is_one_vs_rest(object)) vapply(object$classes, function(cm) one(cm)[, 1], numeric(nrow(xe)))
         else one(object)
  # Named in place: matrix() would copy a column per output of every row.
  if (!is.matrix(out)) out <- matrix(out, nrow = nrow(xe))
  dimnames(out) <- list(NULL, outputs)
  blind <- blind_rows(xe, used_inputs(object))
  if (!is.null(blind)) out[blind, ] <- NA
  out
}

# The reading's predictions: classes of a classifier, values of a regression in the response's units.
reading_prediction <- function(object, xe) {
  m <- reading_outputs(object, xe)
  if (object$response$type == "factor") return(response_class(object, m))
  if (ncol(m) == 1) unscale_response(object, m[, 1]) else m
}

# How well the reading gives the model's prediction on rows xe: for classes the share of rows where
# both give the same class (rows without a prediction left out), for a regression the RMSE of each
# against the response y.
reading_agreement <- function(object, xe, y = NULL, model = predict_outputs(object, xe),
                              reading = reading_outputs(object, xe)) {
  if (object$response$type == "factor") {
    a <- as.character(response_class(object, model))
    b <- as.character(response_class(object, reading))
    ok <- !is.na(a) & !is.na(b)
    return(list(agreement = if (any(ok)) mean(a[ok] == b[ok]) else NA_real_, rows = sum(ok)))
  }
  if (is.null(y) || ncol(model) != 1) return(list(rmse = c(reading = NA_real_, model = NA_real_), rows = 0L))
  a <- unscale_response(object, model[, 1])
  b <- unscale_response(object, reading[, 1])
  ok <- !is.na(a) & !is.na(b) & !is.na(y)
  rmse <- function(v) stable_rmse(v[ok] - y[ok])
  list(rmse = c(reading = rmse(b), model = rmse(a)), rows = sum(ok))
}

# The class of a classifier when no rule applies: its default rules alone.
else_class <- function(object) {
  xe <- as.data.frame(lapply(stats::setNames(nm = object$predictors$columns), function(v) NA_real_),
                      check.names = FALSE)
  parts <- if (is_one_vs_rest(object)) object$classes else list(object)
  m <- vapply(parts, function(p) {
    if (!has_system(p)) return(rep(0, length(p$response$outputs)))
    system <- model_system(p)
    zero <- matrix(0, 1, length(system$rules))
    infer_outputs(system, zero)$value[1, ]
  }, numeric(if (is_one_vs_rest(object)) 1 else length(object$response$outputs)))
  m <- matrix(m, nrow = 1, dimnames = list(NULL, object$response$outputs))
  as.character(response_class(object, m))
}

# The classes in the order that settles ties: the most training rows first (the classes' own
# order for models that keep no class counts).
tie_order <- function(object) {
  counts <- object$response$counts
  lev <- object$response$levels
  if (is.null(counts) || length(counts) != length(lev)) return(lev)
  lev[order(-counts, seq_along(counts))]
}

# One line that says how to read the rules, and how often that reading gives the model's
# prediction on the training rows.
reading_text <- function(object) {
  rs <- object$response
  r <- object$reading
  if (rs$type == "factor") {
    how <- if (length(rs$levels) == 2 && !is_one_vs_rest(object)) {
      paste0("the rules that apply vote and the majority wins; a tie goes to ",
             rs$levels[if (0.5 >= model_threshold(object)) 2 else 1],
             ", and rows where no rule applies to ", else_class(object), " (ELSE)")
    } else {
      paste0("each class scores the share of votes for it among the rules that apply and name it ",
             "(IS x for, IS NOT x against), or, named by none of them, 1 where the ELSE rule names it ",
             "and 0 elsewhere; the highest score wins, a tie going to the first of the tied classes in the ",
             "order ", paste(tie_order(object), collapse = ", "))
    }
    figure <- if (is.null(r$agreement) || is.na(r$agreement)) "" else
      paste0(" Read so, they give the model's class on ", format_share(r$agreement), " of the training rows.")
  } else {
    how <- "the prediction is the mean of the values of the rules that apply, or the ELSE value where none applies"
    figure <- if (is.null(r$rmse) || anyNA(r$rmse)) "" else
      paste0(" Read so, their RMSE on the training rows is ", format_number(r$rmse[["reading"]]),
             " (the model's: ", format_number(r$rmse[["model"]]), ").")
  }
  paste0("Reading: a condition holds where its value lies in its set's range; ", how, ".", figure)
}

# Lines of at most `width` characters, broken between words (the tool breaks the same way).
wrap_words <- function(text, width = 100L) {
  words <- strsplit(text, " ", fixed = TRUE)[[1]]
  lines <- character(0)
  line <- ""
  for (w in words) {
    if (nzchar(line) && nchar(line) + 1L + nchar(w) > width) {
      lines <- c(lines, line)
      line <- w
    } else {
      line <- if (nzchar(line)) paste(line, w) else w
    }
  }
  c(lines, line)
}

format_share <- function(x) paste0(formatC(100 * x, format = "f", digits = 1), "%")

# Simplification of the search's system, and the statistics of the rules that remain.

# The system every method uses: the simplified one when the model holds it, else the search's.
# (`[[` because `$` would take the partial match fitness_history for fit.)
model_system <- function(object) {
  # A model of one search per class has no single system: its methods go through the classes.
  if (is_one_vs_rest(object)) stop("internal error: a model of one search per class has no single system")
  if (!is.null(object[["fuzzy_system"]])) object[["fuzzy_system"]] else object$search$fuzzy_system
}

# Fitness and training metrics of that system.
model_fit <- function(object) {
  if (!is.null(object[["fit"]])) object[["fit"]] else object$search$fit
}

# The loss of training fitness that simplify = TRUE tolerates in all. With the rmse term of the
# default fitness, nearly every removal moves the outputs a little: without a tolerance no rule of
# a default model could go, duplicates included.
SIMPLIFY_TOLERANCE <- 0.001

# How far below the simplification's floor a candidate's fitness on a search's sample may fall and
# still be scored on all the rows. On 5000 rows the fitness of a removal that flips a few rows
# moves by a few thousandths; removing a rule that matters costs several hundredths.
SCREEN_MARGIN <- 0.01

# The tolerated loss for a value of the simplify argument, NA for no simplification.
simplify_tolerance <- function(simplify) {
  if (isTRUE(simplify)) return(SIMPLIFY_TOLERANCE)
  if (isFALSE(simplify)) return(NA_real_)
  if (!is.numeric(simplify) || length(simplify) != 1 || is.na(simplify) || simplify < 0 ||
      !is.finite(simplify))
    stop_user("simplify must be TRUE, FALSE or the loss of training fitness to tolerate (a number ",
              ">= 0), not ", show_value(simplify))
  as.double(simplify)
}

# Completes a model from its training data (the library's table, inputs then outputs): the
# quantiles, the simplified system, the step that makes its rules read as it predicts, its fit,
# the agreement of that reading and the statistics of its rules and variables. `sample`: the rows
# a sampled search ran on, on which the reading step screens its candidates first. `cache`: an
# environment that keeps the quantiles and the simplified system for another call on the same
# search and rows (one model per class is finished with and without the reading step); `step`: a
# function told the share of the work done (0 to 1), for the progress bar.
finish_model <- function(model, data, simplify, sharpen = TRUE, sample = NULL, cache = NULL, step = NULL) {
  tol <- simplify_tolerance(simplify)
  sharp <- sharpen_tolerance(sharpen)
  done <- function(share) if (!is.null(step)) step(share)
  # A step of unknown length moves from `from` towards `to`, a part of the way left at each pass
  # over all the rows.
  ticks <- function(from, to) {
    if (is.null(step)) return(NULL)
    k <- 0L
    function() {
      k <<- k + 1L
      step(from + (to - from) * (1 - 0.85^k))
    }
  }
  # What the search and the encoding of the data left goes before the passes over every row.
  release_garbage(nrow(data), full = TRUE)
  cached <- function(key, value) {
    if (is.null(cache)) return(value)
    if (is.null(cache[[key]])) cache[[key]] <- value
    cache[[key]]
  }
  model$quantiles <- cached("quantiles", training_quantiles(data, model$response))
  done(0.05)
  model$simplified <- !is.na(tol)
  if (!has_system(model)) return(model)
  params <- model$search$params
  system <- model$search$fuzzy_system
  if (!is.na(tol))
    system <- cached(paste("simplified", tol), simplify_system(system, data, params, tol, sample, ticks(0.05, 0.3)))
  done(0.3)
  release_garbage(nrow(data), full = TRUE)
  model$fuzzy_system <- system
  xe <- training_inputs(model, data)
  y <- training_response(model, data)
  model$rule_steps <- c(simplification = 0L, merged = 0L, reading = 0L)
  if (!is.na(sharp)) model <- sharpen_model(model, xe, y, data, sharp, tol, sample, ticks(0.3, 0.7))
  done(0.7)
  release_garbage(nrow(data), full = TRUE)
  model$rule_steps[["simplification"]] <- length(model$search$fuzzy_system$rules) - length(system$rules)
  model$sharpened <- !is.na(sharp)
  report <- system_report(model_system(model), data, model$search$params)
  model$fit <- list(fitness = report$fitness, metrics = report$metrics)
  # The training summary reuses these: on a large table each costs a pass over every row.
  release_garbage(nrow(xe), full = TRUE)
  outputs <- predict_outputs(model, xe)
  reading <- reading_outputs(model, xe)
  model$reading <- reading_agreement(model, xe, y, outputs, reading)
  done(0.8)
  model$statistics <- rule_statistics(model, data, xe)
  done(1)
  model$training <- list(outputs = outputs, reading = reading)
  model
}

# The training inputs and response of the library's table, as the reading compares them: missing
# values as NA, classes as a factor, a regression's response in its own units.
training_inputs <- function(model, data) {
  xe <- data[seq_len(ncol(data) - length(model$response$outputs))]
  xe[] <- lapply(xe, function(v) {
    # The mark is the smallest finite double: a column whose minimum is above it holds none, and
    # stays the same vector.
    if (length(v) > 0 && min(v) == MISSING_DOUBLE) v[v == MISSING_DOUBLE] <- NA
    v
  })
  xe
}

training_response <- function(model, data) {
  if (model$response$type == "factor") return(training_classes(model$response, data))
  y <- data[[model$response$outputs[1]]]
  y[y == MISSING_DOUBLE] <- NA
  unscale_response(model, y)
}

system_fitness <- function(system, data, params) {
  system_report(system, data, params)$fitness
}

# The library's report of a system on its training table (inputs, then outputs). Only the inputs
# the rules use go to the library, and the system's other inputs are left out: the report is the
# same, and copying the whole table on every call took most of the time and memory of the steps
# after a search on a large table. Weighted features stay too: each weight counts in the fitness
# whether a rule uses its input or not.
system_report <- function(system, data, params) {
  used <- unique(c(unlist(lapply(system$rules, function(r) names(r$antecedents)), use.names = FALSE),
                   names(params$fitness_params$features_weights)))
  nb_out <- length(system$variables$output)
  nb_in <- ncol(data) - nb_out
  cols <- match(used, names(data)[seq_len(nb_in)])
  if (length(used) > 0 && !anyNA(cols)) {
    system$variables$input <- system$variables$input[used]
    data <- data[c(cols, seq.int(nb_in + 1L, ncol(data)))]
  }
  release_garbage(nrow(data))
  rcpp_vantrel_eval(data, system, params, FALSE)
}

# A system as a text that identifies it, to remember the candidates already turned away.
system_key <- function(system) rawToChar(serialize(system, NULL, ascii = TRUE))

renumber_rules <- function(system) {
  names(system$rules) <- paste0("rule", seq_along(system$rules))
  system
}

# Removes rules, then conditions and conclusions, one at a time, whenever the training fitness
# stays at or above the starting fitness less `tol` (so the whole loss is at most tol). Rules are
# tried from the last so that the earlier of two duplicates stays; a rule keeps at least one
# condition and one conclusion, and the system at least one rule. With `sample` (the rows of a
# sampled search), a candidate whose fitness on those rows falls more than SCREEN_MARGIN below the
# same floor there is turned away without being scored on all the rows: most removals cost far
# more than that, and every removal made still holds on all the rows. `tick` (for the progress bar)
# is called after each score on all the rows.
simplify_system <- function(system, data, params, tol = 0, sample = NULL, tick = NULL) {
  best <- system_fitness(system, data, params)
  floor <- best - tol
  if (!is.null(sample)) {
    data_s <- data[sample, , drop = FALSE]
    floor_s <- system_fitness(system, data_s, params) - tol - SCREEN_MARGIN
  }
  # The floor does not move, so a candidate turned away once is turned away again: a pass after a
  # removal meets most of the same candidates.
  refused <- character(0)
  try_candidate <- function(candidate) {
    key <- system_key(candidate)
    if (key %in% refused) return(FALSE)
    screened <- is.null(sample) || isTRUE(system_fitness(candidate, data_s, params) >= floor_s)
    f <- if (screened) system_fitness(candidate, data, params) else NA
    if (screened && !is.null(tick)) tick()
    if (!isTRUE(f >= floor)) {
      refused <<- c(refused, key)
      return(FALSE)
    }
    system <<- candidate
    best <<- f
    TRUE
  }
  repeat {
    changed <- FALSE
    for (r in rev(seq_along(system$rules))) {
      if (length(system$rules) == 1) break
      candidate <- system
      candidate$rules <- candidate$rules[-r]
      if (try_candidate(renumber_rules(candidate))) changed <- TRUE
    }
    for (r in seq_along(system$rules)) {
      for (part in c("antecedents", "consequents")) {
        for (i in rev(seq_along(system$rules[[r]][[part]]))) {
          if (length(system$rules[[r]][[part]]) == 1) break
          candidate <- system
          candidate$rules[[r]][[part]] <- candidate$rules[[r]][[part]][-i]
          if (try_candidate(candidate)) changed <- TRUE
        }
      }
    }
    if (!changed) break
  }
  system
}

# The classes a classifier's rule points to: those whose outputs it sets to "yes", else every class
# whose output it does not set to "no".
rule_classes <- function(object, sets) {
  rs <- object$response
  out_vars <- model_system(object)$variables$output
  thr <- output_thresholds(object)
  yes <- vapply(names(sets), function(o) out_vars[[o]][[sets[[o]]]] >= thr[[o]], logical(1))
  if (length(rs$levels) == 2) return(rs$levels[1 + yes[1]])
  cls <- rs$levels[match(names(sets), rs$outputs)]
  if (any(yes)) cls[yes] else setdiff(rs$levels, cls)
}

# The classes of the training rows, read back from the library's 0/1 output columns.
training_classes <- function(response, data) {
  codes <- if (length(response$levels) == 2) 1L + (data[[response$outputs]] == 1)
           else max.col(as.matrix(data[response$outputs]), ties.method = "first")
  # The factor from its codes: factor() would hash a label per row.
  structure(as.integer(codes), levels = as.character(response$levels), class = "factor")
}

# The fitness of a system on the training data; a system left without rules scores 0, as in the
# search.
fitness_or_zero <- function(system, data, params) {
  if (length(system$rules) == 0) return(0)
  system_fitness(renumber_rules(system), data, params)
}

# Rows at a time: the memberships of a condition make several columns as long as the table.
COVERAGE_BLOCK_ROWS <- 65536L

# Where a rule fires at 0.5 or more, on every row of xe, computed a block of rows at a time.
rule_covered <- function(rule, inputs, xe) {
  n <- nrow(xe)
  covered <- logical(n)
  vars <- unique(names(condition_sets(rule$antecedents)))
  if (n > 0) for (start in seq.int(1L, n, by = COVERAGE_BLOCK_ROWS)) {
    idx <- seq.int(start, min(n, start + COVERAGE_BLOCK_ROWS - 1L))
    block <- structure(lapply(xe[vars], `[`, idx), class = "data.frame", row.names = c(NA, -length(idx)))
    level <- rule_fire_level(rule, inputs, block)
    covered[idx] <- !is.na(level) & level >= 0.5
  }
  covered
}

# Per rule: coverage (share of training rows where it fires at 0.5 or more), contribution (the
# fitness lost without it) and, for a classifier, precision (share of the covered rows whose class
# is one the rule points to). Per input column the rules use: importance, the fitness lost when
# every condition on it goes (and with them the rules left without conditions).
rule_statistics <- function(model, data, xe = training_inputs(model, data)) {
  release_garbage(nrow(data), full = TRUE)
  system <- model_system(model)
  params <- model$search$params
  base <- model_fit(model)$fitness
  cls <- if (model$response$type == "factor") training_classes(model$response, data)
  # One rule at a time: the fire levels of every rule on every row of a large table took more memory
  # than the table.
  cover <- vapply(seq_along(system$rules), function(r) {
    covered <- rule_covered(system$rules[[r]], system$variables$input, xe)
    precision <- NA_real_
    if (!is.null(cls) && any(covered)) {
      target <- rule_classes(model, condition_sets(system$rules[[r]]$consequents))
      precision <- mean(cls[covered] %in% target)
    }
    c(mean(covered), precision)
  }, numeric(2))
  rules <- data.frame(
    coverage = cover[1, ],
    contribution = vapply(seq_along(system$rules), function(r) {
      without <- system
      without$rules <- system$rules[-r]
      base - fitness_or_zero(without, data, params)
    }, numeric(1)))
  if (!is.null(cls)) rules$precision <- cover[2, ]
  used <- used_inputs(model)
  importance <- vapply(used, function(v) {
    without <- system
    without$rules <- lapply(system$rules, function(r) {
      r$antecedents <- r$antecedents[names(r$antecedents) != v]
      r
    })
    without$rules <- Filter(function(r) length(r$antecedents) > 0, without$rules)
    base - fitness_or_zero(without, data, params)
  }, numeric(1))
  list(rules = rules, importance = importance)
}

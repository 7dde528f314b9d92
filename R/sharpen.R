# The step after the simplification that makes the rules read as the model predicts: rules that say
# the same thing become one, and the sets' transitions narrow, rules and conditions go, wherever
# that raises the agreement of the reading on the training rows without costing more than a
# tolerated share of training accuracy (or of RMSE, for a regression). What the step makes is the
# model; the search's own system stays in `search`.

# The training accuracy a classifier may lose, or the share of training RMSE a regression may gain,
# for rules that read as the model predicts. Chosen on the accuracy benchmark: see the README.
SHARPEN_TOLERANCE <- 0.02

sharpen_tolerance <- function(sharpen) {
  if (isTRUE(sharpen)) return(SHARPEN_TOLERANCE)
  if (isFALSE(sharpen)) return(NA_real_)
  if (!is.numeric(sharpen) || length(sharpen) != 1 || is.na(sharpen) || sharpen < 0 || !is.finite(sharpen))
    stop_user("sharpen must be TRUE, FALSE or the loss of training accuracy to tolerate (a number ",
              ">= 0; for a regression, the share of training RMSE), not ", show_value(sharpen))
  as.double(sharpen)
}

# A rule's antecedents and consequents as comparable text, "variable=set" in order of variables.
rule_key <- function(part) {
  sets <- condition_sets(part)
  paste(sort(paste0(names(sets), "\r", sets)), collapse = "\n")
}

# Rules with the same conditions and conclusions on different outputs are one rule: the same fire
# level reaches the same output sets, so the model predicts the same.
merge_same_conditions <- function(system) {
  keys <- vapply(system$rules, function(r) rule_key(r$antecedents), "")
  out <- list()
  for (i in seq_along(system$rules)) {
    j <- match(keys[i], keys[seq_len(i - 1)])
    rule <- system$rules[[i]]
    target <- if (is.na(j)) NA else match(keys[j], vapply(out, function(r) rule_key(r$antecedents), ""))
    if (!is.na(target) && !any(names(rule$consequents) %in% names(out[[target]]$consequents))) {
      out[[target]]$consequents <- c(out[[target]]$consequents, rule$consequents)
    } else {
      out[[length(out) + 1]] <- rule
    }
  }
  system$rules <- out
  renumber_rules(system)
}

# The rules that repeat an earlier rule, or hold only where another rule with the same conclusions
# holds (all its conditions and more): candidates for removal.
redundant_rules <- function(system) {
  ante <- lapply(system$rules, function(r) condition_sets(r$antecedents))
  cons <- vapply(system$rules, function(r) rule_key(r$consequents), "")
  n <- length(ante)
  out <- integer(0)
  for (b in seq_len(n)) for (a in seq_len(n)) {
    if (a == b || cons[a] != cons[b]) next
    inside <- all(names(ante[[a]]) %in% names(ante[[b]])) &&
      all(ante[[b]][names(ante[[a]])] == ante[[a]])
    if (inside && (length(ante[[a]]) < length(ante[[b]]) || a < b)) {
      out <- c(out, b)
      break
    }
  }
  unique(out)
}

# The model object with another system, for the reading and predictions of a candidate.
with_system <- function(model, system) {
  model$fuzzy_system <- system
  model
}

# Two classes: ties between the votes go to the class with the most training rows, so the threshold
# moves to just above one half when that class is the first.
tie_threshold <- function(model) {
  counts <- model$response$counts
  if (length(model$response$levels) != 2 || length(counts) != 2) return(model)
  thr <- if (counts[1] > counts[2]) 0.5 + .Machine$double.eps / 2 else 0.5
  model$search$params$fitness_params$output_vars_defuzz_thresholds <- list(thr)
  model
}

# The score of a candidate: how well the reading agrees (higher is better) and the task's own
# measure on the training rows (accuracy, or RMSE for a regression).
sharpen_score <- function(model, xe, y) {
  release_garbage(nrow(xe))
  m <- predict_outputs(model, xe)
  r <- reading_outputs(model, xe)
  if (model$response$type == "factor") {
    # Class codes, not labels: y has the model's levels.
    a <- as.integer(response_class(model, m))
    b <- as.integer(response_class(model, r))
    # Rows without a class are left out; where there are none, no copies of a column per row.
    if (length(a) > 0 && !anyNA(a) && !anyNA(b))
      return(c(agreement = mean(a == b), quality = mean(a == as.integer(y)), better = 1))
    ok <- !is.na(a) & !is.na(b)
    return(c(agreement = if (any(ok)) mean(a[ok] == b[ok]) else NA_real_, quality = mean(a[ok] == as.integer(y)[ok]),
             better = 1))
  }
  a <- unscale_response(model, m[, 1])
  b <- unscale_response(model, r[, 1])
  rm(m, r)
  # Rows without a value are left out; where there are none, no copies of a column per row.
  rmse <- if (!anyNA(a) && !anyNA(b) && !anyNA(y)) function(v) stable_rmse(v - y) else {
    ok <- !is.na(a) & !is.na(b) & !is.na(y)
    function(v) stable_rmse(v[ok] - y[ok])
  }
  c(agreement = -rmse(b) / max(rmse(a), .Machine$double.eps), quality = rmse(a), better = -1)
}

# Makes the model's rules read as it predicts (see the top of the file). `xe` and `y` are the
# training inputs and response (for a regression on the library's [0, 1] scale), `data` the
# library's table and `tol` the simplification's loss of fitness for removing repeated rules.
# With `sample` (rows of a sampled search), a candidate must raise the agreement on those rows, and
# keep the quality there within the limit and a margin, before it is scored on all of them: most
# candidates fail there, and every step taken still holds on all the rows. The margin: on the sample
# the quality is noisy enough to turn away steps that hold on all the rows. `tick` (for the progress
# bar) is called after each score on all the rows.
sharpen_model <- function(model, xe, y, data, tol, simplify_tol, sample = NULL, tick = NULL) {
  model <- tie_threshold(model)
  before <- length(model_system(model)$rules)
  system <- merge_same_conditions(model_system(model))
  merged <- before - length(system$rules)
  params <- model$search$params
  if (!is.na(simplify_tol)) {
    floor <- system_fitness(system, data, params) - simplify_tol
    repeat {
      gone <- FALSE
      for (r in rev(redundant_rules(system))) {
        if (length(system$rules) == 1) break
        candidate <- system
        candidate$rules <- candidate$rules[-r]
        candidate <- renumber_rules(candidate)
        if (isTRUE(system_fitness(candidate, data, params) >= floor)) {
          system <- candidate
          gone <- TRUE
          break
        }
      }
      if (!gone) break
    }
  }
  model <- with_system(model, system)
  start <- sharpen_score(model, xe, y)
  # Several classes: the ELSE rule names the one class that wins where no rule applies, when the
  # model allows it.
  single <- single_else(model)
  if (!is.null(single)) {
    s <- sharpen_score(with_system(model, single), xe, y)
    limit0 <- if (start[["better"]] > 0) start[["quality"]] - tol else start[["quality"]] * (1 + tol)
    if (!is.na(s[["agreement"]]) && s[["quality"]] >= limit0) {
      system <- single
      model <- with_system(model, system)
      start <- s
    }
  }
  best <- start
  limit <- if (start[["better"]] > 0) start[["quality"]] - tol else start[["quality"]] * (1 + tol)
  within <- function(s) if (s[["better"]] > 0) s[["quality"]] >= limit else s[["quality"]] <= limit
  if (!is.null(sample)) {
    xs <- xe[sample, , drop = FALSE]
    ys <- y[sample]
    best_s <- sharpen_score(model, xs, ys)
    # The quality a candidate keeps on the sample: the limit, less a margin for the noise of a sample.
    limit_s <- if (best_s[["better"]] > 0) best_s[["quality"]] - tol - SCREEN_MARGIN else
      best_s[["quality"]] * (1 + tol + SCREEN_MARGIN)
    screen <- function(candidate) {
      s <- sharpen_score(with_system(model, candidate), xs, ys)
      if (is.na(s[["agreement"]]) || !(s[["agreement"]] > best_s[["agreement"]])) return(NULL)
      if (if (s[["better"]] > 0) s[["quality"]] < limit_s else s[["quality"]] > limit_s) return(NULL)
      s
    }
  }
  # The limit stays and the agreement to beat only rises, so a candidate turned away once is turned
  # away again: a pass after a change meets most of the same candidates.
  refused <- character(0)
  refuse <- function(key) {
    refused <<- c(refused, key)
    FALSE
  }
  try_candidate <- function(candidate) {
    key <- system_key(candidate)
    if (key %in% refused) return(FALSE)
    if (!is.null(sample)) {
      s_sample <- screen(candidate)
      if (is.null(s_sample)) return(refuse(key))
    }
    s <- sharpen_score(with_system(model, candidate), xe, y)
    if (!is.null(tick)) tick()
    if (is.na(s[["agreement"]]) || !within(s)) return(refuse(key))
    if (!(s[["agreement"]] > best[["agreement"]])) return(refuse(key))
    system <<- candidate
    best <<- s
    if (!is.null(sample)) best_s <<- s_sample
    TRUE
  }
  repeat {
    if (!isTRUE(best[["agreement"]] < 1)) break
    changed <- FALSE
    inputs <- names(system$variables$input)
    # The sets of an input no rule uses change no prediction and no reading: with many inputs, most
    # candidates. Rules only lose conditions here, so an input once unused stays so.
    if (!is.null(sample))
      inputs <- intersect(inputs, unlist(lapply(system$rules, function(r) names(r$antecedents))))
    for (v in inputs) {
      for (k in seq_len(length(system$variables$input[[v]]) - 1)) {
        pos <- unname(unlist(system$variables$input[[v]]))
        if (pos[k] == pos[k + 1]) next
        mid <- pos[k] / 2 + pos[k + 1] / 2
        half <- (pos[k + 1] - pos[k]) / 4
        for (h in c(0, half)) {
          candidate <- system
          candidate$variables$input[[v]][[k]] <- mid - h
          candidate$variables$input[[v]][[k + 1]] <- mid + h
          if (try_candidate(candidate)) {
            changed <- TRUE
            break
          }
        }
      }
    }
    for (r in rev(seq_along(system$rules))) {
      if (length(system$rules) == 1) break
      candidate <- system
      candidate$rules <- candidate$rules[-r]
      if (try_candidate(renumber_rules(candidate))) changed <- TRUE
    }
    for (r in seq_along(system$rules)) {
      for (i in rev(seq_along(system$rules[[r]]$antecedents))) {
        if (length(system$rules[[r]]$antecedents) == 1) break
        candidate <- system
        candidate$rules[[r]]$antecedents <- candidate$rules[[r]]$antecedents[-i]
        if (try_candidate(candidate)) changed <- TRUE
      }
    }
    if (!changed) break
  }
  # The conditions of the rules name their sets' positions as they now are.
  model <- with_system(model, sync_rule_positions(system))
  model$rule_steps <- c(simplification = 0L, merged = merged, reading = before - merged - length(system$rules))
  model
}

# The system whose default rules say "yes" to the class that wins where no rule applies and "no"
# to every other class, or NULL when it has that already (or two classes, or no such sets).
single_else <- function(model) {
  rs <- model$response
  if (rs$type != "factor" || length(rs$levels) < 3) return(NULL)
  system <- model_system(model)
  thr <- output_thresholds(model)
  target <- rs$outputs[match(else_class(model), rs$levels)]
  defaults <- system$default_rules
  for (o in rs$outputs) {
    pos <- unlist(system$variables$output[[o]])
    want_yes <- o == target
    fits <- if (want_yes) pos >= thr[[o]] else pos < thr[[o]]
    if (!any(fits)) return(NULL)
    current <- match(condition_sets(defaults[o]), names(pos))
    if (!fits[current]) defaults[[o]] <- names(pos)[which(fits)[1]]
  }
  if (identical(defaults, system$default_rules)) return(NULL)
  system$default_rules <- defaults
  system
}

# Rules repeat the positions of their sets for the reader of a model file: keep them in step.
sync_rule_positions <- function(system) {
  system$rules <- lapply(system$rules, function(rule) {
    for (part in c("antecedents", "consequents")) {
      side <- if (part == "antecedents") "input" else "output"
      for (v in names(rule[[part]])) {
        cond <- rule[[part]][[v]]
        if (!is.list(cond)) next
        set <- names(cond)[1]
        rule[[part]][[v]] <- stats::setNames(list(system$variables[[side]][[v]][[set]]), set)
      }
    }
    rule
  })
  system
}

# Many classes as one search per class: each class against the rest, a two-class model of its own
# with its own fuzzy sets, the class being the one whose model answers "yes" the most. A single
# search of one output per class shares one rule budget and one set of memberships between all
# classes, and with many classes it underfits.

# From this many classes on, one_vs_rest = NULL learns one search per class.
ONE_VS_REST_CLASSES <- 4L

check_one_vs_rest <- function(one_vs_rest) {
  if (is.null(one_vs_rest)) return(invisible(NULL))
  if (!is.logical(one_vs_rest) || length(one_vs_rest) != 1 || is.na(one_vs_rest))
    stop_user("one_vs_rest must be NULL, TRUE or FALSE, not ", show_value(one_vs_rest))
  invisible(one_vs_rest)
}

uses_one_vs_rest <- function(one_vs_rest, rs) {
  many <- rs$type == "factor" && length(rs$levels) >= 3
  if (isTRUE(one_vs_rest) && !many)
    stop_user("one_vs_rest = TRUE needs a classification of three or more classes; this response ",
              if (rs$type == "factor") "has two" else "is numeric")
  if (is.null(one_vs_rest)) many && length(rs$levels) >= ONE_VS_REST_CLASSES else isTRUE(one_vs_rest)
}

is_one_vs_rest <- function(object) !is.null(object[["classes"]])

# The two-class response of one class against the rest: "NOT x" then "x", so that the rules read
# "IS x" and "IS NOT x".
class_response <- function(y, level) {
  chr <- as.character(y)
  factor(ifelse(chr == level, level, paste("NOT", level)), levels = c(paste("NOT", level), level))
}

# Every class search gets its share of the rule budget, so that the whole model has at most
# nb_rules rules when there are no more classes than that (at least one rule per class), and its
# own threshold when one per class is given. On glass (six classes), one rule per class came
# within a point of two per class, with half the rules. A large table (`large`: more rows than
# the default sample_rows, whatever the sample) gets at least two rules per class unless nb_rules
# is given: on mlbench's Shuttle (7 classes, 43,500 rows) one rule per class scored 0.967 and two
# 0.995, at the same time.
class_params <- function(params, j, k, large = FALSE) {
  given <- attr(params, "given")
  least <- if (large && !("nb_rules" %in% given)) 2 else 1
  params$global_params$nb_rules <- as.integer(max(least, floor(params$global_params$nb_rules / k)))
  thr <- unlist(params$fitness_params$output_vars_defuzz_thresholds)
  if (length(thr) == k) params$fitness_params$output_vars_defuzz_thresholds <- list(thr[j])
  attr(params, "given") <- given
  params
}

# The training table of every class search, in the order of the levels.
class_preparations <- function(x, y, response_name, params, objective, rs, large = FALSE) {
  k <- length(rs$levels)
  lapply(seq_len(k), function(j) {
    yj <- class_response(y, rs$levels[j])
    p <- prepare_training(x, yj, response_name, class_params(params, j, k, large), objective)
    p$y <- yj
    p
  })
}

# One seed per class, drawn from the model's seed; a class's restarts draw theirs from its own.
class_seeds <- function(seed, k) {
  with_local_seed(seed, sample.int(.Machine$integer.max, k))
}

# The model of all classes around the class models: the response, predictors and design of the
# whole task, the training predictions in the layout of a model of one output per class.
one_vs_rest_model <- function(models, seed, call, prep, design, y, rows = rep(TRUE, nrow(prep$xe))) {
  names(models) <- prep$rs$levels
  found <- Filter(has_system, models)
  fit <- NULL
  if (length(found) > 0) {
    metrics <- lapply(found, function(m) unlist(model_fit(m)$metrics))
    fit <- list(fitness = mean(vapply(found, function(m) model_fit(m)$fitness, numeric(1))),
                metrics = as.list(Reduce(`+`, metrics) / length(metrics)))
  }
  na_action <- design$na.action
  if (!is.null(design)) design$na.action <- NULL
  model <- structure(
    list(classes = models, search = list(), fit = fit, fitness_history = numeric(0), seed = seed,
         call = call, params = prep$params, response = prep$rs, predictors = prep$layout,
         input_ranges = models[[1]]$input_ranges, quantiles = models[[1]]$quantiles, terms = design$terms,
         design = design, na.action = na_action, training = NULL, time = NA_real_),
    class = c("vantrel_ovr", "vantrel"))
  y <- take_rows(y, rows)
  model$response$counts <- class_counts(prep$rs, y)
  xe <- take_rows(prep$xe, rows)
  model$training <- training_summary(model, xe, y)
  if (length(found) > 0)
    model$reading <- reading_agreement(model, xe, NULL, model$training$outputs, model$training$reading)
  model
}

# The model of one model per class from `class_models(sharpen)` and `combine(models)`. The reading
# step's tolerance is a loss of the whole model's training accuracy, but each class model's step may
# lose it once per class, and those losses add up in the class that wins: the whole model is held to
# the tolerance, with the step as asked, else the step without loss in any class model, else none.
one_vs_rest_within <- function(class_models, combine, sharpen) {
  tol <- sharpen_tolerance(sharpen)
  chosen <- combine(class_models(sharpen))
  if (is.na(tol)) return(chosen)
  accuracy <- function(model) {
    conf <- model$training$confusion
    if (is.null(conf) || sum(conf) == 0) NA_real_ else sum(diag(conf)) / sum(conf)
  }
  plain <- combine(class_models(FALSE))
  floor <- accuracy(plain) - tol - 1e-12
  if (is.na(floor) || isTRUE(accuracy(chosen) >= floor)) return(chosen)
  if (tol > 0) {
    strict <- combine(class_models(0))
    if (isTRUE(accuracy(strict) >= floor)) return(strict)
  }
  plain
}

# The outputs of every class model side by side, one column per class; a class model that found no
# system says "no" (0) everywhere.
one_vs_rest_outputs <- function(object, xe) {
  m <- vapply(object$classes, function(cm) {
    if (!has_system(cm)) return(rep(0, nrow(xe)))
    raw_outputs(cm, xe)[, 1]
  }, numeric(nrow(xe)))
  matrix(m, nrow = nrow(xe), dimnames = list(NULL, object$response$outputs))
}

# The per-rule tables of the class models stacked, with a first column naming the class and the
# rules numbered through as print numbers them (rule 1 of the second class follows the last rule of
# the first).
by_class <- function(object, table_of, rule_column) {
  offset <- 0L
  parts <- lapply(names(object$classes), function(cl) {
    tab <- table_of(object$classes[[cl]])
    tab[[rule_column]] <- tab[[rule_column]] + offset
    offset <<- offset + nb_shown_rules(object$classes[[cl]])
    cbind(data.frame(class = rep(cl, nrow(tab)), stringsAsFactors = FALSE), tab)
  })
  out <- do.call(rbind, parts)
  rownames(out) <- NULL
  out
}

nb_rules <- function(object) {
  if (is_one_vs_rest(object)) return(sum(vapply(object$classes, nb_rules, integer(1))))
  if (!has_system(object)) return(0L)
  length(model_system(object)$rules)
}

# The training fitness of every class model (NA for one that found nothing).
class_fitness <- function(object) {
  vapply(object$classes, function(m) if (has_system(m)) model_fit(m)$fitness else NA_real_, numeric(1))
}

# The fitness lost without the conditions on each input column; with one model per class, summed
# over the classes.
variable_importance <- function(object, columns) {
  parts <- if (is_one_vs_rest(object)) Filter(has_system, object$classes) else list(object)
  imp <- lapply(parts, function(m) {
    v <- m$statistics$importance
    if (is.null(v)) return(rep(NA_real_, length(columns)))
    out <- unname(v[columns])
    out[is.na(out)] <- 0
    out
  })
  Reduce(`+`, imp)
}

# The inference of every class model, laid out as that of one system with an output per class:
# the rules numbered through as print numbers them (a rule that repeats another is its line's), one
# default share, one reading of the ELSE rule and one output per class.
one_vs_rest_inference <- function(object, xe) {
  parts <- lapply(object$classes, function(cm) {
    if (!has_system(cm))
      return(list(levels = matrix(NA_real_, nrow(xe), 0), applies = matrix(NA_real_, nrow(xe), 0),
                  share = rep(NA_real_, nrow(xe)), value = rep(0, nrow(xe)), rules = character(0),
                  defaults = NA_character_))
    system <- model_system(cm)
    levels <- fire_levels(system, xe)
    inf <- infer_outputs(system, levels)
    tabs <- label_tables(cm)
    shown <- shown_rules(cm, tabs)
    list(levels = levels[, shown$index, drop = FALSE],
         applies = reading_levels(system, xe)[, shown$index, drop = FALSE],
         share = inf$default_share[, 1], value = inf$value[, 1],
         rules = shown$line, defaults = default_texts(cm, tabs))
  })
  outputs <- object$response$outputs
  through <- function(field) {
    m <- do.call(cbind, lapply(parts, `[[`, field))
    dimnames(m) <- list(rownames(xe), paste0("rule", seq_len(ncol(m))))
    m
  }
  column <- function(field) matrix(vapply(parts, `[[`, numeric(nrow(xe)), field), nrow = nrow(xe),
                                   dimnames = list(NULL, outputs))
  list(levels = through("levels"), applies = through("applies"), default_share = column("share"),
       value = column("value"), rules = unlist(lapply(parts, `[[`, "rules"), use.names = FALSE),
       class_rules = rep(names(object$classes), vapply(parts, function(p) length(p$rules), integer(1))),
       defaults = unlist(lapply(parts, `[[`, "defaults"), use.names = FALSE))
}

# Each class model scored on its class against the rest; the fitness and metrics of the whole are
# their means, as for the training fit.
one_vs_rest_eval <- function(object, xe, y) {
  found <- Filter(has_system, object$classes)
  reports <- lapply(names(found), function(cl) library_eval(found[[cl]], xe, class_response(y, cl)))
  fitness <- stats::setNames(vapply(reports, `[[`, numeric(1), "fitness"), names(found))
  metrics <- lapply(reports, function(r) user_metrics(object, r$metrics))
  list(fitness = mean(fitness), metrics = Reduce(`+`, metrics) / length(metrics),
       class_fitness = fitness)
}

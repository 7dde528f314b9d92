# The checks of a model file's content that the command-line tool makes too, in the same order and
# words (a fuzzy system that is whole, parameters of the right kind, sorted finite quantiles, the
# parts of "R" that the tool reads); then what only R reads of "R". A file that passes them can be
# printed, summarised and predicted; nothing in it is ever evaluated or looked up as code.

mc_path <- function(path) paste0("\"", path, "\"", collapse = " > ")

mc_refuse <- function(path, what) stop(paste0(mc_path(path), ": ", what), call. = FALSE)

mc_is_scalar <- function(x) !is.list(x) && length(x) == 1
# A number that is not a missing value (NaN is a number here, as in the library).
mc_is_number <- function(x) mc_is_scalar(x) && is.numeric(x) && (!is.na(x) || is.nan(x))
mc_is_finite <- function(x) mc_is_number(x) && is.finite(x)
mc_is_any_number <- function(x) mc_is_scalar(x) && is.numeric(x)
mc_is_string <- function(x) mc_is_scalar(x) && is.character(x)
mc_is_int <- function(x) mc_is_scalar(x) && is.integer(x) && !is.na(x)

mc_require_list <- function(parent, key, path) {
  x <- parent[[key]]
  if (!is.list(x)) mc_refuse(path, paste0("no \"", key, "\" list"))
  x
}

# A vector of strings as the writer writes it: a string, or a list of strings after ".vector".
mc_string_vector <- function(x, path) {
  if (mc_is_string(x)) return(x)
  if (!is.list(x) || length(x) == 0 || !identical(names(x)[1], ".vector") || !identical(x[[1]], "character"))
    mc_refuse(path, "not a vector of strings")
  values <- x[-1]
  values <- values[names(values) != ".attributes"]
  if (!all(vapply(values, mc_is_string, logical(1)))) mc_refuse(path, "not a vector of strings")
  unlist(values, use.names = FALSE)
}

mc_check_variables <- function(group, side, path, limits) {
  if (length(group) == 0) mc_refuse(path, "no variable")
  if (length(group) > limits[["max_variables"]])
    mc_refuse(path, paste0("more than ", format(limits[["max_variables"]], scientific = FALSE), " variables"))
  variables <- names(group)
  sets <- vector("list", length(group))
  for (i in seq_along(group)) {
    variable <- group[[i]]
    at <- c(path, variables[i])
    if (!is.list(variable)) mc_refuse(at, "not a list of sets")
    if (length(variable) == 0) mc_refuse(at, "no set")
    if (length(variable) > limits[["max_sets"]])
      mc_refuse(at, paste0("more than ", format(limits[["max_sets"]], scientific = FALSE), " sets"))
    # Set by set, as the tool checks: a value first, then its place after the one before.
    finite <- vapply(variable, mc_is_finite, logical(1))
    bad <- which(!finite)[1]
    known <- if (is.na(bad)) length(variable) else bad - 1L
    positions <- as.double(unlist(variable[seq_len(known)], use.names = FALSE))
    back <- which(diff(positions) < 0)[1]
    if (!is.na(back)) mc_refuse(at, "the set positions are not in order")
    if (!is.na(bad)) mc_refuse(c(at, names(variable)[bad]), "not a finite number")
    if (i > 1 && length(variable) != length(sets[[1]]))
      mc_refuse(at, paste0(length(variable), " sets where \"", variables[1], "\" has ", length(sets[[1]]),
                           "; every ", side, " variable has the same number of sets"))
    sets[[i]] <- names(variable)
  }
  index <- new.env(hash = TRUE, size = length(variables))
  for (i in seq_along(variables)) assign(variables[i], i, envir = index)
  list(variables = variables, sets = sets, index = index)
}

mc_check_condition <- function(condition, name, side, side_name, at, default = FALSE) {
  v <- get0(name, envir = side$index, inherits = FALSE)
  if (is.null(v)) mc_refuse(at, paste0("no ", side_name, " variable \"", name, "\""))
  sets <- side$sets[[v]]
  # The library reads a default rule's set only as a string.
  if (default && !mc_is_string(condition))
    mc_refuse(at, paste0("a default rule names its set as a string, such as \"", sets[1], "\""))
  if (mc_is_string(condition)) {
    set <- condition
  } else if (is.list(condition) && length(condition) == 1) {
    set <- names(condition)
  } else {
    mc_refuse(at, paste0("not one set of \"", name, "\""))
  }
  s <- match(set, sets)
  if (is.na(s)) mc_refuse(at, paste0("no set \"", set, "\" of \"", name, "\""))
  if (is.list(condition)) {
    # The value repeats the set's position for the reader; "variables" holds the one that counts.
    if (!mc_is_finite(condition[[1]])) mc_refuse(c(at, set), "not a finite number")
  }
}

mc_check_conditions <- function(rule, key, side, side_name, at) {
  conditions <- mc_require_list(rule, key, at)
  if (length(conditions) == 0) mc_refuse(c(at, key), "no condition")
  nm <- names(conditions)
  for (i in seq_along(conditions)) mc_check_condition(conditions[[i]], nm[i], side, side_name, c(at, key, nm[i]))
}

mc_check_system <- function(system, path, limits) {
  variables <- mc_require_list(system, "variables", path)
  rules <- mc_require_list(system, "rules", path)
  defaults <- mc_require_list(system, "default_rules", path)
  input <- mc_check_variables(mc_require_list(variables, "input", c(path, "variables")), "input",
                              c(path, "variables", "input"), limits)
  output <- mc_check_variables(mc_require_list(variables, "output", c(path, "variables")), "output",
                               c(path, "variables", "output"), limits)
  if (length(rules) > limits[["max_rules"]])
    mc_refuse(c(path, "rules"), paste0("more than ", format(limits[["max_rules"]], scientific = FALSE), " rules"))
  rule_names <- names(rules)
  for (i in seq_along(rules)) {
    at <- c(path, "rules", rule_names[i])
    if (!is.list(rules[[i]])) mc_refuse(at, "not a rule")
    mc_check_conditions(rules[[i]], "antecedents", input, "input", at)
    mc_check_conditions(rules[[i]], "consequents", output, "output", at)
  }
  nm <- names(defaults)
  for (i in seq_along(defaults))
    mc_check_condition(defaults[[i]], nm[i], output, "output", c(path, "default_rules", nm[i]), default = TRUE)
  for (v in output$variables)
    if (is.null(defaults[[v]])) mc_refuse(c(path, "default_rules"), paste0("no default rule for \"", v, "\""))
}

# ---- parameters: every key known, every value of its kind ----

mc_params_reference <- function() {
  ref <- params_for_library(vantrel_params())
  ref$fitness_params$metrics_weights <- stats::setNames(as.list(rep(0, length(metric_keys))), metric_keys)
  ref
}

mc_number_groups <- c("output_vars_defuzz_thresholds", "features_weights")

mc_reference_paths <- function(ref, prefix = "") {
  out <- character(0)
  for (k in names(ref)) {
    p <- if (nzchar(prefix)) paste0(prefix, ".", k) else k
    out <- c(out, stats::setNames(p, k))
    if (is.list(ref[[k]]) && !(k %in% mc_number_groups)) out <- c(out, mc_reference_paths(ref[[k]], p))
  }
  out
}

mc_param_refuse <- function(path, requirement) stop(paste0("parameter '", path, "' must be ", requirement), call. = FALSE)

mc_is_integral <- function(x) {
  if (!mc_is_scalar(x)) return(FALSE)
  if (is.integer(x)) return(TRUE)
  is.double(x) && !is.na(x) && x > -2147483649 && x < 2147483648 && x == trunc(x)
}

mc_check_param_group <- function(given, ref, path, root) {
  for (k in names(given)) {
    p <- if (nzchar(path)) paste0(path, ".", k) else k
    if (!(k %in% names(ref))) {
      siblings <- stats::setNames(if (nzchar(path)) paste0(path, ".", names(ref)) else names(ref), names(ref))
      hint <- nearest_hint(k, names(siblings))
      everywhere <- mc_reference_paths(root)
      found <- if (nzchar(hint)) siblings[[sub("'\\?$", "", sub("^; did you mean '", "", hint))]] else {
        h <- nearest_hint(k, names(everywhere))
        if (nzchar(h)) everywhere[[which(names(everywhere) == sub("'\\?$", "", sub("^; did you mean '", "", h)))[1]]] else ""
      }
      stop(paste0("unknown parameter '", p, "'", if (nzchar(found)) paste0("; did you mean '", found, "'?")),
           call. = FALSE)
    }
    value <- given[[k]]
    expected <- ref[[k]]
    if (k %in% mc_number_groups) {
      if (!is.list(value)) {
        if (k == "output_vars_defuzz_thresholds" && mc_is_number(value)) next
        mc_param_refuse(p, "a list of numbers")
      }
      for (j in names(value)) if (!mc_is_number(value[[j]])) mc_param_refuse(paste0(p, ".", j), "a number")
    } else if (is.list(expected)) {
      if (!is.list(value)) mc_param_refuse(p, "a list")
      mc_check_param_group(value, expected, p, root)
    } else if (is.logical(expected)) {
      if (!(mc_is_scalar(value) && is.logical(value) && !is.na(value))) mc_param_refuse(p, "true or false")
    } else if (is.integer(expected)) {
      if (!mc_is_integral(value)) mc_param_refuse(p, "an integer")
    } else {
      if (mc_is_scalar(value) && is.integer(value)) mc_param_refuse(p, "a real number, written with a decimal point (1.0, not 1)")
      if (!(mc_is_scalar(value) && is.double(value))) mc_param_refuse(p, "a real number")
    }
  }
}

mc_check_params <- function(params, path = "params") {
  if (!is.list(params)) mc_refuse(path, "not a list")
  ref <- mc_params_reference()
  tryCatch(mc_check_param_group(params, ref, "", ref),
           error = function(e) mc_refuse(path, conditionMessage(e)))
  at <- c(path, "fitness_params", "output_vars_defuzz_thresholds")
  thresholds <- params$fitness_params[["output_vars_defuzz_thresholds"]]
  if (is.null(thresholds)) mc_refuse(at, "missing; one threshold, or one per output, is needed")
  if (if (is.list(thresholds)) length(thresholds) == 0 else !mc_is_finite(thresholds)) mc_refuse(at, "not a finite number")
  if (is.list(thresholds))
    for (j in names(thresholds)) if (!mc_is_finite(thresholds[[j]])) mc_refuse(c(at, j), "not a finite number")
}

# ---- fit, quantiles, and what the tool reads of "R" ----

mc_check_fit <- function(fit) {
  if (!is.list(fit)) mc_refuse("fit", "not a list")
  if (!is.null(fit[["fitness"]]) && !mc_is_any_number(fit[["fitness"]])) mc_refuse(c("fit", "fitness"), "not a number")
  # The rows and the seed are those a model was learnt from, as 'vantrel learn' writes them, with
  # the rows of a sampled search.
  for (k in c("generations", "rows", "seed", "search_rows")) {
    g <- fit[[k]]
    if (!is.null(g) && !(mc_is_int(g) && g >= 0)) mc_refuse(c("fit", k), "not a whole number of at least 0")
  }
  metrics <- fit[["metrics"]]
  if (is.null(metrics)) return(invisible())
  if (!is.list(metrics)) mc_refuse(c("fit", "metrics"), "not a list")
  for (k in names(metrics)) if (!mc_is_any_number(metrics[[k]])) mc_refuse(c("fit", "metrics", k), "not a number")
  for (k in c("true_positives", "false_positives", "true_negatives", "false_negatives")) {
    x <- metrics[[k]]
    if (!is.null(x) && !(mc_is_finite(x) && x >= 0 && x == floor(x)))
      mc_refuse(c("fit", "metrics", k), "not a count (a whole number of at least 0)")
  }
}

mc_check_quantiles <- function(quantiles, system) {
  if (!is.list(quantiles)) mc_refuse("quantiles", "not a list")
  for (side in names(quantiles)) {
    if (!(side %in% c("input", "output"))) mc_refuse(c("quantiles", side), "neither \"input\" nor \"output\"")
    group <- quantiles[[side]]
    if (!is.list(group)) mc_refuse(c("quantiles", side), "not a list")
    own <- names(system$variables[[side]])
    known <- names(group) %in% own
    for (i in seq_along(group)) {
      v <- names(group)[i]
      at <- c("quantiles", side, v)
      if (!known[i]) mc_refuse(at, paste0("no ", side, " variable of that name"))
      q <- group[[i]]
      sorted <- is.list(q) && length(q) == length(QUANTILE_PROBS) && all(vapply(q, mc_is_finite, logical(1)))
      if (sorted) sorted <- !is.unsorted(unlist(q, use.names = FALSE))
      if (!sorted) mc_refuse(at, paste0(length(QUANTILE_PROBS), " finite numbers in order are needed"))
    }
  }
}

# The numbers of a vector as the writer writes it (a number, or numbers after ".vector"), NULL for
# anything else.
mc_number_vector <- function(x) {
  if (mc_is_any_number(x)) return(as.double(x))
  if (!is.list(x) || length(x) == 0 || !identical(names(x)[1], ".vector") ||
      !(identical(x[[1]], "integer") || identical(x[[1]], "double"))) return(NULL)
  values <- x[-1]
  values <- values[names(values) != ".attributes"]
  if (!all(vapply(values, mc_is_any_number, logical(1)))) return(NULL)
  as.double(unlist(values, use.names = FALSE))
}

mc_whole_counts <- function(x, n) {
  v <- mc_number_vector(x)
  length(v) == n && all(is.finite(v) & v >= 0 & v == floor(v))
}

# A predictor as the package describes it: its name, kind, columns and levels.
mc_predictor <- function(var) {
  if (!is.list(var) || !mc_is_string(var[["name"]]) || !mc_is_string(var[["type"]]) ||
      !(var[["type"]] %in% c("numeric", "logical", "factor", "ordered")) || is.null(var[["columns"]]))
    return(FALSE)
  strings <- function(x) is.null(x) || !inherits(tryCatch(mc_string_vector(x, "x"), error = function(e) e), "error")
  strings(var[["columns"]]) && strings(var[["levels"]]) &&
    (is.null(var[["binary"]]) || (mc_is_scalar(var[["binary"]]) && is.logical(var[["binary"]]) && !is.na(var[["binary"]])))
}

mc_check_r_part <- function(r, system, limits) {
  if (!is.list(r)) mc_refuse("R", "not a list")
  response <- mc_require_list(r, "response", "R")
  at <- c("R", "response")
  type <- response[["type"]]
  if (!(mc_is_string(type) && type %in% c("factor", "numeric"))) mc_refuse(c(at, "type"), "neither \"factor\" nor \"numeric\"")
  if (!mc_is_string(response[["name"]])) mc_refuse(c(at, "name"), "not a string")
  if (is.null(response[["outputs"]])) mc_refuse(c(at, "outputs"), "missing")
  outputs <- mc_string_vector(response[["outputs"]], c(at, "outputs"))
  if (!identical(outputs, names(system$variables$output)))
    mc_refuse(c(at, "outputs"), "not the output variables of the fuzzy system")
  if (type == "factor") {
    if (is.null(response[["levels"]])) mc_refuse(c(at, "levels"), "missing")
    levels <- mc_string_vector(response[["levels"]], c(at, "levels"))
    expected <- if (length(levels) == 2) 1L else length(levels)
    if (length(levels) < 2 || length(outputs) != expected)
      mc_refuse(c(at, "levels"), "not one class per output (or two classes for one output)")
  }
  predictors <- r[["predictors"]]
  if (!is.null(predictors)) {
    if (!is.list(predictors) || is.null(predictors[["columns"]])) mc_refuse(c("R", "predictors"), "no \"columns\"")
    columns <- mc_string_vector(predictors[["columns"]], c("R", "predictors", "columns"))
    if (!identical(columns, names(system$variables$input)))
      mc_refuse(c("R", "predictors", "columns"), "not the input variables of the fuzzy system")
  }
  if (type == "factor" && !is.null(response[["counts"]]) &&
      !mc_whole_counts(response[["counts"]], length(mc_string_vector(response[["levels"]], c(at, "levels")))))
    mc_refuse(c(at, "counts"), "not one count per class")
  if (!is.null(predictors) && !is.null(predictors[["vars"]])) {
    vars <- predictors[["vars"]]
    if (!is.list(vars)) mc_refuse(c("R", "predictors", "vars"), "not a list")
    for (i in seq_along(vars))
      if (!mc_predictor(vars[[i]])) mc_refuse(c("R", "predictors", "vars", names(vars)[i]), "not a predictor's description")
  }
  for (key in c("simplified", "sharpened")) {
    flag <- r[[key]]
    if (!is.null(flag) && !(mc_is_scalar(flag) && is.logical(flag) && !is.na(flag)))
      mc_refuse(c("R", key), "neither true nor false")
  }
  if (!is.null(r[["rule_steps"]]) && !mc_whole_counts(r[["rule_steps"]], 3))
    mc_refuse(c("R", "rule_steps"), "not the counts of the rules each step removed")
  rd <- r[["reading"]]
  if (!is.null(rd)) {
    rmse <- if (is.list(rd) && !is.null(rd[["rmse"]])) mc_number_vector(rd[["rmse"]])
    if (!is.list(rd) || (!is.null(rd[["agreement"]]) && !mc_is_any_number(rd[["agreement"]])) ||
        (!is.null(rd[["rmse"]]) && length(rmse) != 2))
      mc_refuse(c("R", "reading"), "not the agreement of the reading")
  }
  search <- r[["search"]]
  if (!is.null(search)) {
    if (!is.list(search)) mc_refuse(c("R", "search"), "not a list")
    if (length(search) > 0)
      mc_check_system(mc_require_list(search, "fuzzy_system", c("R", "search")), c("R", "search", "fuzzy_system"), limits)
  }
}

# The checks the tool makes, on the tree the grammar gave.
check_model_file <- function(tree, limits = model_file_limits()) {
  for (key in c("fuzzy_system", "params"))
    if (!is.list(tree[[key]]))
      stop("no \"", key, "\" list; write the file with vantrel_write() or 'vantrel learn'", call. = FALSE)
  mc_check_system(tree$fuzzy_system, "fuzzy_system", limits)
  mc_check_params(tree$params)
  if (!is.null(tree[["fit"]])) mc_check_fit(tree[["fit"]])
  if (!is.null(tree[["quantiles"]])) mc_check_quantiles(tree[["quantiles"]], tree$fuzzy_system)
  if (!is.null(tree[["R"]])) mc_check_r_part(tree[["R"]], tree$fuzzy_system, limits)
  invisible(tree)
}

# One model file for R and the command-line tool: the library's named-list text format, written and
# read in R, since the compiled routines only exchange R objects.

# ---- R objects in the text form ----

# What R keeps beyond single values and named lists: vectors with their type and attributes
# (names, levels, dim, class, ...), unnamed lists and NULL. A value or named list without other
# attributes is written as it is, so the common parts stay readable.
r_encode <- function(x) {
  if (is.null(x)) return(list(.null = TRUE))
  if (!is.atomic(x) && !is.list(x))
    stop_user("cannot write a value of type ", typeof(x), " to a model file")
  attrs <- attributes(x)
  plain_names <- !is.null(names(x)) && all(nzchar(names(x))) && !anyNA(names(x)) &&
    !anyDuplicated(names(x)) && !any(startsWith(names(x), "."))
  if (is.list(x) && identical(names(attrs), "names") && plain_names) return(lapply(x, r_encode))
  if (is.atomic(x) && is.null(attrs) && length(x) == 1 && !(is.logical(x) && is.na(x)) &&
      !(is.character(x) && is.na(x)))
    return(x)
  bare <- x
  attributes(bare) <- NULL
  values <- if (is.list(x)) lapply(bare, r_encode) else as.list(bare)
  if (is.character(x) && anyNA(x)) stop_user("cannot write a missing string to a model file")
  out <- c(list(.vector = typeof(x)), stats::setNames(values, seq_along(values)))
  if (length(attrs) > 0) out$.attributes <- r_encode(attrs)
  out
}

# What a file's "R" part may hold: the kinds of vector, attributes and classes that models have.
# Anything else is refused: a class or an attribute from a file would choose the code that R runs
# on the value (a method, a print function).
R_VECTOR_TYPES <- c("logical", "integer", "double", "character", "list")
R_ATTRIBUTES <- c("names", "class", "levels", "dim", "dimnames", "row.names", "given")
R_CLASSES <- c("factor", "ordered", "table", "data.frame", "vantrel_params", "omit", "exclude")

r_decode <- function(x, path = "R") {
  if (!is.list(x)) return(x)
  nm <- names(x)
  if (identical(nm[1], ".null")) {
    if (length(x) != 1 || !isTRUE(x[[1]])) mc_refuse(c(path, ".null"), "not alone and true")
    return(NULL)
  }
  if (!identical(nm[1], ".vector")) {
    out <- lapply(seq_along(x), function(i) r_decode(x[[i]], c(path, nm[i])))
    names(out) <- nm
    return(out)
  }
  type <- x[[1]]
  if (!(mc_is_string(type) && type %in% R_VECTOR_TYPES))
    mc_refuse(c(path, ".vector"), paste0("not a kind of vector that a model holds (",
                                         paste(R_VECTOR_TYPES, collapse = ", "), ")"))
  values <- x[-1]
  attrs <- values[[".attributes"]]
  values <- values[names(values) != ".attributes"]
  if (type == "list") {
    vn <- names(values)
    v <- lapply(seq_along(values), function(i) r_decode(values[[i]], c(path, vn[i])))
  } else {
    fits <- switch(type,
                   character = function(e) mc_is_string(e),
                   logical = function(e) mc_is_scalar(e) && (is.logical(e) || identical(e, NA_integer_)),
                   integer = function(e) mc_is_scalar(e) && is.integer(e),
                   double = function(e) mc_is_scalar(e) && is.numeric(e))
    ok <- vapply(values, fits, logical(1))
    if (!all(ok)) mc_refuse(c(path, names(values)[!ok][1]), paste0("not a value of a vector of kind ", type))
    v <- vector(type, 0)
    if (length(values) > 0) {
      v <- unlist(values, use.names = FALSE)
      storage.mode(v) <- type
    }
  }
  if (!is.null(attrs)) {
    a <- r_decode(attrs, c(path, ".attributes"))
    if (!is.list(a) || is.null(names(a))) mc_refuse(c(path, ".attributes"), "not a list of attributes")
    unknown <- setdiff(names(a), R_ATTRIBUTES)
    if (length(unknown) > 0)
      mc_refuse(c(path, ".attributes", unknown[1]), "not an attribute that a model holds")
    if (!is.null(a$class) && !(is.character(a$class) && all(a$class %in% R_CLASSES)))
      mc_refuse(c(path, ".attributes", "class"), paste0("not a class that a model holds (",
                                                        paste(R_CLASSES, collapse = ", "), ")"))
    v <- tryCatch({
      attributes(v) <- a
      v
    }, error = function(e) mc_refuse(c(path, ".attributes"), conditionMessage(e)))
  }
  v
}

# ---- writing and reading models ----

# A regression learns its response rescaled to [0, 1]; the file's system predicts in the response's
# units, so that the tool's predictions are R's.
unscaled_system <- function(fit) {
  sys <- model_system(fit)
  f <- function(v) unscale_response(fit, v)
  sys$variables$output <- lapply(sys$variables$output, function(sets) lapply(sets, f))
  sys$rules <- lapply(sys$rules, function(rule) {
    rule$consequents <- lapply(rule$consequents, function(sets) lapply(sets, f))
    rule
  })
  sys
}

# The system R predicts with, from the file's: the output sets back on the [0, 1] scale. A set
# the file holds as written takes the search's own value; one edited in the file is rescaled.
scaled_system <- function(sys, search, response) {
  span <- diff(response$range)
  scale_set <- function(v, set) {
    own <- search$fuzzy_system$variables$output[[v]][[set]]
    value <- sys$variables$output[[v]][[set]]
    if (!is.null(own) && identical(own * span + response$range[1], value)) own
    else (value - response$range[1]) / span
  }
  scaled <- lapply(stats::setNames(nm = names(sys$variables$output)), function(v)
    lapply(stats::setNames(nm = names(sys$variables$output[[v]])), function(set) scale_set(v, set)))
  sys$variables$output <- scaled
  sys$rules <- lapply(sys$rules, function(rule) {
    rule$consequents <- stats::setNames(lapply(names(rule$consequents), function(v) {
      set <- names(rule$consequents[[v]])[1]
      stats::setNames(list(scaled[[v]][[set]]), set)
    }), names(rule$consequents))
    rule
  })
  sys
}

# The 101 quantiles of each variable, in the file's units, under a key the library's readers pass
# over: the command-line tool labels the sets from them as R does.
file_quantiles <- function(fit) {
  as_items <- function(q) lapply(q, function(v) stats::setNames(as.list(v), seq_along(v)))
  out <- list(input = as_items(fit$quantiles$input))
  if (fit$response$type == "numeric" && !is.null(fit$quantiles$output))
    out$output <- as_items(lapply(fit$quantiles$output, function(v) unscale_response(fit, v)))
  out
}

read_quantiles <- function(part) {
  if (!is.list(part)) return(NULL)
  lapply(part, function(side) lapply(side, function(v) as.double(unlist(v, use.names = FALSE))))
}

# The formula's terms as text: the formula, and the variables as evaluated on new data (poly() and
# scale() keep their coefficients there), written so that they parse back to the same numbers.
design_part <- function(design) {
  if (is.null(design)) return(NULL)
  tt <- design$terms
  text <- function(x) paste(deparse(x, width.cutoff = 500L, control = c("keepNA", "keepInteger", "niceNames", "showAttributes", "hexNumeric")),
                            collapse = " ")
  predvars <- attr(tt, "predvars")
  # Coefficients are values inside the call; read back they are calls that make the same values.
  if (!is.null(predvars) && !identical(text(str2lang(text(predvars))), text(predvars)))
    stop_user("the formula's terms cannot be written to a model file and read back as they are; ",
              "write the transformed columns into the data and learn from them")
  out <- design[setdiff(names(design), "terms")]
  c(list(formula = text(stats::formula(tt)), predvars = if (!is.null(predvars)) text(predvars),
         dataClasses = attr(tt, "dataClasses")), out)
}

# predict() evaluates a formula's calls on new data, and update() a model's call, so a file can only
# bring calls of functions that compute values: any other name in a file that came from elsewhere
# would run code when the model is used.
FORMULA_CALLS <- c("~", "+", "-", "*", "/", "^", ":", "%in%", "(", "==", "!=", "<", ">", "<=",
                   ">=", "&", "|", "!", "I", "log", "log2", "log10", "log1p", "exp", "expm1",
                   "sqrt", "abs", "sign", "round", "floor", "ceiling", "pmin", "pmax", "sin",
                   "cos", "tan", "poly", "scale", "factor", "as.factor", "ordered", "as.numeric",
                   "as.integer", "as.logical", "cut", "ifelse", "list", "c")
# A call may also select and reshape its data.
CALL_CALLS <- c(FORMULA_CALLS, "vantrel", "[", "[[", "$", "subset", "transform", "na.omit", "head",
                "tail", "data.frame", "droplevels", "seq", "seq_len", "rep", "vantrel_params")
# Contrasts are looked up by name when new data is encoded.
CONTRAST_FUNCTIONS <- c("contr.treatment", "contr.sum", "contr.helmert", "contr.poly", "contr.SAS")

# stats::name as a value, not called: a name of a namespace that is loaded already.
is_reference <- function(e) {
  length(e) == 3 && identical(e[[1]], as.name("::")) && is.symbol(e[[2]]) && is.symbol(e[[3]]) &&
    as.character(e[[2]]) %in% c("stats", "base", "Rvantrel")
}

# The functions an expression calls: a name, or stats::name and base::name; "" stands for a
# function that the expression computes.
called_functions <- function(expr) {
  out <- character(0)
  walk <- function(e) {
    if (!is.call(e)) return()
    f <- e[[1]]
    if (is.symbol(f)) {
      out <<- c(out, as.character(f))
    } else if (is.call(f) && length(f) == 3 && identical(f[[1]], as.name("::")) && is.symbol(f[[2]]) &&
               is.symbol(f[[3]]) && as.character(f[[2]]) %in% c("stats", "base", "Rvantrel")) {
      out <<- c(out, as.character(f[[3]]))
    } else {
      out <<- c(out, "")
      if (is.call(f)) walk(f)
    }
    for (i in seq_along(e)[-1]) if (is.call(e[[i]]) && !is_reference(e[[i]])) walk(e[[i]])
  }
  walk(expr)
  unique(out)
}

# The expression of a text, when it calls only `allowed` functions; NULL with `why` set otherwise.
checked_code <- function(text, allowed) {
  expr <- tryCatch(str2lang(text), error = function(e) NULL)
  if (is.null(expr)) return(structure(list(), why = "it cannot be read as R code"))
  bad <- setdiff(called_functions(expr), allowed)
  if (length(bad) > 0)
    return(structure(list(), why = if (nzchar(bad[1])) paste0("it calls '", bad[1], "'") else
      "it computes the function it calls"))
  expr
}

# model.frame() calls the na.action of a vantrel() call on the data: a call from a file may only
# name R's own. The argument is found as R would bind it, whichever method the call reaches (the
# formula method directly, or through the default one), by name, partial name or position.
NA_ACTIONS <- c("na.omit", "na.exclude", "na.fail", "na.pass")

is_vantrel_call <- function(e) {
  f <- e[[1]]
  identical(f, as.name("vantrel")) ||
    (is.call(f) && length(f) == 3 && identical(f[[1]], as.name("::")) &&
       identical(f[[2]], as.name("Rvantrel")) && identical(f[[3]], as.name("vantrel")))
}

na_action_problem <- function(cl) {
  bound <- function(definition, call) tryCatch(match.call(definition, call), error = function(e) NULL)
  renamed <- function(call, from, to) {
    if (is.null(call) || is.null(names(call))) return(call)
    hit <- match(names(call), from)
    names(call)[!is.na(hit)] <- to[hit[!is.na(hit)]]
    call
  }
  direct <- bound(vantrel.formula, cl)
  if (is.null(direct)) return("its arguments are not those of vantrel()")
  routes <- list(direct, bound(vantrel.formula, renamed(direct, "x", "formula")),
                 bound(vantrel.formula, renamed(bound(vantrel.default, cl), c("x", "y"), c("data", "formula"))))
  for (m in routes) {
    if (is.null(m) || !("na.action" %in% names(m))) next
    a <- m[["na.action"]]
    if (is.call(a) && length(a) == 3 && identical(a[[1]], as.name("::")) && identical(a[[2]], as.name("stats")))
      a <- a[[3]]
    if (!(is.symbol(a) && as.character(a) %in% NA_ACTIONS))
      return(paste0("its na.action is '", deparse(m[["na.action"]], width.cutoff = 60L, nlines = 1L),
                    "', where only ", paste(NA_ACTIONS[-4], collapse = ", "), " or ", NA_ACTIONS[4], " are read"))
  }
  NULL
}

# The call as an expression, when it calls only functions that compute values on data and every
# vantrel() in it has an na.action of R's own; NULL with `why` set otherwise.
checked_call <- function(text) {
  expr <- checked_code(text, CALL_CALLS)
  if (is.list(expr)) return(expr)
  why <- NULL
  walk <- function(e) {
    if (!is.call(e) || !is.null(why)) return()
    if (is_vantrel_call(e)) why <<- na_action_problem(e)
    for (part in as.list(e)) walk(part)
  }
  walk(expr)
  if (!is.null(why)) return(structure(list(), why = why))
  expr
}

check_formula_calls <- function(text, what = "the formula") {
  expr <- checked_code(text, FORMULA_CALLS)
  if (is.list(expr))
    stop_user(what, " of the model file cannot be used: ", attr(expr, "why"), ", which vantrel_read() ",
              "does not run from a file; only arithmetic, comparisons and common transformations (log, ",
              "sqrt, poly, scale, factor, ...) are read back: learn the model again in R")
  expr
}

# The call as text, when reading it back would pass: update() runs it.
call_text <- function(call) {
  if (is.null(call)) return(NULL)
  text <- paste(deparse(call, width.cutoff = 500L), collapse = " ")
  if (nchar(text, "bytes") > model_file_limits()[["max_string_bytes"]] || is.list(checked_call(text)))
    return(NULL)
  text
}

design_from_part <- function(part) {
  if (is.null(part)) return(NULL)
  if (!is.list(part)) stop("\"R\" > \"design\": not a list", call. = FALSE)
  for (key in c("formula", "predvars"))
    if (!is.null(part[[key]]) && !mc_is_string(part[[key]])) mc_refuse(c("R", "design", key), "not a string")
  formula <- check_formula_calls(part$formula)
  if (!is.call(formula) || !identical(formula[[1]], as.name("~")))
    mc_refuse(c("R", "design", "formula"), "not a formula")
  # Built without evaluating anything: the formula's own call is data.
  formula <- structure(formula, class = "formula", .Environment = globalenv())
  tt <- stats::delete.response(stats::terms(formula))
  if (!is.null(part$predvars)) attr(tt, "predvars") <- check_formula_calls(part$predvars, "the formula's variables")
  classes <- part$dataClasses
  if (!is.null(classes)) {
    if (!is.character(classes) || is.null(names(classes)) ||
        !all(grepl("^(numeric|logical|factor|ordered|character|other|nmatrix\\.[0-9]+)$", classes)))
      mc_refuse(c("R", "design", "dataClasses"), "not the classes of the formula's variables")
    attr(tt, "dataClasses") <- classes
  }
  contrasts <- part$contrasts
  if (!is.null(contrasts)) {
    known <- function(x) (is.character(x) && length(x) == 1 && x %in% CONTRAST_FUNCTIONS) ||
      (is.double(x) && length(dim(x)) == 2 && all(is.finite(x)))
    if (!is.list(contrasts) || !all(vapply(contrasts, known, logical(1))))
      mc_refuse(c("R", "design", "contrasts"), paste0("not contrast matrices or the names ",
                                                      paste(CONTRAST_FUNCTIONS, collapse = ", ")))
  }
  xlevels <- part$xlevels
  if (!is.null(xlevels) && !(is.list(xlevels) && all(vapply(xlevels, is.character, logical(1)))))
    mc_refuse(c("R", "design", "xlevels"), "not the levels of the formula's factors")
  for (key in c("plain", "matrix_terms", "column_terms"))
    if (!is.null(part[[key]]) && !is.character(part[[key]])) mc_refuse(c("R", "design", key), "not strings")
  design <- part[setdiff(names(part), c("formula", "predvars", "dataClasses"))]
  c(list(terms = tt), design)
}

# The search's system as the library describes one, rules named rule1, rule2, ...: the tool reads
# it from the "R" part as a system, where a list without names would be an R vector.
plain_search <- function(search) {
  rules <- search$fuzzy_system$rules
  if (length(rules) > 0 && is.null(names(rules))) search$fuzzy_system$rules <- stats::setNames(rules, paste0("rule", seq_along(rules)))
  search
}

#' Write a model to a file, and read it back
#'
#' \code{vantrel_write} writes a model in the text format of the command-line tool \code{vantrel}:
#' the file holds the model's fuzzy system (the simplified one that \code{predict} uses, under
#' \code{"fuzzy_system"}), its fit (\code{"fit"}) and parameters (\code{"params"}), which
#' \code{vantrel predict}, \code{vantrel eval} and \code{vantrel rules} read; the 101 quantiles of
#' every variable that the labels of the rules are read from (\code{"quantiles"}); and under the
#' key \code{"R"}, which the tool ignores, the rest of the model: the encoding of the response and
#' the predictors, the formula, the search's own result, the training predictions and the
#' statistics of the rules. Numbers are written in full precision: a model read back predicts,
#' prints and summarises exactly as the model written.
#'
#' The tool sees the library's columns: numeric and logical predictors under their names, an
#' unordered factor as its 0/1 columns \code{name=level}, an ordered factor as its level codes. It
#' predicts one column per output: the 0/1-scale output of a two-class model, one column per class
#' for more classes, and for a regression the response in its own units (the file's output sets are
#' written in those units).
#'
#' A formula is stored as text with the levels and contrasts of its factors and the coefficients
#' of terms such as \code{poly(x, 2)} or \code{scale(x)}; its functions are looked up in the
#' global environment when the model is read back. The call of the model is written only when
#' reading it back runs nothing but \code{vantrel()} on data (\code{update()} runs it).
#'
#' Model files are meant to be shared, and reading one runs no code. \code{vantrel_read} reads the
#' strict grammar that the tool reads too, within the limits of
#' \code{system.file("limits", "model_file.txt", package = "Rvantrel")} (at most 64 MiB, lists
#' nested 64 deep, names and values of 65,536 bytes, 1,048,576 items, 100,000 variables, 1,000 sets
#' per variable, 10,000 rules), and checks what a model needs (sets at finite positions in order,
#' rules that name existing variables and sets, parameters of their kinds, sorted finite
#' quantiles), refusing the file with a message that names the line and column, or the key. From
#' the \code{"R"} part it reads only vectors of the basic kinds, with the attributes and classes a
#' model holds; a formula that calls anything but arithmetic, comparisons and common
#' transformations, contrasts other than \code{contr.treatment}, \code{contr.sum},
#' \code{contr.helmert}, \code{contr.poly} and \code{contr.SAS}, and a call that would run more
#' than \code{vantrel()} on data (or whose \code{na.action} is not \code{na.omit},
#' \code{na.exclude}, \code{na.fail} or \code{na.pass}) are refused. The README's "Model
#' files" section gives the grammar.
#'
#' \code{vantrel_read} reads a file written by \code{vantrel_write} or by \code{vantrel learn}. A
#' file of the tool becomes a model whose predictors are the input variables of the system and whose
#' response is its output variable, predicted as a number (a matrix, one column per output, for a
#' system of several outputs); \code{predict}, \code{print}, \code{plot}, \code{coef} and
#' \code{vantrel_eval} take it.
#'
#' @param fit a model from \code{\link{vantrel}}.
#' @param file the path of the model file.
#' @return \code{vantrel_write}: \code{file}, invisibly. \code{vantrel_read}: a model of class
#'   \code{"vantrel"}.
#' @seealso \code{\link{vantrel}}, \code{\link{predict.vantrel}}
#' @examples
#' fit <- vantrel(Species ~ ., iris, seed = 1, max_generations = 20)
#' file <- tempfile(fileext = ".txt")
#' vantrel_write(fit, file)
#' fit2 <- vantrel_read(file)
#' identical(predict(fit, iris), predict(fit2, iris))
#' # the shell: vantrel predict model.txt new.csv --sep ,
#' #            vantrel rules model.txt
#' unlink(file)
#' @export
vantrel_write <- function(fit, file) {
  if (!inherits(fit, "vantrel")) stop_user("fit must be a model learnt by vantrel()")
  require_model(fit)
  require_system(fit)
  if (is_one_vs_rest(fit))
    stop_user("a model of one search per class holds one system per class, and a model file holds ",
              "one system; write the model of each class (vantrel_write(fit$classes[[\"",
              names(fit$classes)[1], "\"]], file)), keep the whole model with saveRDS(), or learn ",
              "one system for all classes with one_vs_rest = FALSE")
  if (!is.character(file) || length(file) != 1 || is.na(file) || !nzchar(file))
    stop_user("file must be the path of the model file to write")
  if (!dir.exists(dirname(file))) stop_user("cannot write '", file, "': its folder does not exist")
  numeric_out <- fit$response$type == "numeric"
  params <- fit$search$params
  if (numeric_out)
    params$fitness_params$output_vars_defuzz_thresholds <-
      lapply(params$fitness_params$output_vars_defuzz_thresholds, function(v) unscale_response(fit, v))
  r_part <- list(format = 2L, response = fit$response, predictors = fit$predictors,
                 input_ranges = fit$input_ranges, seed = fit$seed, fitness_history = fit$fitness_history,
                 call = call_text(fit$call),
                 params = fit$params, design = design_part(fit$design), na.action = fit$na.action,
                 training = fit$training, time = fit$time, simplified = isTRUE(fit$simplified),
                 sharpened = isTRUE(fit$sharpened), rule_steps = fit$rule_steps, reading = fit$reading,
                 statistics = fit$statistics, search = plain_search(fit$search), restarts = fit$restarts,
                 output_quantiles = if (numeric_out) fit$quantiles$output)
  # Only a sampled search adds the field, so the files of other models stay as they were.
  r_part$search_rows <- fit$search_rows
  own_fit <- model_fit(fit)[c("fitness", "metrics")]
  own_fit$generations <- fit$search$fit$generations
  own <- list(fit = own_fit,
              fuzzy_system = if (numeric_out) unscaled_system(fit) else model_system(fit),
              params = params, quantiles = file_quantiles(fit))
  text <- nl_format(c(own, list(R = r_encode(r_part))))
  con <- file(file, open = "wb")
  on.exit(close(con))
  writeLines(text, con, sep = "", useBytes = TRUE)
  invisible(file)
}

#' @rdname vantrel_write
#' @export
vantrel_read <- function(file) {
  if (!is.character(file) || length(file) != 1 || is.na(file) || !nzchar(file))
    stop_user("file must be the path of a model file")
  if (!file.exists(file)) stop_user("cannot open model file '", file, "': no such file")
  if (dir.exists(file)) stop_user("cannot read model file '", file, "': it is a directory")
  in_file <- function(...) stop_user("model file '", file, "': ", ...)
  limits <- model_file_limits()
  size <- file.size(file)
  too_big <- paste0("the file holds more than ", format(limits[["max_bytes"]], scientific = FALSE), " bytes")
  if (!is.na(size) && size > limits[["max_bytes"]]) in_file(too_big)
  # Raw: a device or a pipe is read as its bytes, within the limit, as a file is.
  con <- file(file, open = "rb", raw = TRUE)
  raw <- tryCatch(readBin(con, "raw", n = limits[["max_bytes"]] + 1), finally = close(con))
  if (length(raw) > limits[["max_bytes"]]) in_file(too_big)
  tree <- tryCatch(model_file_tree(raw, limits), error = function(e) in_file(conditionMessage(e)))
  rm(raw)
  tree$fuzzy_system <- normalised_system(tree$fuzzy_system)
  model <- tryCatch(if (is.null(tree$R)) model_from_tool(tree) else model_from_r_part(tree, r_decode(tree$R)),
                    error = function(e) in_file(conditionMessage(e)))
  # Loads the system once, so that a damaged one is reported here, with the file's name.
  columns <- model$predictors$columns
  tryCatch(predict_outputs(model, one_row_frame(stats::setNames(as.list(model$input_ranges[1, columns]), columns))),
           error = function(e) in_file(conditionMessage(e)))
  model
}

# The model file's tree as the tool reads it: the grammar, the checks, and the system loaded once
# by the library, with the inputs its rules use (the first, for a system of no rules): the library
# looks each variable up by name as it loads a system, which takes seconds for 100,000 variables,
# and the checks have seen every variable.
model_file_tree <- function(raw, limits = model_file_limits()) {
  tree <- tryCatch(nl_parse(raw, limits), vantrel_empty_file = function(e)
    stop(conditionMessage(e), "; write it with vantrel_write() or 'vantrel learn'", call. = FALSE))
  tree <- check_model_file(tree, limits)
  sys <- tree$fuzzy_system
  inputs <- sys$variables$input
  keep <- names(inputs) %in% unlist(lapply(sys$rules, function(r) names(r$antecedents)), use.names = FALSE)
  if (!any(keep)) keep[1] <- TRUE
  sys$variables$input <- inputs[keep]
  rcpp_vantrel_predict(one_row_frame(lapply(inputs[keep], function(sets) as.double(sets[[1]]))), sys, FALSE)
  tree
}

# A data frame of one row from a named list of values, built directly: data.frame() takes seconds
# for the 100,000 columns that a model may have.
one_row_frame <- function(values) structure(values, class = "data.frame", row.names = c(NA_integer_, -1L))

# A system's rules in the one form the package works with, whichever of the two a file used for
# each condition: list(set = position), the position being the variable's own (a rule's copy of it
# counts for nothing). The lookups are by hash: a system may have 100,000 variables.
normalised_system <- function(sys) {
  rules <- sys$rules
  for (part in c("antecedents", "consequents")) {
    group <- sys$variables[[if (part == "antecedents") "input" else "output"]]
    sets <- lapply(rules, function(r) condition_sets(r[[part]]))
    vars <- unlist(lapply(sets, names), use.names = FALSE)
    set_names <- unlist(sets, use.names = FALSE)
    at <- match(vars, names(group))
    position <- vapply(seq_along(vars), function(i) as.double(group[[at[i]]][[set_names[i]]]), numeric(1))
    ends <- cumsum(lengths(sets))
    for (r in seq_along(rules)) {
      k <- seq_len(length(sets[[r]])) + ends[r] - length(sets[[r]])
      rules[[r]][[part]] <- stats::setNames(lapply(k, function(j) stats::setNames(list(position[j]), set_names[j])),
                                            vars[k])
    }
  }
  sys$rules <- rules
  sys
}

rc_refuse <- function(key, what) mc_refuse(c("R", key), what)

is_whole <- function(x) is.numeric(x) && all(is.finite(x)) && all(x == round(x))

# What R reads of its own part, beyond what the tool reads: every field that the methods use,
# checked for its kind and its agreement with the fuzzy system, so that a file that reads is a
# model that prints, summarises and predicts.
check_r_model <- function(r, tree) {
  if (!identical(r$format, 2L))
    stop("unknown format of the \"R\" part: ", format(r$format), "; write the model again with vantrel_write()",
         call. = FALSE)
  rs <- r$response
  if (rs$type == "factor") {
    if (anyNA(rs$levels) || anyDuplicated(rs$levels)) rc_refuse("response", "classes that are missing or repeated")
    if (!is.null(rs$counts) && !(is_whole(rs$counts) && length(rs$counts) == length(rs$levels) && all(rs$counts >= 0)))
      rc_refuse("response", "class counts that are not one count per class")
  } else if (!(is.double(rs$range) && length(rs$range) == 2 && all(is.finite(rs$range)) && rs$range[1] < rs$range[2])) {
    rc_refuse("response", "a range that is not two finite numbers in increasing order")
  }
  inputs <- names(tree$fuzzy_system$variables$input)
  p <- r$predictors
  if (!is.list(p) || !identical(p$columns, inputs) || !is.list(p$vars) || is.null(names(p$vars)))
    rc_refuse("predictors", "not the input variables of the fuzzy system")
  var_names <- names(p$vars)
  for (i in seq_along(p$vars)) {
    v <- var_names[i]
    s <- p$vars[[i]]
    if (!is.list(s) || !identical(s$name, v) || !mc_is_string(s$type) ||
        !(s$type %in% c("numeric", "logical", "factor", "ordered")) || !is.character(s$columns) ||
        !all(s$columns %in% inputs) || (s$type %in% c("factor", "ordered") && !is.character(s$levels)))
      rc_refuse("predictors", paste0("the predictor \"", v, "\" is not described as a model describes it"))
  }
  if (!identical(unlist(lapply(p$vars, `[[`, "columns"), use.names = FALSE), inputs))
    rc_refuse("predictors", "not the input variables of the fuzzy system")
  ranges <- r$input_ranges
  if (!(is.double(ranges) && identical(dim(ranges), c(2L, length(inputs))) &&
        identical(colnames(ranges), inputs) && !anyNA(ranges)))
    rc_refuse("input_ranges", "not the range of every input")
  if (!(is.integer(r$seed) && length(r$seed) == 1)) rc_refuse("seed", "not a whole number")
  if (!is.null(r$fitness_history) && !is.double(r$fitness_history)) rc_refuse("fitness_history", "not numbers")
  if (!is.null(r$call)) {
    if (!mc_is_string(r$call)) rc_refuse("call", "not a string")
    # vantrel_write() writes no other call: this one was edited, and update() would run it.
    call <- checked_call(r$call)
    if (is.list(call))
      rc_refuse("call", paste0(attr(call, "why"), "; update() runs a model's call, and a model file may hold ",
                               "only a call of vantrel() on data, as vantrel_write() writes it"))
  }
  if (!is.null(r$params)) {
    if (!is.list(r$params)) rc_refuse("params", "not a list")
    ref <- mc_params_reference()
    tryCatch(mc_check_param_group(unclass(r$params), ref, "", ref), error = function(e) rc_refuse("params", conditionMessage(e)))
  }
  na <- r$na.action
  if (!is.null(na) && !(is_whole(na) && inherits(na, c("omit", "exclude"))))
    rc_refuse("na.action", "not the rows left out")
  tr <- r$training
  if (!is.list(tr) || !(is_whole(tr$n) && length(tr$n) == 1 && tr$n >= 0)) rc_refuse("training", "no number of rows")
  if (!is.null(tr$outputs) && !(is.double(tr$outputs) && NROW(tr$outputs) == tr$n))
    rc_refuse("training", "outputs that are not one per training row")
  if (!is.null(tr$reading) && !(is.double(tr$reading) && NROW(tr$reading) == tr$n))
    rc_refuse("training", "a reading that is not one per training row")
  if (!is.null(tr$y) && !((is.numeric(tr$y) || is.factor(tr$y)) && length(tr$y) == tr$n))
    rc_refuse("training", "a response that is not one value per training row")
  if (!is.null(tr$confusion)) {
    k <- length(rs$levels)
    if (!(is.integer(tr$confusion) && identical(dim(tr$confusion), c(k, k))))
      rc_refuse("training", "a confusion table that is not one row and one column per class")
  }
  if (!is.null(r$time) && !(is.double(r$time) && length(r$time) == 1)) rc_refuse("time", "not a number")
  if (!is.null(r$sharpened) && !(is.logical(r$sharpened) && length(r$sharpened) == 1 && !is.na(r$sharpened)))
    rc_refuse("sharpened", "neither true nor false")
  steps <- r$rule_steps
  if (!is.null(steps) && !(is_whole(steps) && identical(names(steps), c("simplification", "merged", "reading")) &&
                           all(steps >= 0)))
    rc_refuse("rule_steps", "not the counts of the rules each step removed")
  rd <- r$reading
  if (!is.null(rd) && !(is.list(rd) && (is.null(rd$agreement) || (is.double(rd$agreement) && length(rd$agreement) == 1)) &&
                        (is.null(rd$rmse) || (is.double(rd$rmse) && length(rd$rmse) == 2))))
    rc_refuse("reading", "not the agreement of the reading")
  st <- r$statistics
  if (!is.null(st)) {
    rules <- st$rules
    if (!is.list(st) || !is.data.frame(rules) || nrow(rules) != length(tree$fuzzy_system$rules) ||
        !all(vapply(rules, is.numeric, logical(1))) || !(is.null(st$importance) || is.double(st$importance)))
      rc_refuse("statistics", "not the statistics of the rules")
  }
  search <- r$search
  if (length(search) > 0) {
    if (!is.list(search$fit)) rc_refuse("search", "not the result of a search")
    mc_check_params(search$params, c("R", "search", "params"))
  }
  if (!is.null(r$restarts) && !is.data.frame(r$restarts)) rc_refuse("restarts", "not a table")
  sr <- r$search_rows
  if (!is.null(sr) && !(is_whole(sr) && length(sr) == 1 && sr >= 1 && sr <= tr$n))
    rc_refuse("search_rows", "not a number of rows between 1 and the training rows")
  oq <- r$output_quantiles
  if (!is.null(oq)) {
    good <- is.list(oq) && all(vapply(oq, function(q) is.double(q) && length(q) == length(QUANTILE_PROBS) &&
                                        all(is.finite(q)) && !is.unsorted(q), logical(1)))
    if (!good) rc_refuse("output_quantiles", paste0(length(QUANTILE_PROBS), " finite numbers in order are needed"))
  }
}

model_from_r_part <- function(tree, r) {
  check_r_model(r, tree)
  call <- if (!is.null(r$call)) checked_call(r$call)
  rs <- r$response
  search <- r$search
  if (is.list(search$fuzzy_system)) search$fuzzy_system <- normalised_system(search$fuzzy_system)
  sys <- tree$fuzzy_system
  if (rs$type == "numeric") sys <- scaled_system(sys, search, rs)
  quantiles <- read_quantiles(tree$quantiles)
  quantiles$output <- r$output_quantiles
  design <- design_from_part(r$design)
  model <- structure(list(search = search, fitness_history = r$fitness_history, seed = r$seed,
                          call = call, params = r$params,
                          response = rs, predictors = r$predictors, input_ranges = r$input_ranges,
                          terms = design$terms, design = design, na.action = r$na.action,
                          training = r$training, time = r$time, quantiles = quantiles,
                          simplified = r$simplified, sharpened = r$sharpened, rule_steps = r$rule_steps,
                          reading = r$reading, fuzzy_system = sys,
                          fit = tree$fit[c("fitness", "metrics")], statistics = r$statistics),
                     class = "vantrel")
  model$restarts <- r$restarts
  model$search_rows <- r$search_rows
  model
}

# A model of the tool: its inputs are numeric predictors, its output a number in its own units.
model_from_tool <- function(tree) {
  if (!is.list(tree$fit)) tree$fit <- list()
  search <- tree[c("fit", "fuzzy_system", "params")]
  vars <- search$fuzzy_system$variables
  inputs <- names(vars$input)
  outputs <- names(vars$output)
  layout <- list(vars = stats::setNames(lapply(inputs, function(v) list(name = v, type = "numeric", columns = v)),
                                        inputs),
                 columns = inputs)
  quantiles <- read_quantiles(tree$quantiles)
  # The data's ranges are the extreme quantiles; a file without them gives the part of each axis
  # that the sets span. Variables are found by position: a lookup by name scans the list.
  q_at <- match(inputs, names(quantiles$input))
  ranges <- vapply(seq_along(inputs), function(i) {
    q <- if (!is.na(q_at[i])) quantiles$input[[q_at[i]]]
    if (length(q) == length(QUANTILE_PROBS)) q[c(1, length(q))] else range(unlist(vars$input[[i]]))
  }, numeric(2))
  colnames(ranges) <- inputs
  # The confusion counts are summed over the outputs: they give the rows only through what the
  # tool records.
  rows <- if (mc_is_int(search$fit$rows)) search$fit$rows else NA_integer_
  seed <- if (mc_is_int(search$fit$seed)) search$fit$seed else NA_integer_
  # The file gives the number of generations, not their fitness: search_text() reads the number.
  structure(list(search = search, fitness_history = numeric(0),
                 seed = seed, call = NULL, params = NULL,
                 response = list(name = paste(outputs, collapse = ", "), type = "numeric", outputs = outputs,
                                 range = c(0, 1)),
                 predictors = layout, input_ranges = ranges, terms = NULL,
                 training = list(n = rows), time = NA_real_,
                 quantiles = quantiles, search_rows = if (mc_is_int(search$fit$search_rows)) search$fit$search_rows),
            class = "vantrel")
}

# vantrel_eval of a model of several numeric outputs (a model of the tool): the observed outputs are
# the columns of newdata named after them, or the columns of y.
eval_outputs <- function(object, newdata, y) {
  xe <- newdata_inputs(object, newdata)
  outputs <- object$response$outputs
  if (is.null(y)) {
    absent <- setdiff(outputs, names(newdata))
    if (length(absent) > 0) stop_user("newdata has no output column '", absent[1], "'; add it or give y")
    y <- newdata[outputs]
  }
  y <- as.data.frame(y)
  if (ncol(y) != length(outputs) || nrow(y) != nrow(xe))
    stop_user("y must hold ", length(outputs), " columns (", paste(outputs, collapse = ", "), ") of ",
              nrow(xe), " rows")
  if (!all(vapply(y, is.numeric, logical(1)))) stop_user("the observed outputs must be numeric")
  check_eval_data(object, xe, unlist(y), "newdata")
  names(y) <- outputs
  report <- rcpp_vantrel_eval(cbind(to_library_frame(xe), to_library_frame(y)), model_system(object),
                              object$search$params, FALSE)
  pred <- predict_outputs(object, xe)
  task <- lapply(stats::setNames(seq_along(outputs), outputs),
                 function(j) regression_metrics(unscale_response(object, pred[, j]), y[[j]]))
  structure(list(task = task, fitness = report$fitness, metrics = user_metrics(object, report$metrics),
                 n = sum(stats::complete.cases(y))), class = "vantrel_eval")
}

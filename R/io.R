# One model file for R and the command-line tool: the library's named-list text format, written and
# read in R, since the compiled routines only exchange R objects.

# ---- the text format ----

nl_quote <- function(x) paste0("\"", gsub("([\"\\\\])", "\\\\\\1", x), "\"")

# The shortest decimal that reads back as the same double, always with a point (or an exponent
# after one), so that a reader tells it from an integer.
nl_real <- function(x) {
  if (is.nan(x)) return("nan")
  if (is.na(x)) return("\"NA.\"")
  if (is.infinite(x)) return(if (x > 0) "inf" else "-inf")
  for (digits in 15:17) {
    s <- sprintf("%.*g", digits, x)
    if (as.numeric(s) == x) break
  }
  if (grepl(".", s, fixed = TRUE)) return(s)
  if (grepl("e", s, fixed = TRUE)) return(sub("e", ".0e", s, fixed = TRUE))
  paste0(s, ".0")
}

nl_scalar <- function(x, path) {
  if (length(x) != 1 || !is.atomic(x))
    stop_user("cannot write '", path, "': only single values and lists can be written")
  if (is.logical(x)) return(if (is.na(x)) "\"NA\"" else if (x) "true" else "false")
  if (is.integer(x)) return(if (is.na(x)) "\"NA\"" else as.character(x))
  if (is.double(x)) return(nl_real(x))
  if (is.character(x)) {
    if (is.na(x)) stop_user("cannot write '", path, "': a missing string has no text form")
    return(nl_quote(enc2utf8(x)))
  }
  stop_user("cannot write '", path, "': values of type ", typeof(x), " have no text form")
}

# The lines of an item, laid out as the library writes them.
nl_lines <- function(x, name, indent, path) {
  margin <- strrep(" ", indent)
  head <- paste0(margin, if (nzchar(name)) paste0(nl_quote(name), ":"))
  if (!is.list(x)) return(paste0(head, nl_scalar(x, path)))
  if (length(x) == 0) return(paste0(head, "{}"))
  nm <- names(x)
  # An unnamed list is a vector to the library, whose items it names by position.
  if (is.null(nm)) nm <- as.character(seq_along(x))
  if (any(is.na(nm) | !nzchar(nm)))
    stop_user("cannot write '", path, "': every element of a list needs a name")
  parts <- lapply(seq_along(x), function(i) nl_lines(x[[i]], nm[i], indent + 2, paste0(path, "$", nm[i])))
  last <- vapply(parts, length, integer(1))
  for (i in seq_along(parts)[-length(parts)]) parts[[i]][last[i]] <- paste0(parts[[i]][last[i]], ",")
  c(paste0(head, "{"), unlist(parts), paste0(margin, "}"))
}

nl_format <- function(x) paste0(paste(nl_lines(x, "", 0, "model"), collapse = "\n"), "\n")

nl_tokens <- function(text) {
  pattern <- "\"(\\\\.|[^\"\\\\])*\"|[{}]|[,:=]|[^[:space:],{}:=\"]+|\""
  regmatches(text, gregexpr(pattern, text, perl = TRUE))[[1]]
}

nl_unquote <- function(token) {
  if (nchar(token) < 2 || !endsWith(token, "\"")) stop("a double quote is never closed", call. = FALSE)
  gsub("\\\\(.)", "\\1", substr(token, 2, nchar(token) - 1))
}

nl_value <- function(token) {
  if (startsWith(token, "\"")) {
    text <- nl_unquote(token)
    if (identical(text, "NA.")) return(NA_real_)
    if (identical(text, "NA")) return(NA_integer_)
    return(text)
  }
  if (startsWith(token, "true")) return(TRUE)
  if (startsWith(token, "false")) return(FALSE)
  bare <- sub("^[+-]", "", token)
  if (bare %in% c("inf", "nan")) return(if (bare == "nan") NaN else if (startsWith(token, "-")) -Inf else Inf)
  real <- grepl("[.eE]", token)
  value <- suppressWarnings(if (real) as.numeric(sub("([eE][+-]?[0-9]+)\\.$", "\\1", token)) else as.integer(token))
  if (is.na(value) || (!real && !grepl("^[+-]?[0-9]+$", token)))
    stop("unable to read the value '", token, "'", call. = FALSE)
  value
}

# Reads one list, as the library's reader does (commas optional, ':' or '=' after a name).
nl_parse <- function(text) {
  tokens <- nl_tokens(text)
  pos <- 1L
  n <- length(tokens)
  peek <- function() if (pos <= n) tokens[pos] else ""
  take <- function() {
    if (pos > n) stop("unexpected end of the text", call. = FALSE)
    pos <<- pos + 1L
    tokens[pos - 1L]
  }
  read_list <- function(depth) {
    if (depth > 1000) stop("lists nested deeper than 1000 levels", call. = FALSE)
    take()
    out <- list()
    repeat {
      while (peek() == ",") take()
      t <- peek()
      if (t == "}") break
      if (!startsWith(t, "\""))
        stop(if (pos > n) "unexpected end of the text" else paste0("unexpected '", t, "'"), call. = FALSE)
      name <- nl_unquote(take())
      if (!(peek() %in% c(":", "="))) stop("no ':' after the name '", name, "'", call. = FALSE)
      take()
      value <- if (peek() == "{") read_list(depth + 1) else nl_value(take())
      # Names may repeat; lookups by name find the first, as in the library.
      out <- c(out, stats::setNames(list(value), name))
    }
    take()
    out
  }
  if (peek() != "{") stop("the text does not start with '{'", call. = FALSE)
  out <- read_list(1)
  if (pos <= n) stop("unexpected text after the list: '", tokens[pos], "'", call. = FALSE)
  out
}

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

r_decode <- function(x) {
  if (!is.list(x)) return(x)
  if (identical(names(x)[1], ".null")) return(NULL)
  if (!identical(names(x)[1], ".vector")) return(lapply(x, r_decode))
  values <- x[!(names(x) %in% c(".vector", ".attributes"))]
  if (x$.vector == "list") {
    v <- lapply(unname(values), r_decode)
  } else {
    v <- vector(x$.vector, 0)
    if (length(values) > 0) {
      v <- unlist(values, use.names = FALSE)
      storage.mode(v) <- x$.vector
    }
  }
  if (!is.null(x$.attributes)) attributes(v) <- r_decode(x$.attributes)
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

# predict() evaluates a formula's calls on new data, so a file can only bring calls that compute
# columns: anything else in a file that came from elsewhere would run code when the model is used.
FORMULA_CALLS <- c("~", "+", "-", "*", "/", "^", ":", "%in%", "(", "==", "!=", "<", ">", "<=",
                   ">=", "&", "|", "!", "I", "log", "log2", "log10", "log1p", "exp", "expm1",
                   "sqrt", "abs", "sign", "round", "floor", "ceiling", "pmin", "pmax", "sin",
                   "cos", "tan", "poly", "scale", "factor", "as.factor", "ordered", "as.numeric",
                   "as.integer", "as.logical", "cut", "ifelse", "list", "c", "::", "stats", "base")

check_formula_calls <- function(text) {
  expr <- tryCatch(str2lang(text), error = function(e)
    stop_user("the formula of the model file cannot be read: ", conditionMessage(e)))
  calls <- setdiff(all.names(expr), all.vars(expr))
  bad <- setdiff(calls, FORMULA_CALLS)
  if (length(bad) > 0)
    stop_user("the formula of the model file calls '", bad[1], "', which vantrel_read() does not ",
              "run from a file; only arithmetic, comparisons and common transformations (log, sqrt, ",
              "poly, scale, factor, ...) are read back: learn the model again in R")
  expr
}

design_from_part <- function(part) {
  if (is.null(part)) return(NULL)
  formula <- check_formula_calls(part$formula)
  if (!is.null(part$predvars)) check_formula_calls(part$predvars)
  tt <- stats::delete.response(stats::terms(stats::as.formula(formula, env = globalenv())))
  if (!is.null(part$predvars)) attr(tt, "predvars") <- str2lang(part$predvars)
  if (!is.null(part$dataClasses)) attr(tt, "dataClasses") <- part$dataClasses
  design <- part[setdiff(names(part), c("formula", "predvars", "dataClasses"))]
  c(list(terms = tt), design)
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
#' global environment when the model is read back.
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
                 call = if (!is.null(fit$call)) paste(deparse(fit$call, width.cutoff = 500L), collapse = " "),
                 params = fit$params, design = design_part(fit$design), na.action = fit$na.action,
                 training = fit$training, time = fit$time, simplified = isTRUE(fit$simplified),
                 statistics = fit$statistics, search = fit$search, restarts = fit$restarts,
                 output_quantiles = if (numeric_out) fit$quantiles$output)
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
  text <- paste(readLines(file, warn = FALSE, encoding = "UTF-8"), collapse = "\n")
  in_file <- function(...) stop_user("model file '", file, "': ", ...)
  tree <- tryCatch(nl_parse(text), error = function(e) in_file(conditionMessage(e)))
  for (key in c("fuzzy_system", "params"))
    if (!is.list(tree[[key]])) in_file("no \"", key, "\" list; write it with vantrel_write() or 'vantrel learn'")
  if (!is.list(tree$fit)) tree$fit <- list()
  model <- tryCatch(if (is.list(tree$R)) model_from_r_part(tree, r_decode(tree$R)) else model_from_tool(tree),
                    error = function(e) in_file(conditionMessage(e)))
  # Loads the system once, so that a damaged one is reported here, with the file's name.
  tryCatch(predict_outputs(model, as.data.frame(lapply(stats::setNames(nm = model$predictors$columns),
                                                       function(v) model$input_ranges[1, v]),
                                                check.names = FALSE)),
           error = function(e) in_file(conditionMessage(e)))
  model
}

model_from_r_part <- function(tree, r) {
  if (!identical(r$format, 2L))
    stop("unknown format of the \"R\" part: ", format(r$format), "; write the model again with vantrel_write()")
  rs <- r$response
  search <- r$search
  sys <- tree$fuzzy_system
  if (rs$type == "numeric") sys <- scaled_system(sys, search, rs)
  quantiles <- read_quantiles(tree$quantiles)
  quantiles$output <- r$output_quantiles
  design <- design_from_part(r$design)
  model <- structure(list(search = search, fitness_history = r$fitness_history, seed = r$seed,
                          call = if (!is.null(r$call)) str2lang(r$call), params = r$params,
                          response = rs, predictors = r$predictors, input_ranges = r$input_ranges,
                          terms = design$terms, design = design, na.action = r$na.action,
                          training = r$training, time = r$time, quantiles = quantiles,
                          simplified = r$simplified, fuzzy_system = sys,
                          fit = tree$fit[c("fitness", "metrics")], statistics = r$statistics),
                     class = "vantrel")
  model$restarts <- r$restarts
  model
}

# A model of the tool: its inputs are numeric predictors, its output a number in its own units.
model_from_tool <- function(tree) {
  search <- tree[c("fit", "fuzzy_system", "params")]
  vars <- search$fuzzy_system$variables
  inputs <- names(vars$input)
  outputs <- names(vars$output)
  if (length(inputs) == 0 || length(outputs) == 0) stop("the fuzzy system has no input or no output variable")
  layout <- list(vars = stats::setNames(lapply(inputs, function(v) list(name = v, type = "numeric", columns = v)),
                                        inputs),
                 columns = inputs)
  quantiles <- read_quantiles(tree$quantiles)
  # The data's ranges are the extreme quantiles; a file without them gives the part of each axis
  # that the sets span.
  ranges <- vapply(inputs, function(v) {
    q <- quantiles$input[[v]]
    if (length(q) == length(QUANTILE_PROBS)) q[c(1, length(q))] else range(unlist(vars$input[[v]]))
  }, numeric(2))
  counts <- unlist(search$fit$metrics[c("true_positives", "false_positives", "true_negatives", "false_negatives")])
  generations <- search$fit$generations
  structure(list(search = search, fitness_history = rep(NA_real_, if (is.null(generations)) 0L else generations),
                 seed = NA_integer_, call = NULL, params = NULL,
                 response = list(name = paste(outputs, collapse = ", "), type = "numeric", outputs = outputs,
                                 range = c(0, 1)),
                 predictors = layout, input_ranges = ranges, terms = NULL,
                 training = list(n = if (length(counts) == 4) sum(counts) else NA_integer_), time = NA_real_,
                 quantiles = quantiles),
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
  structure(list(fitness = report$fitness, metrics = user_metrics(object, report$metrics),
                 n = sum(stats::complete.cases(y))), class = "vantrel_eval")
}

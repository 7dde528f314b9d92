# Predictions of a model: the outputs of its system on new data or its training rows, as values,
# classes or probabilities, and the fitted values and residuals.

has_system <- function(object) {
  if (is_one_vs_rest(object)) return(any(vapply(object$classes, has_system, logical(1))))
  length(object$search) > 0
}

# Methods reach any object of class "vantrel"; one built by hand or damaged would fail deep inside
# them with R's own, obscure messages.
require_model <- function(object) {
  fields <- c("search", "response", "predictors", "fitness_history")
  if (!is.list(object) || !all(fields %in% names(object)) || !is.list(object$response))
    stop_user("this object is not a model learnt by vantrel() (it lacks the fields ",
              paste(fields, collapse = ", "), ")")
}

require_system <- function(object) {
  if (!has_system(object))
    stop_user("this model holds no fuzzy system (the search found none with a positive fitness); ",
              "learn it again with more generations, more rules or another seed")
}

model_threshold <- function(object) {
  unlist(object$search$params$fitness_params$output_vars_defuzz_thresholds)[1]
}

# Predictors of new data, encoded as for training.
newdata_inputs <- function(object, newdata) {
  if (is.matrix(newdata)) newdata <- as.data.frame(newdata, stringsAsFactors = FALSE)
  if (!is.data.frame(newdata)) stop_user("newdata must be a data frame holding the predictors")
  if (!is.null(object$terms)) {
    # The terms keep the variables a formula removed (`. - x`); newdata need not hold them.
    needed <- term_variables(attr(object$terms, "term.labels"))
    unneeded <- setdiff(all.vars(object$terms), c(needed, names(newdata)))
    newdata[unneeded] <- rep(list(rep(NA, nrow(newdata))), length(unneeded))
    vars <- setdiff(needed, names(newdata))
    vars <- vars[!vapply(vars, exists, logical(1), envir = environment(object$terms))]
    if (length(vars) > 0) stop_missing_columns(object, vars)
    mf <- tryCatch(stats::model.frame(object$terms, newdata, na.action = stats::na.pass),
                   error = function(e) stop_user("the model's formula cannot be evaluated on newdata: ",
                                                 conditionMessage(e)))
    # Models saved before formulas were read term by term hold no design: every column is a term.
    design <- object$design
    if (is.null(design)) {
      attr(mf, "terms") <- NULL
      newdata <- as.data.frame(mf)
    } else {
      newdata <- design_inputs(design, mf, "newdata")
    }
  } else {
    absent <- setdiff(names(object$predictors$vars), names(newdata))
    if (length(absent) > 0) stop_missing_columns(object, absent)
  }
  encode_predictors(newdata, object$predictors, "newdata")
}

term_variables <- function(labels) {
  unique(unlist(lapply(labels, function(l) tryCatch(all.vars(str2lang(l)), error = function(e) l))))
}

# Says whether the rules need the absent columns, since a column no rule uses may simply be NA.
stop_missing_columns <- function(object, vars) {
  used_cols <- if (has_system(object)) used_inputs(object) else character(0)
  owner <- rep(names(object$predictors$vars),
               vapply(object$predictors$vars, function(s) length(s$columns), integer(1)))
  used_preds <- unique(owner[match(used_cols, object$predictors$columns)])
  if (!is.null(object$terms)) {
    # Predictors are the formula's terms (or design-matrix columns of one); the data columns are
    # the variables of those terms.
    labels <- c(stats::setNames(object$design$plain, object$design$plain), object$design$column_terms)
    terms_used <- ifelse(used_preds %in% names(labels), labels[used_preds], used_preds)
    used_preds <- term_variables(terms_used)
  }
  quoted <- paste0("'", vars, "'", collapse = ", ")
  if (any(vars %in% used_preds))
    stop_user("newdata lacks the predictor column(s) ", quoted, " used by the rules of the model")
  stop_user("newdata lacks the predictor column(s) ", quoted, " that the model was learnt with; ",
            "no rule uses them, so a column of NA will do")
}

# Raw outputs of the fuzzy system, one column per output variable; NA where the library could not
# compute a value or where every input the rules use is missing.
predict_outputs <- function(object, xe) {
  outputs <- object$response$outputs
  if (nrow(xe) == 0) return(matrix(numeric(0), 0, length(outputs), dimnames = list(NULL, outputs)))
  m <- if (is_one_vs_rest(object)) one_vs_rest_outputs(object, xe) else raw_outputs(object, xe)
  blind <- blind_rows(xe, used_inputs(object))
  if (!is.null(blind)) m[blind, ] <- NA
  m
}

# The rows whose inputs used by the rules are all missing, which get no output; NULL when there are
# none for certain (some used input has no missing value).
blind_rows <- function(xe, used) {
  if (length(used) == 0) return(NULL)
  cols <- xe[used]
  if (!all(vapply(cols, anyNA, logical(1)))) return(NULL)
  Reduce(`&`, lapply(cols, is.na))
}

# The library's outputs of the model's one system, NA where it computed none.
raw_outputs <- function(object, xe) {
  system <- model_system(object)
  # Only the inputs the rules use go to the library: the others change no output (a row whose
  # used inputs are all missing gets none either way), and copying them cost most of a prediction
  # of a large table.
  used <- used_inputs(object)
  if (length(used) > 0) {
    system$variables$input <- system$variables$input[used]
    xe <- xe[used]
  }
  pred <- rcpp_vantrel_predict(to_library_frame(xe), system, FALSE)
  # The vector unlist() makes is the matrix: dim<- on it copies nothing.
  m <- unlist(pred, use.names = FALSE)
  m[m == MISSING_DOUBLE] <- NA
  dim(m) <- c(nrow(xe), length(pred))
  dimnames(m) <- list(NULL, object$response$outputs)
  m
}

response_class <- function(object, m) {
  lev <- object$response$levels
  # Built from the codes: the reading step classifies every training row for each candidate.
  if (length(lev) == 2) {
    # The one column of a matrix of one output as it is: m[, 1] would copy it.
    codes <- 1L + ((if (NCOL(m) == 1) m else m[, 1]) >= model_threshold(object))
    dim(codes) <- NULL
  } else {
    ok <- stats::complete.cases(m)
    codes <- rep(NA_integer_, nrow(m))
    codes[ok] <- largest_output(m[ok, , drop = FALSE], object$response$counts)
  }
  structure(as.integer(codes), levels = as.character(lev), class = "factor")
}

# The column of the largest output of every row. Ties, above all the rows where no rule says "yes"
# to any class, go to the class with the most training rows, as a default rule would (the first
# class for models that keep no class counts).
largest_output <- function(m, counts) {
  if (is.null(counts) || length(counts) != ncol(m)) return(max.col(m, ties.method = "first"))
  top <- m == do.call(pmax, unname(as.data.frame(m)))
  preference <- ncol(m) + 1 - rank(-counts, ties.method = "first")
  max.col(top * rep(preference, each = nrow(m)), ties.method = "first")
}

# The share of each class among the training rows, NULL when the model does not keep them.
class_shares <- function(object) {
  counts <- object$response$counts
  if (is.null(counts) || sum(counts) == 0) return(NULL)
  counts / sum(counts)
}

unscale_response <- function(object, v) {
  v * diff(object$response$range) + object$response$range[1]
}

PREDICT_TYPES <- c("response", "class", "prob", "reading")

#' Predictions of a fuzzy rule-based model
#'
#' @param object a model from \code{\link{vantrel}}.
#' @param newdata a data frame holding the predictors, by name (extra columns and any column order
#'   are fine). Left out, the predictions on the training rows are returned.
#' @param type \code{"response"} for the model's outputs: the numeric prediction of a regression,
#'   the 0/1-scale output of a two-class model, a matrix with one column per class for more
#'   classes; \code{"class"} for the predicted classes, a factor; \code{"prob"} for class
#'   probabilities, a matrix with one column per class whose rows sum to 1; \code{"reading"} for
#'   the predictions of the rules as a person reads them (see \code{\link{print.vantrel}}): classes
#'   of a classifier, values of a regression.
#' @param ... not used; an argument of another name is an error.
#' @details The class probabilities are read from the outputs of the fuzzy system. A two-class model
#'   has one output \eqn{p}, clamped to [0, 1]: the probabilities are \eqn{1 - p} and \eqn{p}. A
#'   model of \eqn{k} classes has one output per class: the outputs are clamped to [0, 1] and divided
#'   by their sum; a row whose outputs are all 0 (no rule says "yes" to any class) gets the share
#'   of each class among the training rows. The class of \code{type = "class"} is the largest
#'   output, ties going to the class with more training rows (the output cut at the model's
#'   threshold for two classes, so with a threshold other than 0.5 it may differ from the larger
#'   probability). Models saved before the package kept the class counts give \eqn{1/k} and the
#'   first of the tied classes.
#' @return A numeric vector, a matrix (one column per class) or a factor, one element (row) per row
#'   of \code{newdata}. Rows whose predictors used by the rules are all missing give \code{NA}.
#'   Without \code{newdata}, rows dropped by \code{na.action = na.exclude} give \code{NA} too.
#' @seealso \code{\link{fitted.vantrel}}
#' @examples
#' fit <- vantrel(Species ~ ., iris, seed = 1, max_generations = 20)
#' head(predict(fit, iris))
#' head(predict(fit, iris, type = "prob"))
#' table(predict(fit, type = "class"), iris$Species)
#' @export
predict.vantrel <- function(object, newdata, type = c("response", "class", "prob", "reading"), ...) {
  check_dots("predict", predict.vantrel, ...)
  type <- if (missing(type)) "response" else match_choice(type, PREDICT_TYPES, "type")
  require_model(object)
  require_system(object)
  if (type %in% c("class", "prob") && object$response$type != "factor")
    stop_user("type = \"", type, "\" needs a classification model; this one predicts numbers")
  if (type == "reading") {
    if (missing(newdata) || is.null(newdata)) {
      m <- object$training$reading
      if (is.null(m)) stop_user("this model keeps no reading of its training rows; give newdata")
      return(stats::napredict(object$na.action, reading_as(object, m)))
    }
    return(reading_as(object, reading_outputs(object, newdata_inputs(object, newdata))))
  }
  if (missing(newdata) || is.null(newdata)) {
    m <- object$training$outputs
    if (is.null(m)) stop_user("this model keeps no predictions of its training rows; give newdata")
    return(stats::napredict(object$na.action, outputs_as(object, m, type)))
  }
  outputs_as(object, predict_outputs(object, newdata_inputs(object, newdata)), type)
}

# The reading's outputs as predictions: classes, or values in the response's units.
reading_as <- function(object, m) {
  if (object$response$type == "factor") return(response_class(object, m))
  unscale_response(object, if (ncol(m) == 1) m[, 1] else m)
}

outputs_as <- function(object, m, type) {
  if (type == "class") return(response_class(object, m))
  if (type == "prob") return(class_probabilities(object, m))
  if (object$response$type == "numeric")
    return(unscale_response(object, if (ncol(m) == 1) m[, 1] else m))
  if (ncol(m) == 1) return(m[, 1])
  colnames(m) <- object$response$levels
  m
}

class_probabilities <- function(object, m) {
  lev <- object$response$levels
  m <- pmin(pmax(m, 0), 1)
  if (length(lev) == 2) {
    p <- cbind(1 - m[, 1], m[, 1])
  } else {
    total <- rowSums(m)
    p <- m / total
    none <- !is.na(total) & total == 0
    shares <- class_shares(object)
    p[none, ] <- if (is.null(shares)) 1 / length(lev) else rep(shares, each = sum(none))
  }
  dimnames(p) <- list(NULL, lev)
  p
}

#' Fitted values and residuals
#'
#' The predictions of a model on the rows it was learnt from, and for a regression the residuals
#' (observed minus fitted, in the response's units).
#'
#' @param object a model from \code{\link{vantrel}}.
#' @param ... not used; an argument of another name is an error.
#' @return A numeric vector for a regression; for a classification, \code{fitted()} gives the
#'   outputs as \code{predict(object)} does. Rows dropped by \code{na.action = na.exclude} are
#'   \code{NA}.
#' @examples
#' fit <- vantrel(mpg ~ wt + hp, mtcars, seed = 1, max_generations = 20)
#' head(fitted(fit))
#' summary(residuals(fit))
#' @export
fitted.vantrel <- function(object, ...) {
  check_dots("fitted", fitted.vantrel, ...)
  predict.vantrel(object, type = "response")
}

#' @rdname fitted.vantrel
#' @export
residuals.vantrel <- function(object, ...) {
  check_dots("residuals", residuals.vantrel, ...)
  require_model(object)
  if (object$response$type != "numeric")
    stop_user("residuals are defined for a regression; for a classification compare ",
              "predict(fit, type = \"class\") with the observed classes")
  require_system(object)
  m <- object$training$outputs
  if (is.null(m)) stop_user("this model keeps no predictions of its training rows")
  stats::naresid(object$na.action, object$training$y - unscale_response(object, m[, 1]))
}

# The training rows of a model: how many, and the input columns the model sees on them.

#' Training rows and input columns of a model
#'
#' \code{nobs()} gives the number of rows a model was learnt from: after \code{subset} and
#' \code{na.action} (by default, rows without a response are left out). \code{model.matrix()} gives
#' the numeric input columns the fuzzy system reads: plain numeric and logical predictors as they
#' are, factors as their 0/1 columns or level codes, and the design-matrix columns of formula terms
#' such as \code{a:b} or \code{poly(x, 2)}.
#'
#' The model keeps no copy of its training data: without \code{data}, \code{model.matrix()} finds
#' the data frame of the call again, as \code{lm} models do, and applies the call's \code{subset}
#' and the rows \code{na.action} left out. A model read from a file keeps its call as text only, so
#' it needs \code{data}.
#'
#' @param object a model from \code{\link{vantrel}}.
#' @param data a data frame holding the predictors; \code{NULL} for the training rows.
#' @param ... not used; an argument of another name is an error.
#' @return \code{nobs()}: a whole number, \code{NA} for a model file of the command-line tool that
#'   does not record its rows. \code{model.matrix()}: a numeric matrix with one row per row of
#'   \code{data} and one column per input column of the model (\code{fit$predictors$columns}).
#' @examples
#' fit <- vantrel(Ozone ~ Temp + Wind, airquality, seed = 1, max_generations = 10)
#' nobs(fit)
#' head(model.matrix(fit))
#' head(model.matrix(fit, data = airquality[1:3, ]))
#' @importFrom stats nobs model.matrix
#' @export
nobs.vantrel <- function(object, ...) {
  check_dots("nobs", nobs.vantrel, ...)
  require_model(object)
  n <- object$training$n
  if (length(n) != 1 || is.na(n)) NA_integer_ else n
}

#' @rdname nobs.vantrel
#' @export
model.matrix.vantrel <- function(object, data = NULL, ...) {
  check_dots("model.matrix", model.matrix.vantrel, ...)
  require_model(object)
  if (is.null(data)) data <- training_rows(object)
  if (!is.data.frame(data)) stop_user("data must be a data frame holding the predictors")
  xe <- newdata_inputs(object, data)
  m <- as.matrix(xe)
  dimnames(m) <- list(rownames(data), object$predictors$columns)
  m
}

# The training data of a model, found again from its call: its data frame, then its subset and
# the rows its na.action left out.
training_rows <- function(object) {
  cl <- object$call
  give <- "; give data, the data frame holding its predictors"
  if (!is.call(cl)) stop_user("this model keeps no call to find its training data again", give)
  expr <- if (!is.null(cl$data)) cl$data else cl$x
  if (is.null(expr)) stop_user("the call of this model names no data", give)
  env <- if (!is.null(object$terms)) environment(object$terms) else NULL
  if (is.null(env)) env <- parent.frame(2)
  data <- tryCatch(eval(expr, env), error = function(e)
    stop_user("the training data of this model cannot be found again (", conditionMessage(e), ")", give))
  if (is.matrix(data)) data <- as.data.frame(data, stringsAsFactors = FALSE)
  if (!is.data.frame(data)) stop_user("the training data of this model is not a data frame", give)
  if (!is.null(cl$subset)) {
    keep <- tryCatch(eval(cl$subset, data, env), error = function(e)
      stop_user("the subset of this model cannot be evaluated again (", conditionMessage(e), ")", give))
    data <- data[keep & !is.na(keep), , drop = FALSE]
  }
  if (length(object$na.action) > 0) data <- data[-as.integer(object$na.action), , drop = FALSE]
  if (!is.null(object$training$n) && nrow(data) != object$training$n)
    stop_user("the data found again has ", nrow(data), " rows, not the model's ", object$training$n,
              " (it changed since)", give)
  data
}

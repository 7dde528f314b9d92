# Simplification of the search's system, and the statistics of the rules that remain.

# The system every method uses: the simplified one when the model holds it, else the search's.
model_system <- function(object) {
  if (!is.null(object[["fuzzy_system"]])) object[["fuzzy_system"]] else object$search$fuzzy_system
}

# Fitness and training metrics of that system.
model_fit <- function(object) {
  if (!is.null(object[["fit"]])) object[["fit"]] else object$search$fit
}

# Completes a model from its training data (the library's table, inputs then outputs): the
# quantiles its labels are read from.
finish_model <- function(model, data, simplify) {
  model$quantiles <- training_quantiles(data, model$response)
  model
}

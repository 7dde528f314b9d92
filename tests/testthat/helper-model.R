# Short searches for the modelling tests: a few generations of small populations.
quick_params <- function(...) {
  args <- utils::modifyList(list(max_generations = 8, rules_pop_size = 20, mfs_pop_size = 20), list(...))
  do.call(vantrel_params, args)
}

quick_fit <- function(formula = Species ~ ., data = iris, seed = 3, ...) {
  vantrel(formula, data, params = quick_params(...), seed = seed, progress = FALSE)
}

# Model fields that depend on the clock or on how the call was written.
strip_run <- function(model) {
  model[c("time", "call")] <- NULL
  model
}

# The rule lines of a print, without their numbers.
printed_rules <- function(lines) sub("^ +[0-9]+  ", "", grep("^ +[0-9]+  IF ", lines, value = TRUE))

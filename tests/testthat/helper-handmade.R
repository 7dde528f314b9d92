# Models around hand-written fuzzy systems, complete with everything the methods read.
hand_model <- function(system, data, formula, simplify = FALSE, sharpen = FALSE, ...) {
  mf <- Rvantrel:::formula_frame(formula, data)
  prep <- Rvantrel:::prepare_training(mf$x, mf$y, mf$response, quick_params(in_nb_sets = 3, ...))
  params <- Rvantrel:::params_for_library(prep$params)
  # the widths the library derives from the numbers of variables and sets
  complete <- function(vp, n) {
    vp$nb_bits_vars <- if (n > 1) as.integer(ceiling(log2(n)) + 1) else 1L
    vp$nb_bits_sets <- as.integer(ceiling(log2(vp$nb_sets)))
    vp
  }
  params$input_vars_params <- complete(params$input_vars_params, ncol(prep$xe))
  params$output_vars_params <- complete(params$output_vars_params, prep$nb_out)
  thr <- params$fitness_params$output_vars_defuzz_thresholds
  params$fitness_params$output_vars_defuzz_thresholds <- as.list(rep_len(unlist(thr), prep$nb_out))
  report <- Rvantrel:::rcpp_vantrel_eval(prep$data, system, params, FALSE)
  run <- list(search = list(fit = report, fuzzy_system = system, params = params),
              fitness_history = numeric(0))
  model <- Rvantrel:::new_vantrel(run, 1L, NULL, prep, prep$xe, mf$terms)
  model$response$counts <- Rvantrel:::class_counts(prep$rs, mf$y)
  model <- Rvantrel:::finish_model(model, prep$data, simplify, sharpen)
  model$training <- Rvantrel:::training_summary(model, prep$xe, mf$y)
  model
}

rule <- function(antecedents, consequents) {
  list(antecedents = lapply(antecedents, function(s) stats::setNames(list(0), s)),
       consequents = lapply(consequents, function(s) stats::setNames(list(0), s)))
}

# x at 0, 5 and 10; the class is "yes" at 10. z at 0 or 2 only.
crisp_data <- function() {
  x <- rep(c(0, 5, 10), 10)
  data.frame(x = x, z = rep(c(0, 2), 15), y = factor(ifelse(x == 10, "yes", "no")))
}

# Rule 2 never fires on the data (z is never near 10), rule 4 repeats rule 1, and the condition on
# z in rule 3 only weakens a rule that is right on every row it covers.
redundant_system <- function() {
  list(
    variables = list(
      input = list(x = list(x.1 = 0, x.2 = 5, x.3 = 10), z = list(z.1 = 0, z.2 = 5, z.3 = 10)),
      output = list(y = list(y.1 = 0, y.2 = 0.5, y.3 = 1))
    ),
    rules = list(rule1 = rule(list(x = "x.1"), list(y = "y.1")),
                 rule2 = rule(list(z = "z.3"), list(y = "y.3")),
                 rule3 = rule(list(x = "x.2", z = "z.1"), list(y = "y.1")),
                 rule4 = rule(list(x = "x.1"), list(y = "y.1"))),
    default_rules = list(y = "y.3")
  )
}

# Small fixtures shared by the routine tests: two iris species as a 0/1 problem.
two_species <- function() {
  d <- iris[iris$Species != "setosa", ]
  d$y <- as.numeric(d$Species == "virginica")
  d$Species <- NULL
  rownames(d) <- NULL
  d
}

small_params <- function(generations = 5, ...) {
  p <- list(
    global_params = list(nb_rules = 3, nb_max_var_per_rule = 2, max_generations = generations, nb_cooperators = 2),
    input_vars_params = list(nb_sets = 3, nb_bits_pos = 6),
    output_vars_params = list(nb_sets = 2, nb_bits_pos = 1),
    rules_params = list(pop_size = 20),
    mfs_params = list(pop_size = 20),
    fitness_params = list(output_vars_defuzz_thresholds = 0.5)
  )
  utils::modifyList(p, list(...))
}

hand_written_system <- function() {
  list(
    variables = list(
      input = list(x = list(x.1 = 0, x.2 = 5, x.3 = 10)),
      output = list(y = list(y.1 = 0, y.2 = 50, y.3 = 100))
    ),
    rules = list(rule1 = list(antecedents = list(x = list(x.3 = 10)), consequents = list(y = list(y.3 = 100)))),
    default_rules = list(y = "y.1")
  )
}

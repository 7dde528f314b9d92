# Strategies on top of the single search: what a classification optimises and how many searches
# compete. vantrel() and vantrel_cv() both go through here, so a cross-validation estimates the
# model a user gets.

OBJECTIVES <- c("accuracy", "balanced")

# The objective argument, as match.arg reads it, with a message naming the choices.
check_objective <- function(objective) {
  if (identical(objective, OBJECTIVES)) return(OBJECTIVES[1])
  if (!is.character(objective) || length(objective) != 1 || is.na(objective) ||
      !(objective %in% OBJECTIVES))
    stop_user("objective must be one of ", paste0("\"", OBJECTIVES, "\"", collapse = ", "),
              ", not ", show_value(objective))
  objective
}

# The metric weights of a classification objective. The rmse term scores the 0/1 outputs as soft
# probabilities, which steers the search where the rates alone are flat.
objective_weights <- function(objective) {
  w <- stats::setNames(as.list(rep(0.0, length(fitness_metric_keys))), fitness_metric_keys)
  switch(objective,
         balanced = { w$sensitivity <- 1.0; w$specificity <- 1.0 },
         accuracy = { w$accuracy <- 1.0 })
  w$rmse <- 1.0
  w
}
MAX_RESTARTS <- 1000L

# NULL: as many as the rows call for (restarts_for_rows()).
check_restarts <- function(restarts, n_rows) {
  if (is.null(restarts)) return(restarts_for_rows(n_rows))
  # Every restart is a whole search: beyond the cap a call would run for days.
  if (!is_whole_number(restarts) || restarts < 1 || restarts > MAX_RESTARTS)
    stop_user("restarts must be NULL or a whole number between 1 and ", MAX_RESTARTS, ", not ",
              show_value(restarts))
  as.integer(restarts)
}

# The first search uses the seed itself, so more restarts only add candidates to the single search.
restart_seeds <- function(seed, restarts) {
  if (restarts == 1L) return(seed)
  c(seed, with_local_seed(seed, sample.int(.Machine$integer.max, restarts - 1L)))
}

# Of several searches, the one of best training fitness (the first among equals); a search that
# found nothing never wins.
best_run <- function(runs) {
  runs[[which.max(run_fitness(runs, -Inf))]]
}

run_fitness <- function(runs, none) {
  vapply(runs, function(r) if (length(r$search) == 0) none else r$search$fit$fitness, numeric(1))
}

# vantrel()'s searches: one per restart, the best kept, with the seed and fitness of each when
# there are several.
run_restarts <- function(data, nb_out, params, seed, restarts, bar, verbose, threads, sampling = NULL) {
  seeds <- restart_seeds(seed, restarts)
  runs <- lapply(seeds, function(s) {
    run <- run_search(data, nb_out, params, s, bar, verbose, threads, sampling)
    run$seed <- s
    run
  })
  kept <- which.max(run_fitness(runs, -Inf))
  run <- runs[[kept]]
  if (length(runs) > 1)
    run$restarts <- data.frame(seed = seeds, fitness = run_fitness(runs, NA_real_),
                               kept = seq_along(runs) == kept)
  run
}

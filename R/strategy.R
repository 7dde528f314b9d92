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

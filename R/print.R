# How a model prints: the short account of print() and the longer one of summary().

#' Print a fuzzy rule-based model
#'
#' Prints the task, the training fit, the rules, and how to read them with how often that reading
#' gives the model's own prediction. The first lines say how many rows the model was learnt from
#' and how many \code{na.action} left out. A model file written by the command-line tool holds its
#' rows and seed only when the tool recorded them, and no predictions of its training rows: the
#' model then prints what the file does not record, the fitness and the tool's metrics that the
#' file records (on its training rows), and a line saying that the importance of the variables and
#' the coverage and contribution of the rules are not known. A model of several outputs (the tool
#' learns one 0/1 output per class) is described as such.
#'
#' @section Reading the rules:
#' The rules are numbered; \code{\link{coef.vantrel}}, \code{\link{vantrel_conditions}},
#' \code{\link{vantrel_explain}} and the rule grid of \code{\link{plot.vantrel}} use the same
#' numbers.
#'
#' \strong{A condition} holds for the values in its interval, ends included: \code{"x" ≤ 2.5} for
#' 2.5 and below, \code{"x" ≥ 7.5} for 7.5 and above, \code{"x" IS 2.5 to 7.5} for the values
#' between the two numbers. (A condition names a fuzzy set of its variable; the interval is where
#' the set's membership is at least one half. Neighbouring sets of a variable share an end, where
#' both hold.) A word (\code{very low}, \code{low}, \code{medium}, \code{high}, \code{very high})
#' stands before the interval where no other set of the variable has the same word: it says in
#' which fifth of the training data the interval lies, \code{"glucose" IS high (≥ 120)}. The ends
#' are rounded to three significant digits, or more where it takes more: enough for the sets of a
#' variable to print different intervals, and for none of the training data's percentiles (the 0\%,
#' 1\%, ..., 100\% points, which the model keeps) to lie between a printed end and the true one, so
#' that those values read on the same side of the printed end as of the true end.
#' (\code{>=} and \code{<=} are printed where the session cannot show the signs.)
#'
#' A column that codes a factor reads by its levels: the 0/1 column of a level of an unordered factor
#' \code{"g" IS green} or \code{"g" IS NOT green} (a factor of two levels by the level it holds), an
#' ordered factor by the levels its interval holds (\code{"gear" IS 4 or 5}), a logical column
#' \code{IS TRUE} or \code{IS FALSE}, a numeric column of 0 and 1 \code{IS 1} or \code{IS 0};
#' \code{any value} and \code{no value} where the set holds for every level or for none.
#'
#' \strong{A rule} applies to a row where all its conditions hold (a condition on a missing value is
#' skipped). A classifier's rule concludes on classes: \code{"Species" IS virginica} is a vote for
#' virginica, \code{IS versicolor OR virginica} a vote for each, \code{IS NOT setosa} a vote against
#' setosa, \code{IS virginica AND NOT versicolor} both; a regression's rule gives a value in the
#' response's units, \code{"mpg" SHOULD BE 24.3}.
#'
#' \strong{The vote} of the rules that apply gives the prediction:
#' \describe{
#'   \item{Two classes}{each rule that applies is a vote for its class, and the class with more votes
#'     wins; a tie goes to the class the line under the rules names.}
#'   \item{More classes}{each class scores its share of the votes for it among the rules that apply
#'     and name it (1 when they all vote for it, 0 when they all vote against); a class that none of
#'     them names scores 1 if the ELSE rule names it, 0 otherwise. The highest score wins; a tie goes
#'     to the class with the most training rows.}
#'   \item{A regression}{the prediction is the mean of the values of the rules that apply.}
#' }
#'
#' \strong{The ELSE rule} decides where no rule applies: \code{ELSE "class" IS benign}, or for a
#' regression \code{ELSE "mpg" SHOULD BE 19.2}. With more classes it names the classes that score 1
#' there. \code{ELSE "Species" IS no class; the tie gives setosa} says that where no rule applies,
#' every class scores 0, and the tie goes to setosa, the class with the most training rows.
#'
#' \strong{(counts twice)} marks a rule that the model holds twice (or more, \code{(counts 3
#' times)}): it is shown once, and its vote counts twice. The heading says how many rules the search
#' found, how many the model kept (and what the steps after the search removed or merged), and,
#' where some rules repeat others, how many lines show them. \code{(inside a broader rule of the
#' same conclusion ...)} marks a rule whose conditions include all of another rule's, with the same
#' conclusion: wherever it applies, the broader rule applies too, and the conclusion gets the votes
#' of both. A model of one search per class prints the rules of each class's model under its own
#' heading, each read as that class against the rest; the largest output gives the class.
#'
#' \strong{The agreement.} The line under the rules says how to read them and how often that reading
#' gives the model's own prediction on the training rows: "Read so, they give the model's class on
#' 98.5\% of the training rows" (for a regression, the reading's RMSE beside the model's). The model
#' itself weighs each rule by how well its conditions hold (a value near an end of an interval
#' counts partly on both sides of it), so the reading can differ from it near the ends of the
#' intervals and where rules disagree. \code{predict(fit, newdata, type = "reading")} gives the
#' reading's predictions, \code{\link{vantrel_explain}} marks the rules that apply as read, and
#' \code{\link{vantrel_cv}} measures the agreement on held-out rows. With \code{sharpen = TRUE} (the
#' default of \code{\link{vantrel}}), a step after the simplification makes the model read as it
#' predicts where the training accuracy allows (see \code{\link{vantrel}}).
#'
#' @param x a model from \code{\link{vantrel}}.
#' @param digits significant digits of the fitness and metrics.
#' @param ... not used; an argument of another name is an error.
#' @return \code{x}, invisibly.
#' @seealso \code{\link{coef.vantrel}} for the rules as a table.
#' @examples
#' fit <- vantrel(Species ~ ., iris, seed = 1, max_generations = 20)
#' print(fit)
#' @export
print.vantrel <- function(x, digits = 3, ...) {
  check_dots("print", print.vantrel, ...)
  require_model(x)
  rs <- x$response
  task <- if (rs$type == "factor") {
    paste0("classifier of ", rs$name, " (", length(rs$levels), " classes: ",
           paste(rs$levels, collapse = ", "), ")")
  } else if (length(rs$outputs) > 1) {
    paste0("model of ", outputs_text(rs, ": "))
  } else {
    paste0("regression of ", rs$name)
  }
  cat("Fuzzy rule-based ", task, "\n", sep = "")
  if (is_one_vs_rest(x))
    cat("One model per class, each against the rest; the largest output gives the class\n")
  cat("Learnt ", rows_text(x$training$n), "in ", search_text(x), if (!is.na(x$time))
      paste0(", ", format(round(x$time, 2), nsmall = 2), " s"), ")\n", sep = "")
  left_out <- left_out_text(x)
  if (!is.null(left_out)) cat("(", left_out, ")\n", sep = "")
  sampled <- sample_text(search_rows(x), x$training$n)
  if (!is.null(sampled)) cat("(", sampled, ")\n", sep = "")
  if (!has_system(x)) {
    cat("\nNo fuzzy system was found: no candidate reached a positive fitness.\n",
        "Try more generations (max_generations), more rules (nb_rules), larger populations\n",
        "(rules_pop_size, mfs_pop_size) or another seed.\n", sep = "")
    return(invisible(x))
  }
  if (is_one_vs_rest(x)) {
    fitness <- class_fitness(x)
    cat("Fitness per class: ", paste(names(fitness), format(fitness, digits = digits),
                                     collapse = ", "), "\n", sep = "")
  } else {
    cat("Fitness ", format(model_fit(x)$fitness, digits = digits), "\n", sep = "")
  }
  m <- training_metrics(x)
  if (length(m) > 0) cat("Training ", metrics_line(m, rs$levels, digits), "\n", sep = "")
  if (lacks_training_data(x)) {
    fm <- file_metrics(x)[c("sensitivity", "specificity", "accuracy", "ppv", "rmse")]
    fm <- fm[!is.na(names(fm))]
    line <- paste0(file_metrics_label(x), ": ", paste(metric_labels(names(fm)), format_metric(fm, digits), collapse = ", "))
    cat(paste0(c(wrap_words(line), NO_TRAINING_DATA), "\n"), sep = "")
  }
  if (is_one_vs_rest(x)) {
    lines <- numbered_class_lines(x)
    for (cl in names(x$classes)) {
      cm <- x$classes[[cl]]
      cat("\n", sub("^Rules", paste("Rules for", cl), rules_heading(cm)), "\n", sep = "")
      if (!has_system(cm)) cat("  (no system was found: the class's output is 0)\n")
      else cat(paste0("  ", lines[[cl]], "\n"), sep = "")
    }
    cat("\n", paste0(wrap_words(reading_text(x)), "\n"), sep = "")
    return(invisible(x))
  }
  lines <- rule_lines(x)
  is_else <- startsWith(lines, "ELSE ")
  cat("\n", rules_heading(x), "\n", sep = "")
  if (!any(!is_else)) cat("  (none)\n")
  else cat(paste0("  ", lines[!is_else], "\n"), sep = "")
  cat("Default rules:\n")
  cat(paste0("  ", lines[is_else], "\n"), sep = "")
  cat(paste0(wrap_words(reading_text(x)), "\n"), sep = "")
  invisible(x)
}

# "3 outputs: a, b, c" (with `sep` ": ") or "3 outputs (a, b, c)": a model of several numeric
# outputs, as the tool learns one per class unless told otherwise.
outputs_text <- function(rs, sep) {
  listed <- paste(rs$outputs, collapse = ", ")
  paste0(length(rs$outputs), " outputs", if (sep == ": ") paste0(": ", listed) else paste0(" (", listed, ")"))
}

# A model read from a file of the command-line tool keeps no training data: the file records the
# fitness and the library's metrics of its search, but no predictions of its training rows, so
# neither the task's metrics nor the statistics of the rules and variables are known.
lacks_training_data <- function(x) !is_one_vs_rest(x) && has_system(x) && is.null(x$training$outputs)

NO_TRAINING_DATA <- "No training data in the file: no importance, coverage or contribution."

# The library's metrics of the file's fit that speak of the outputs (the fitness weighs them).
file_metrics <- function(x) {
  m <- user_metrics(x, model_fit(x)$metrics)
  m[intersect(c("sensitivity", "specificity", "accuracy", "ppv", "rmse", "rrse", "rae", "mse"), names(m))]
}

# "The tool's metrics on its 150 training rows": whose they are and on what. A model of R always
# records its parameters; one of the tool has none.
file_metrics_label <- function(x) {
  n <- x$training$n
  paste0(if (is.null(x$params)) "The tool's" else "The search's", " metrics on its ",
         if (length(n) == 1 && !is.na(n)) paste0(n, " "), "training rows")
}

# The number of the first rule of every class model: the numbers run through the classes.
class_first_numbers <- function(x) {
  n <- vapply(x$classes, nb_shown_rules, integer(1))
  stats::setNames(cumsum(c(1L, n))[seq_along(n)], names(x$classes))
}

# The rule lines of every class model, numbered through the classes.
numbered_class_lines <- function(x) {
  width <- nchar(max(1L, nb_shown_rules(x)))
  first <- class_first_numbers(x)
  lapply(stats::setNames(nm = names(x$classes)), function(cl) rule_lines(x$classes[[cl]], first[[cl]], width))
}

# A model of the tool holds the number of generations, not the fitness of each.
generations_run <- function(x) {
  if (length(x$fitness_history) == 0 && mc_is_int(x$search$fit$generations)) x$search$fit$generations
  else length(x$fitness_history)
}

# The rows a sampled search ran on (with one model per class, the most of any class), or NULL.
search_rows <- function(x) {
  parts <- if (is_one_vs_rest(x)) x$classes else list(x)
  rows <- unlist(lapply(parts, `[[`, "search_rows"))
  if (length(rows) == 0) NULL else max(rows)
}

# "searched on a sample of 5,000 of the 20,000 rows", or NULL for a search on every row.
sample_text <- function(rows, n) {
  if (is.null(rows)) return(NULL)
  count <- function(v) format(v, big.mark = ",", scientific = FALSE, trim = TRUE)
  paste0("searched on a sample of ", count(rows),
         if (length(n) == 1 && !is.na(n)) paste0(" of the ", count(n)), " rows")
}

# "from 150 rows ", or nothing where the model does not record them (a model file of the tool).
rows_text <- function(n) if (length(n) == 1 && !is.na(n)) paste0("from ", n, " rows ") else ""

# "37 rows without a response left out", or NULL when na.action left out no row. The call says
# whether na.action was given; the call of a model read from a file is only its text.
left_out_text <- function(x) {
  n <- length(x$na.action)
  if (n == 0) return(NULL)
  given <- if (is.call(x$call)) !is.null(x$call$na.action) else
    !is.character(x$call) || grepl("na.action", x$call, fixed = TRUE)
  paste0(n, if (n == 1) " row " else " rows ", if (given) "with missing values" else "without a response",
         " left out")
}

# What the model does not record of its search: a model file of the tool holds the rows and the
# seed only when the tool wrote them.
unrecorded_text <- function(n, seed) {
  what <- c(if (length(n) != 1 || is.na(n)) "rows", if (length(seed) != 1 || is.na(seed)) "seed")
  if (length(what) == 0) return(NULL)
  paste(paste(what, collapse = " and "), "not recorded in the file")
}

# "200 generations (seed 1, best of 3 searches": the search part of the first lines of print and
# summary, left open for what follows.
search_text <- function(x) {
  if (is_one_vs_rest(x)) {
    gens <- range(vapply(x$classes, function(m) length(m$fitness_history), integer(1)))
    searches <- vapply(x$classes, function(m) if (is.null(m$restarts)) 1L else nrow(m$restarts), integer(1))
    return(paste0(if (gens[1] == gens[2]) gens[1] else paste(gens, collapse = " to "),
                  " generations per class (", if (is.na(x$seed)) "a seed per class" else paste("seed", x$seed),
                  if (max(searches) > 1) paste0(", best of ", max(searches), " searches per class")))
  }
  unrecorded <- unrecorded_text(x$training$n, x$seed)
  paste0(generations_run(x), " generations (",
         paste(c(if (!is.na(x$seed)) paste("seed", x$seed), unrecorded), collapse = "; "),
         if (!is.null(x$restarts)) paste0(", best of ", nrow(x$restarts), " searches"))
}

#' Summary of a fuzzy rule-based model
#'
#' The metrics are those of the task, computed from the model's predictions on its training rows
#' as \code{predict()} makes them (rows predicted \code{NA} are left out), so they match
#' \code{predict(fit, type = "class")} and \code{fitted(fit)}:
#' \describe{
#'   \item{accuracy}{classification: the share of rows whose predicted class is the observed one.}
#'   \item{kappa}{classification: Cohen's kappa, the accuracy corrected for the agreement expected
#'     by chance from the class frequencies (1 is perfect, 0 no better than chance).}
#'   \item{sensitivity, specificity, ppv}{two classes only, the second level being the positive
#'     class: the share of positive rows predicted positive, the share of negative rows predicted
#'     negative, and the share of rows predicted positive that are positive (positive predictive
#'     value).}
#'   \item{rmse, mae}{regression: the root of the mean squared error and the mean absolute error,
#'     in the response's units.}
#'   \item{r_squared}{regression: 1 minus the squared error over the squared deviations of the
#'     response from its mean.}
#' }
#' The search itself scores candidates with the library's metrics of its outputs (see
#' \code{\link{vantrel_eval}}); they are kept in \code{fit_metrics}.
#'
#' @param object a model from \code{\link{vantrel}}.
#' @param x a summary.
#' @param digits significant digits to print.
#' @param ... not used; an argument of another name is an error.
#' @return A list of class \code{"summary.vantrel"}: \code{metrics} (a data frame of the training
#'   metrics above), \code{fit_metrics} (the library's metrics of the model, a named vector),
#'   \code{variables} (a data frame of the input columns the rules use, with the number of
#'   conditions on each and its \code{importance}: the training fitness lost when every condition on
#'   it is removed, most important first), \code{nb_rules} (the rules as \code{print} lists them),
#'   \code{nb_model_rules} (the rules of the model, a rule that repeats another counted again),
#'   \code{nb_conditions} (the input conditions of the rules listed), \code{fitness},
#'   \code{generations}, \code{seed}, \code{confusion} (the classes of the training data, for a
#'   classification) and \code{rules} (the rule lines, numbered as \code{print} numbers them). For
#'   a model file of the command-line tool, which holds no training data, \code{metrics} holds the
#'   tool's metrics that the file records, \code{metrics_label} says so, \code{unknown} says what is
#'   not known, and \code{variables} has no importance. For a model of one search per class the
#'   importance of a variable is summed over the class models, \code{fitness} is the mean of
#'   \code{class_fitness} (each class model's), and \code{rules} is a list of the rule lines of each
#'   class.
#' @examples
#' fit <- vantrel(Species ~ ., iris, seed = 1, max_generations = 20)
#' summary(fit)
#' @export
summary.vantrel <- function(object, ...) {
  check_dots("summary", summary.vantrel, ...)
  require_model(object)
  ovr <- is_one_vs_rest(object)
  parts <- if (ovr) object$classes else list(object)
  out <- list(response = object$response, n = object$training$n, seed = object$seed,
              generations = max(vapply(parts, generations_run, integer(1))),
              left_out = left_out_text(object),
              found = has_system(object),
              searches = max(vapply(parts, function(m) if (is.null(m$restarts)) 1L else nrow(m$restarts),
                                    integer(1))),
              one_vs_rest = ovr, search_rows = search_rows(object))
  if (out$found) {
    m <- training_metrics(object)
    out$fitness <- model_fit(object)$fitness
    if (ovr) out$class_fitness <- class_fitness(object)
    if (lacks_training_data(object)) {
      m <- file_metrics(object)
      out$metrics_label <- file_metrics_label(object)
      out$unknown <- NO_TRAINING_DATA
    }
    out$metrics <- data.frame(metric = as.character(names(m)), value = unname(as.double(m)),
                              stringsAsFactors = FALSE)
    out$fit_metrics <- user_metrics(object, model_fit(object)$metrics)
    tab <- rule_conditions(object)
    conds <- tab[tab$part == "IF", , drop = FALSE]
    counts <- table(factor(conds$variable, levels = object$predictors$columns))
    vars <- data.frame(variable = names(counts), conditions = as.integer(counts),
                       stringsAsFactors = FALSE)[counts > 0, , drop = FALSE]
    importance <- variable_importance(object, vars$variable)
    # A model file of the tool holds no importance: the column is left out rather than all NA.
    if (!all(is.na(importance)) || nrow(vars) == 0) {
      vars$importance <- importance
      vars <- vars[order(-vars$importance, seq_len(nrow(vars))), , drop = FALSE]
    }
    rownames(vars) <- NULL
    out$variables <- vars
    out$unused <- names(counts)[counts == 0]
    times <- unlist(lapply(Filter(has_system, parts), function(m) shown_rules(m)$times))
    out$nb_rules <- length(times)
    out$nb_model_rules <- nb_rules(object)
    out$repeats <- repeat_words(times)
    out$nb_conditions <- nrow(conds)
    out$confusion <- object$training$confusion
    out$rules <- if (ovr) numbered_class_lines(object) else rule_lines(object)
    out$reading <- reading_text(object)
  }
  structure(out, class = "summary.vantrel")
}

#' @rdname summary.vantrel
#' @export
print.summary.vantrel <- function(x, digits = 3, ...) {
  check_dots("print", print.summary.vantrel, ...)
  ovr <- isTRUE(x$one_vs_rest)
  per_class <- if (ovr) " per class" else ""
  seed <- if (!is.na(x$seed)) paste0(", seed ", x$seed) else if (ovr) ", a seed per class" else ""
  rows <- if (length(x$n) == 1 && !is.na(x$n)) paste0(x$n, " training rows, ") else ""
  unrecorded <- if (!ovr) unrecorded_text(x$n, x$seed)
  rs <- x$response
  what <- if (rs$type == "numeric" && length(rs$outputs) > 1) outputs_text(rs, " (") else rs$name
  cat("Fuzzy rule-based model of ", what, ": ", rows, x$generations, " generations", per_class,
      seed, if (isTRUE(x$searches > 1)) paste0(", best of ", x$searches, " searches", per_class),
      if (!is.null(unrecorded)) paste0(" (", unrecorded, ")"), "\n", sep = "")
  if (!is.null(x$left_out)) cat("(", x$left_out, ")\n", sep = "")
  sampled <- sample_text(x$search_rows, x$n)
  if (!is.null(sampled)) cat("(", sampled, ")\n", sep = "")
  if (isTRUE(x$one_vs_rest)) cat("One model per class, each against the rest\n")
  if (!x$found) {
    cat("No fuzzy system was found (no candidate reached a positive fitness).\n")
    return(invisible(x))
  }
  fitness <- format(x$fitness, digits = digits)
  if (isTRUE(x$one_vs_rest)) fitness <- paste(fitness, "(mean over the classes)")
  # A rule that repeats another is on its line, which counts twice.
  rules <- paste(x$nb_rules, "rules")
  if (isTRUE(nzchar(x$repeats))) rules <- paste0(rules, ", ", x$repeats, ",")
  cat("Fitness ", fitness, "; ", rules, " with ", x$nb_conditions, " input conditions\n", sep = "")
  m <- x$metrics
  # A model file of the tool keeps no predictions of its training rows: the metrics are those the
  # file records, said to be so.
  if (nrow(m) > 0) {
    cat("\n", if (is.null(x$metrics_label)) "Training metrics" else x$metrics_label, ":\n", sep = "")
    m$value <- format_metric(m$value, digits)
    print(m, row.names = FALSE, right = FALSE)
    if ("sensitivity" %in% m$metric && x$response$type == "factor")
      cat("(sensitivity, specificity and ppv take '", x$response$levels[2], "' as the positive class)\n",
          sep = "")
  }
  if (!is.null(x$unknown)) cat(x$unknown, "\n", sep = "")
  if (!is.null(x$confusion)) {
    cat("\nTraining classes:\n")
    print(x$confusion)
  }
  vars <- x$variables
  if (is.null(vars$importance)) {
    cat("\nVariables used:\n")
  } else {
    cat("\nVariables used (importance: training fitness lost without their conditions):\n")
    vars$importance <- vapply(vars$importance, function(v) format(signif(v, digits)), character(1))
  }
  if (nrow(vars) == 0) cat("  (none)\n") else print(vars, row.names = FALSE)
  if (length(x$unused) > 0) cat("Not used:", paste(x$unused, collapse = ", "), "\n")
  if (is.list(x$rules)) {
    for (cl in names(x$rules)) {
      cat("\nRules for ", cl, ":\n", sep = "")
      cat(paste0("  ", x$rules[[cl]], "\n"), sep = "")
    }
  } else {
    cat("\nRules:\n")
    cat(paste0("  ", x$rules, "\n"), sep = "")
  }
  if (!is.null(x$reading)) cat(paste0(wrap_words(x$reading), "\n"), sep = "")
  invisible(x)
}

#' Stepwise learner
#'
#' \code{VantrelWrapper} is the compiled learner behind \code{\link{vantrel}}, for users who want to
#' drive a search one generation at a time and look at the populations between steps. It works
#' on the library's own data layout: a data frame of numeric columns whose last
#' \code{nb_out_vars} columns are the outputs, and the nested parameter list of
#' \code{\link{vantrel_params}}.
#'
#' @section Constructor:
#' \code{new(VantrelWrapper, data, nb_out_vars, params, seed, verbose)}, with all five arguments:
#' \describe{
#'   \item{\code{data}}{a data frame of numeric columns, inputs first, then the outputs.}
#'   \item{\code{nb_out_vars}}{the number of output columns (an integer, at least 1).}
#'   \item{\code{params}}{the parameter list, for example \code{unclass(vantrel_params())}.}
#'   \item{\code{seed}}{an integer seed of the run's generator.}
#'   \item{\code{verbose}}{\code{TRUE} to log on the standard error stream.}
#' }
#' The bit widths left \code{NA} are derived from the numbers of inputs and outputs; a parameter
#' set that is still incomplete is refused with "some parameters are missing".
#'
#' @section Methods:
#' \describe{
#'   \item{\code{$start()}}{creates and scores the first populations (generation 0); once only.}
#'   \item{\code{$next_gen()}}{advances one generation and returns its fitness. The object does not
#'     stop by itself: \code{\link{vantrel}} stops after \code{max_generations} steps, or as soon as
#'     a generation reaches \code{max_fitness}.}
#'   \item{\code{$getCurrentFitness()}, \code{$getCurrentGenerationNb()}}{the fitness and number of
#'     the current generation (0 before \code{start}).}
#'   \item{\code{$describeCurrentGeneration()}}{a list with the current fitness, the generation
#'     number and both populations (individuals and elite) decoded into rules and set positions.}
#'   \item{\code{$describeBestSystem()}}{the best system found so far, as the \code{search} element
#'     of a \code{\link{vantrel}} model: \code{fit}, \code{fuzzy_system} and \code{params}.}
#' }
#' Every method but the two getters needs \code{start()} first ("not started!"); a second
#' \code{start()} fails with "already started!".
#'
#' Driven \code{k} steps, the learner describes exactly the system that a search of
#' \code{max_generations = k} returns with the same data, parameters and seed.
#'
#' @name VantrelWrapper
#' @aliases Rcpp_VantrelWrapper Rcpp_VantrelWrapper-class
#' @examples
#' d <- iris[iris$Species != "setosa", 1:4]
#' d$virginica <- as.numeric(iris$Species[iris$Species != "setosa"] == "virginica")
#' learner <- new(VantrelWrapper, d, 1L, unclass(vantrel_params(rules_pop_size = 30,
#'                mfs_pop_size = 30)), 7L, FALSE)
#' learner$start()
#' for (i in 1:5) learner$next_gen()
#' learner$getCurrentGenerationNb()
#' best <- learner$describeBestSystem()
#' best$fit$fitness
#' @export VantrelWrapper
NULL

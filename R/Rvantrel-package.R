#' Rvantrel: fuzzy rule-based models learnt by cooperative coevolution
#'
#' Learns small, readable fuzzy rule-based models from tables and applies them to classification
#' and regression. Start with \code{\link{vantrel}} (learn a model), \code{\link{predict.vantrel}},
#' \code{\link{vantrel_eval}} and \code{\link{vantrel_cv}} (cross-validation, on any
#' \code{future} plan); \code{\link{vantrel_params}} lists the settings of a search.
#'
#' @useDynLib Rvantrel, .registration = TRUE
#' @import methods
#' @importFrom Rcpp evalCpp loadModule
#' @keywords internal
"_PACKAGE"

// The one-call routines registered with R.
#include "Rvantrel_types.h"

#include <stdexcept>
#include <utility>

#include "learning/vantrel.h"
#include "model/fuzzy_system.h"
#include "params/vantrel_params.h"
#include "threads_option.h"
#include "verbosity.h"


// Converts an R data frame to the library's DataFrame and back, to show what the library sees.
// [[Rcpp::export]]
Rcpp::DataFrame df_convert(vantrel::DataFrame df) {
  return Rcpp::DataFrame(Rcpp::wrap(df));
}

// Converts an R list to the library's NamedList and back.
// [[Rcpp::export]]
Rcpp::List lst_convert(vantrel::NamedList lst) {
  return Rcpp::wrap_list(lst);
}

// Fitness and metrics of a fuzzy system description on a data set (outputs last).
// [[Rcpp::export]]
Rcpp::List rcpp_vantrel_eval(vantrel::DataFrame data, vantrel::NamedList fuzzy_system, vantrel::NamedList params,
                             bool verbose) {
  set_verbosity(verbose);
  const vantrel::FuzzySystem system = vantrel::FuzzySystem::load(fuzzy_system);
  const vantrel::VantrelParams vparams(params);
  return Rcpp::wrap_list(vantrel::Vantrel::eval(std::move(data), system, vparams));
}

// Predictions of a fuzzy system description; input columns are taken by name.
// [[Rcpp::export]]
Rcpp::DataFrame rcpp_vantrel_predict(vantrel::DataFrame data, vantrel::NamedList fuzzy_system, bool verbose) {
  set_verbosity(verbose);
  vantrel::FuzzySystem system = vantrel::FuzzySystem::load(fuzzy_system);
  return Rcpp::DataFrame(Rcpp::wrap(system.smartPredict(data)));
}

// Learns the best fuzzy system for a data set whose last nb_out_vars columns are the outputs.
// [[Rcpp::export]]
Rcpp::List rcpp_vantrel_searchBestFuzzySystem(vantrel::DataFrame data, int nb_out_vars, vantrel::NamedList params,
                                              int seed, bool verbose) {
  set_verbosity(verbose);
  vantrel::VantrelParams vparams(params);
  vparams.input_vars_params.evaluate_missing(data.nbcols() - nb_out_vars);
  vparams.output_vars_params.evaluate_missing(nb_out_vars);
  if (vparams.has_missing()) throw std::invalid_argument("some parameters are missing");
  vparams.check();
  const int threads = threads_option();
  return Rcpp::wrap_list(vantrel::Vantrel::searchBestFuzzySystem(data, nb_out_vars, vparams, seed, threads));
}

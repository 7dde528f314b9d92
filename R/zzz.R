# The stepwise learner class VantrelWrapper lives in this compiled module.
loadModule("RcppVantrelWrapper", TRUE)

# Without arguments, a module class gives an object that holds no C++ object (copy() makes one
# too), and any method called on it aborts the R process. Such objects are refused with an error.
setLoadAction(function(ns) {
  generator <- get("VantrelWrapper", envir = ns)@generator
  generator$methods(initialize = function(...) {
    if (nargs() == 0)
      stop("VantrelWrapper needs five arguments: data, nb_out_vars, params, seed and verbose ",
           "(a learner cannot be copied; create a new one)", call. = FALSE)
    Rcpp::cpp_object_initializer(.self, .refClassDef, ...)
  })
}, aname = "VantrelWrapper_needs_arguments")

# Set by the reference-class machinery in the environment of every method.
utils::globalVariables(".refClassDef")

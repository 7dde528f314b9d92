# The stepwise learner class VantrelWrapper lives in this compiled module.
loadModule("RcppVantrelWrapper", TRUE)

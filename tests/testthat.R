library(testthat)
library(Rvantrel)

test_check("Rvantrel")

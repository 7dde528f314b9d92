library(Rvantrel)
cat("Rvantrel", as.character(utils::packageVersion("Rvantrel")), "is installed.\n")

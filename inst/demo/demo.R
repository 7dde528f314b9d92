# A short tour of Rvantrel: learn readable fuzzy rules, look at them, score them on unseen rows.
library(Rvantrel)
cat("Rvantrel", as.character(utils::packageVersion("Rvantrel")), "\n\n")

# Breast biopsies: nine cytological scores (1 to 10) and the diagnosis.
if (requireNamespace("MASS", quietly = TRUE)) {
  biopsy <- stats::na.omit(MASS::biopsy[, -1])
  names(biopsy) <- c("clump_thickness", "cell_size", "cell_shape", "adhesion", "epithelial_size",
                     "bare_nuclei", "chromatin", "nucleoli", "mitoses", "diagnosis")
} else {
  biopsy <- NULL
}

if (!is.null(biopsy)) {
  learn <- seq_len(nrow(biopsy)) %% 3 != 0
  fit <- vantrel(diagnosis ~ ., biopsy[learn, ], seed = 2024, progress = FALSE)
  cat("== A diagnosis model learnt from", sum(learn), "biopsies\n")
  print(fit)
  cat("\n== The same model on the", sum(!learn), "biopsies it did not see\n")
  print(vantrel_eval(fit, biopsy[!learn, ]))
  cat("\n")
}

cat("== Three iris species, one 0/1 output per species\n")
fit <- vantrel(Species ~ ., iris, seed = 1, progress = FALSE)
print(fit)
cat("\nRun time of the search:", format(round(fit$time, 2), nsmall = 2), "s\n")

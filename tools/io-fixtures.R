# Rewrites the model files and golden rule texts of tests/testthat/fixtures (and, through
# tools/model-file-cases.R, the table of model files both readers are held to), from the repository
# root, after `make cpp-test` and `make r-install`:
#   R_LIBS=_build/rlib Rscript tools/io-fixtures.R
# The tool's model and predictions come from the tool; the R models from quick fits (iris Species,
# seed 3; mtcars am and mpg on mpg/disp/hp/wt/qsec, seeds 4 and 5). Each *_rules.txt is the rules
# section of print() of the model read back, from its "Rules (" line: what `vantrel rules` prints.
library(Rvantrel)
fixtures <- "tests/testthat/fixtures"
tool <- "_build/cpp/cli/vantrel"
source("tests/testthat/helper-model.R")
fixture <- function(name) file.path(fixtures, name)

run <- function(...) {
  status <- system2(tool, c(...))
  if (status != 0) stop("the tool failed: ", paste(c(...), collapse = " "))
}
run("learn", "vantrel/tests/data/cli_train.csv", "-n", "1", "-p", fixture("tool_params.txt"), "-s", "7",
    "-o", fixture("tool_model.txt"))
run("predict", fixture("tool_model.txt"), fixture("tool_test.csv"), "-o", fixture("tool_predictions.csv"))

cars <- mtcars[, c("mpg", "disp", "hp", "wt", "qsec")]
vantrel_write(quick_fit(Species ~ ., iris, seed = 3), fixture("r_model.txt"))
vantrel_write(quick_fit(am ~ ., transform(cars, am = factor(mtcars$am, labels = c("automatic", "manual"))),
                        seed = 4), fixture("r_two_classes_model.txt"))
vantrel_write(quick_fit(mpg ~ ., cars, seed = 5), fixture("r_regression_model.txt"))
# A formula with a factor interaction and a call that the file keeps: the hostile model files edit it.
d <- data.frame(a = round(seq(0, 1, length.out = 30), 3), g = factor(rep(c("u", "v", "w"), 10)))
d$y <- d$a + (d$g == "v")
vantrel_write(vantrel(y ~ a + a:g, d, seed = 1, nb_rules = 3, max_generations = 5, progress = FALSE),
              fixture("r_design_model.txt"))

for (name in c("r_model", "r_two_classes_model", "r_regression_model", "tool_model")) {
  out <- capture.output(print(vantrel_read(fixture(paste0(name, ".txt")))))
  writeLines(out[grep("^Rules \\(", out):length(out)], fixture(paste0(name, "_rules.txt")))
}

source("tools/model-file-cases.R")

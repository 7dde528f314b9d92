# Rewrites the model files and golden rule texts of tests/testthat/fixtures (and, through
# tools/model-file-cases.R, the table of model files both readers are held to), from the repository
# root, after `make cpp-test` and `make r-install`:
#   R_LIBS=_build/rlib Rscript tools/io-fixtures.R
# The tool's model and predictions come from the tool; the R models from quick fits (iris Species,
# seed 3; mtcars am and mpg on mpg/disp/hp/wt/qsec, seeds 4 and 5); the model of nested rules is
# the tool's with inputs and rules added. Each *_rules.txt is the rules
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

# Rules inside broader ones of the same conclusion, of a few conditions and of more (all 8 inputs at
# most), written in any order, repeated, or alike but for the conclusion.
nested <- Rvantrel:::nl_parse(paste(readLines(fixture("tool_model.txt")), collapse = "\n"))
for (v in paste0("x", 1:5))
  nested$fuzzy_system$variables$input[[v]] <- stats::setNames(list(1, 2, 3), paste0(v, ".", 1:3))
rule <- function(conclusion, ...) {
  sets <- c(...)
  list(antecedents = stats::setNames(as.list(paste0(names(sets), ".", sets)), names(sets)),
       consequents = list(defect = paste0("defect.", conclusion)))
}
nested$fuzzy_system$rules <- stats::setNames(list(
  rule(2, width = 1), rule(2, width = 1, spots = 2), rule(1, width = 1, spots = 2), rule(1, spots = 2),
  rule(2, width = 1, spots = 2, length = 3, x1 = 1, x2 = 2, x3 = 3, x4 = 1),
  rule(2, x1 = 1, x2 = 2, x3 = 3, x4 = 1, x5 = 2, length = 3, spots = 3),
  rule(1, width = 1, spots = 2, length = 3, x1 = 1, x2 = 2, x3 = 3, x4 = 1, x5 = 2),
  rule(2, width = 1, spots = 2), rule(2, length = 2, x5 = 3),
  rule(2, length = 2, x5 = 3, x1 = 2, x2 = 1, x3 = 2, x4 = 3),
  rule(1, length = 1, x1 = 3, x2 = 3, x3 = 1, x4 = 2, x5 = 1), rule(1, x5 = 3, length = 2),
  rule(2, x5 = 3, x1 = 2, length = 2)), paste0("rule", 1:13))
writeLines(Rvantrel:::nl_format(nested), fixture("nested_rules_model.txt"), sep = "")

for (name in c("r_model", "r_two_classes_model", "r_regression_model", "tool_model", "nested_rules_model")) {
  out <- capture.output(print(vantrel_read(fixture(paste0(name, ".txt")))))
  writeLines(out[grep("^Rules \\(", out):length(out)], fixture(paste0(name, "_rules.txt")))
}

source("tools/model-file-cases.R")

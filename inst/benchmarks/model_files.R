# How reading, printing and summarising a model file grow with its rules and with its inputs, up to
# the limits of inst/limits/model_file.txt: generated models of the tool's kind (three sets a
# variable, one output), each read in this process. Given the command-line tool, its `vantrel rules`
# is timed on the same files.
#
#   Rscript inst/benchmarks/model_files.R [rules] [inputs] [vantrel]
#
# rules: comma-separated counts of rules, of 1 to 3 conditions on 10 inputs, some inside others
# (default 1000,10000); inputs: comma-separated counts of inputs, with 100 rules (default
# 10000,100000); vantrel: the path of the tool (default: not timed).
library(Rvantrel)
args <- commandArgs(trailingOnly = TRUE)
counts <- function(i, default) if (length(args) >= i) as.numeric(strsplit(args[i], ",")[[1]]) else default
rule_counts <- counts(1, c(1000, 10000))
input_counts <- counts(2, c(10000, 1e5))
tool <- if (length(args) >= 3) args[3] else ""

params <- Rvantrel:::params_for_library(vantrel_params())

# The model as text: inputs v1, v2, ... of sets at 1, 2 and 3; each rule names 1 to 3 of the first
# ten inputs and one of the two output sets.
model_text <- function(n_inputs, n_rules, seed = 1) {
  set.seed(seed)
  v <- paste0("v", seq_len(n_inputs))
  inputs <- paste0("\"", v, "\":{\"", v, ".1\":1.0,\"", v, ".2\":2.0,\"", v, ".3\":3.0}", collapse = ",")
  rules <- vapply(seq_len(n_rules), function(r) {
    on <- sample(min(10, n_inputs), sample(3, 1))
    paste0("\"rule", r, "\":{\"antecedents\":{",
           paste0("\"", v[on], "\":\"", v[on], ".", sample(3, length(on), TRUE), "\"", collapse = ","),
           "},\"consequents\":{\"y\":\"y.", sample(2, 1), "\"}}")
  }, "")
  params_text <- sub("\n}\n$", "", sub("^\\{\n", "", Rvantrel:::nl_format(list(params = params))))
  paste0("{\"fuzzy_system\":{\"variables\":{\"input\":{", inputs, "},\"output\":{\"y\":{\"y.1\":0.0,\"y.2\":1.0}}},",
         "\"rules\":{", paste(rules, collapse = ","), "},\"default_rules\":{\"y\":\"y.1\"}},\n", params_text, "\n}\n")
}

seconds <- function(expr) system.time(expr)[["elapsed"]]

time_file <- function(what, n_inputs, n_rules) {
  file <- tempfile(fileext = ".txt")
  on.exit(unlink(file))
  writeLines(model_text(n_inputs, n_rules), file, sep = "")
  model <- NULL
  read <- seconds(model <- vantrel_read(file))
  printed <- seconds(utils::capture.output(print(model)))
  summarised <- seconds(utils::capture.output(print(summary(model))))
  rules <- if (nzchar(tool)) seconds(system2(tool, c("rules", file), stdout = FALSE)) else NA
  data.frame(grows = what, inputs = as.integer(n_inputs), rules = as.integer(n_rules), read = read, print = printed,
             summary = summarised, tool_rules = rules)
}

out <- rbind(do.call(rbind, lapply(rule_counts, function(n) time_file("rules", 10, n))),
             do.call(rbind, lapply(input_counts, function(n) time_file("inputs", n, 100))))
cat("seconds:\n")
print(out, row.names = FALSE)

# Writes the table of model files that both readers (R's vantrel_read() and the command-line tool)
# are held to: tests/testthat/fixtures/model_files/, one file per case, and cases.tsv giving for
# each the tool's verdict and R's ("ok", or the message after "model file '<path>': "). Run from the
# repository root after tools/io-fixtures.R (it sources this script):
#   R_LIBS=_build/rlib Rscript tools/model-file-cases.R
# The files are written once and committed: both test suites read the same bytes.
library(Rvantrel)
fixtures <- "tests/testthat/fixtures"
dir <- file.path(fixtures, "model_files")
unlink(dir, recursive = TRUE)
dir.create(dir)

parse <- Rvantrel:::nl_parse
format_tree <- Rvantrel:::nl_format
tool_text <- paste(readLines(file.path(fixtures, "tool_model.txt")), collapse = "\n")
tool_tree <- parse(tool_text)
design_tree <- parse(paste(readLines(file.path(fixtures, "r_design_model.txt")), collapse = "\n"))
classes_tree <- parse(paste(readLines(file.path(fixtures, "r_model.txt")), collapse = "\n"))

# "line L, column C" of the first byte of `what` in `text` (or of its end, with `what` NULL).
position_of <- function(text, what = NULL) {
  at <- if (is.null(what)) nchar(text, "bytes") + 1L else regexpr(what, text, fixed = TRUE, useBytes = TRUE)[1]
  before <- substr(text, 1, at - 1)
  breaks <- gregexpr("\n", before)[[1]]
  line_start <- if (breaks[1] == -1) 0L else max(breaks)
  paste0("line ", if (breaks[1] == -1) 1L else length(breaks) + 1L, ", column ", at - line_start)
}

cases <- list()
add <- function(name, bytes, tool, r = tool) {
  stopifnot(!name %in% names(cases))
  con <- file(file.path(dir, paste0(name, ".txt")), "wb")
  writeBin(if (is.raw(bytes)) bytes else charToRaw(bytes), con)
  close(con)
  cases[[name]] <<- c(tool = tool, r = r)
}
edit <- function(tree, f) format_tree(f(tree))
not_value <- "not a value (a number, a string in double quotes, true, false or a list)"

# ---- the grammar ----
add("empty", "", "the file is empty; write it with vantrel_write() or 'vantrel learn'")
add("blank", " \n\t\r\n", "the file is empty; write it with vantrel_write() or 'vantrel learn'")
add("not_a_list", "[1, 2]", "line 1, column 1: the file does not start with '{'")
add("closing_brace", "}", "line 1, column 1: the file does not start with '{'")
truncated <- substr(tool_text, 1, regexpr("\"params\"", tool_text, fixed = TRUE) - 1)
add("truncated", truncated, paste0(position_of(truncated), ": unexpected end of the file"))
add("unclosed", "{\"a\":1", "line 1, column 7: unexpected end of the file")
add("no_colon", "{\"a\" 1}", "line 1, column 6: expected ':' after a name")
add("text_after_name", "{\"rule2\"z{}}", "line 1, column 9: expected ':' after a name")
add("equals_sign", "{\"a\"=1}", "line 1, column 5: expected ':' after a name")
add("no_value", "{\"a\":}", "line 1, column 6: expected a value")
add("no_comma", "{\"a\":1 \"b\":2}", "line 1, column 8: expected ',' or '}'")
add("trailing_comma", "{\"a\":1,}", "line 1, column 8: expected a name in double quotes")
add("leading_comma", "{,\"a\":1}", "line 1, column 2: expected a name in double quotes or '}'")
add("bare_name", "{a:1}", "line 1, column 2: expected a name in double quotes or '}'")
add("two_lists", "{} {}", "line 1, column 4: text after the end of the list")
add("text_after", paste0(tool_text, "\n}\n"), paste0(position_of(paste0(tool_text, "\n")), ": text after the end of the list"))
add("prefix_number", "{\"a\":0.95abc}", paste("line 1, column 6:", not_value))
add("hex_number", "{\"a\":0x0.F3}", paste("line 1, column 6:", not_value))
add("plus_sign", "{\"a\":+1}", paste("line 1, column 6:", not_value))
add("capital_true", "{\"a\":TRUE}", paste("line 1, column 6:", not_value))
add("overflow", "{\"a\":1e999}", paste0("line 1, column 6: a number out of range at \"a\"", ": numbers lie between about -1.8e308 and 1.8e308"))
add("negative_overflow", "{\"a\":\n  -1.5e400}", paste0("line 2, column 3: a number out of range at \"a\"", ": numbers lie between about -1.8e308 and 1.8e308"))
add("integer_overflow", "{\"a\":2147483648}", paste0("line 1, column 6: a whole number out of range at \"a\"", ": whole numbers lie between -2147483647 and 2147483647"))
add("na_integer", "{\"a\":-2147483648}", paste0("line 1, column 6: a whole number out of range at \"a\"", ": whole numbers lie between -2147483647 and 2147483647"))
add("tab_in_string", "{\"a\":\"x\ty\"}", "line 1, column 6: a control character in a string")
add("line_end_in_name", "{\"a\nb\":1}", "line 1, column 2: a control character in a string")
add("nul_in_name", as.raw(c(charToRaw("{\"rule"), 0, charToRaw("2\":1}"))), "line 1, column 7: a NUL byte: this is not a text file")
add("not_utf8", "{\"a\":\"caf\xe9\"}", "line 1, column 6: a string that is not valid UTF-8")
add("bad_escape", "{\"a\":\"x\\ny\"}", "line 1, column 6: an escape other than \\\" or \\\\ in a string")
add("open_string", "{\"a\":\"open}", "line 1, column 6: a string that is not closed")
add("empty_name", "{\"\":1}", "line 1, column 2: an empty name")
add("repeated_name", "{\"a\":1,\"a\":2}", "line 1, column 8: the name \"a\" appears twice in one list")
add("repeated_rule", sub("\"rule2\":", "\"rule1\":", tool_text, fixed = TRUE),
    paste0(position_of(tool_text, "\"rule2\":"), ": the name \"rule1\" appears twice in one list"))
add("too_deep", paste0(strrep("{\"a\":", 65), "1", strrep("}", 65)),
    "line 1, column 321: lists nested deeper than 64 levels")
# Read alike: an editor's byte-order mark, CRLF line ends, one line, a point after an exponent as
# older writers marked reals, conditions written as strings.
add("byte_order_mark", paste0("\xef\xbb\xbf", tool_text), "ok")
add("crlf", gsub("\n", "\r\n", tool_text, fixed = TRUE), "ok")
add("one_line", gsub("\n *", "", tool_text), "ok")
add("legacy_real", sub("\"fitness\":0.8053424268258028", "\"fitness\":8053424268258028e-16.", tool_text, fixed = TRUE), "ok")
add("string_conditions", edit(tool_tree, function(t) {
  t$fuzzy_system$rules$rule1$antecedents$width <- "width.1"
  t
}), "ok")
# A conclusion in the other form too: R works with one form, whatever the file holds.
add("string_conclusions", edit(tool_tree, function(t) {
  t$fuzzy_system$rules$rule1$consequents$defect <- "defect.2"
  t
}), "ok")

# ---- the model: what both readers check ----
system_edit <- function(name, f, message) add(name, edit(tool_tree, f), message)
input <- "\"fuzzy_system\" > \"variables\" > \"input\""
system_edit("position_nan", function(t) { t$fuzzy_system$variables$input$length$length.2 <- NaN; t },
            paste0(input, " > \"length\" > \"length.2\": not a finite number"))
system_edit("position_infinite", function(t) { t$fuzzy_system$variables$input$width$width.3 <- Inf; t },
            paste0(input, " > \"width\" > \"width.3\": not a finite number"))
system_edit("position_missing", function(t) { t$fuzzy_system$variables$input$spots$spots.1 <- NA_real_; t },
            paste0(input, " > \"spots\" > \"spots.1\": not a finite number"))
system_edit("position_text", function(t) { t$fuzzy_system$variables$input$spots$spots.1 <- "low"; t },
            paste0(input, " > \"spots\" > \"spots.1\": not a finite number"))
system_edit("positions_out_of_order", function(t) {
  t$fuzzy_system$variables$input$width$width.1 <- 100
  t
}, paste0(input, " > \"width\": the set positions are not in order"))
system_edit("variable_without_sets", function(t) { t$fuzzy_system$variables$input$width <- list(); t },
            paste0(input, " > \"width\": no set"))
system_edit("fewer_sets", function(t) { t$fuzzy_system$variables$input$spots$spots.3 <- NULL; t },
            paste0(input, " > \"spots\": 2 sets where \"length\" has 3; every input variable has the same number of sets"))
system_edit("no_input", function(t) { t$fuzzy_system$variables$input <- list(); t }, paste0(input, ": no variable"))
system_edit("no_rules_list", function(t) { t$fuzzy_system$rules <- NULL; t }, "\"fuzzy_system\": no \"rules\" list")
rule1 <- "\"fuzzy_system\" > \"rules\" > \"rule1\""
system_edit("unknown_variable", function(t) {
  t$fuzzy_system$rules$rule1$antecedents <- list(zz = list(zz.1 = 1))
  t
}, paste0(rule1, " > \"antecedents\" > \"zz\": no input variable \"zz\""))
system_edit("output_as_input", function(t) {
  t$fuzzy_system$rules$rule1$antecedents <- list(defect = list(defect.1 = 0))
  t
}, paste0(rule1, " > \"antecedents\" > \"defect\": no input variable \"defect\""))
system_edit("unknown_set", function(t) {
  t$fuzzy_system$rules$rule1$antecedents$width <- list(width.9 = 1)
  t
}, paste0(rule1, " > \"antecedents\" > \"width\": no set \"width.9\" of \"width\""))
system_edit("two_sets_in_condition", function(t) {
  t$fuzzy_system$rules$rule1$antecedents$width <- list(width.1 = 1, width.2 = 2)
  t
}, paste0(rule1, " > \"antecedents\" > \"width\": not one set of \"width\""))
system_edit("condition_nan", function(t) {
  t$fuzzy_system$rules$rule1$antecedents$width$width.1 <- NaN
  t
}, paste0(rule1, " > \"antecedents\" > \"width\" > \"width.1\": not a finite number"))
system_edit("rule_without_conditions", function(t) { t$fuzzy_system$rules$rule1$antecedents <- list(); t },
            paste0(rule1, " > \"antecedents\": no condition"))
system_edit("rule_without_conclusion", function(t) { t$fuzzy_system$rules$rule1$consequents <- list(); t },
            paste0(rule1, " > \"consequents\": no condition"))
system_edit("rule_as_number", function(t) { t$fuzzy_system$rules$rule1 <- 1L; t }, paste0(rule1, ": not a rule"))
system_edit("no_default_rule", function(t) { t$fuzzy_system$default_rules <- list(); t },
            "\"fuzzy_system\" > \"default_rules\": no default rule for \"defect\"")
system_edit("default_rule_as_list", function(t) {
  t$fuzzy_system$default_rules$defect <- list(defect.1 = t$fuzzy_system$variables$output$defect$defect.1)
  t
}, "\"fuzzy_system\" > \"default_rules\" > \"defect\": a default rule names its set as a string, such as \"defect.1\"")
system_edit("unknown_default_set", function(t) { t$fuzzy_system$default_rules$defect <- "defect.7"; t },
            "\"fuzzy_system\" > \"default_rules\" > \"defect\": no set \"defect.7\" of \"defect\"")
system_edit("quantile_nan", function(t) { t$quantiles$input$width[["2"]] <- NaN; t },
            "\"quantiles\" > \"input\" > \"width\": 101 finite numbers in order are needed")
system_edit("quantiles_out_of_order", function(t) { t$quantiles$input$width[["1"]] <- 1e6; t },
            "\"quantiles\" > \"input\" > \"width\": 101 finite numbers in order are needed")
system_edit("quantiles_short", function(t) { t$quantiles$input$width[["101"]] <- NULL; t },
            "\"quantiles\" > \"input\" > \"width\": 101 finite numbers in order are needed")
system_edit("quantiles_unknown_variable", function(t) { names(t$quantiles$input)[1] <- "len"; t },
            "\"quantiles\" > \"input\" > \"len\": no input variable of that name")
system_edit("no_params", function(t) { t$params <- NULL; t },
            "no \"params\" list; write the file with vantrel_write() or 'vantrel learn'")
system_edit("no_system", function(t) { t$fuzzy_system <- NULL; t },
            "no \"fuzzy_system\" list; write the file with vantrel_write() or 'vantrel learn'")
system_edit("params_text_for_integer", function(t) { t$params$global_params$nb_rules <- "x"; t },
            "\"params\": parameter 'global_params.nb_rules' must be an integer")
system_edit("params_misspelt", function(t) {
  names(t$params$global_params)[1] <- "nb_rule"
  t
}, "\"params\": unknown parameter 'global_params.nb_rule'; did you mean 'global_params.nb_rules'?")
system_edit("threshold_nan", function(t) { t$params$fitness_params$output_vars_defuzz_thresholds[["1"]] <- NaN; t },
            "\"params\" > \"fitness_params\" > \"output_vars_defuzz_thresholds\" > \"1\": not a finite number")
system_edit("no_fitness_params", function(t) { t$params$fitness_params <- NULL; t },
            "\"params\" > \"fitness_params\" > \"output_vars_defuzz_thresholds\": missing; one threshold, or one per output, is needed")
system_edit("negative_count", function(t) { t$fit$metrics$true_positives <- -3; t },
            "\"fit\" > \"metrics\" > \"true_positives\": not a count (a whole number of at least 0)")
system_edit("generations_real", function(t) { t$fit$generations <- 20.5; t },
            "\"fit\" > \"generations\": not a whole number of at least 0")
system_edit("fit_rows_seed", function(t) { t$fit$rows <- 40L; t$fit$seed <- 2147483647L; t }, "ok")
system_edit("fit_rows_negative", function(t) { t$fit$rows <- -1L; t },
            "\"fit\" > \"rows\": not a whole number of at least 0")
system_edit("fit_seed_text", function(t) { t$fit$seed <- "42"; t },
            "\"fit\" > \"seed\": not a whole number of at least 0")
system_edit("fit_search_rows_real", function(t) { t$fit$search_rows <- 20.5; t },
            "\"fit\" > \"search_rows\": not a whole number of at least 0")

# ---- the R package's part ----
design_edit <- function(name, f, tool, r) add(name, edit(design_tree, f), tool, r)
design_edit("r_response_type", function(t) { t$R$response$type <- "factr"; t },
            "\"R\" > \"response\" > \"type\": neither \"factor\" nor \"numeric\"",
            "\"R\" > \"response\" > \"type\": neither \"factor\" nor \"numeric\"")
design_edit("r_outputs", function(t) { t$R$response$outputs <- "z"; t },
            "\"R\" > \"response\" > \"outputs\": not the output variables of the fuzzy system",
            "\"R\" > \"response\" > \"outputs\": not the output variables of the fuzzy system")
design_edit("r_search_system", function(t) {
  t$R$search$fuzzy_system$variables$input$a$a.1 <- NaN
  t
}, "\"R\" > \"search\" > \"fuzzy_system\" > \"variables\" > \"input\" > \"a\" > \"a.1\": not a finite number",
"\"R\" > \"search\" > \"fuzzy_system\" > \"variables\" > \"input\" > \"a\" > \"a.1\": not a finite number")
design_edit("r_predictors", function(t) { t$R$predictors$columns <- "z"; t },
            "\"R\" > \"predictors\" > \"columns\": not the input variables of the fuzzy system",
            "\"R\" > \"predictors\" > \"columns\": not the input variables of the fuzzy system")
# What the tool reads of "R" to print the rules.
add("r_counts", edit(classes_tree, function(t) { t$R$response$counts[["2"]] <- -1L; t }),
    "\"R\" > \"response\" > \"counts\": not one count per class")
design_edit("r_rule_steps", function(t) { t$R$rule_steps[["1"]] <- 1.5; t },
            "\"R\" > \"rule_steps\": not the counts of the rules each step removed",
            "\"R\" > \"rule_steps\": not the counts of the rules each step removed")
design_edit("r_reading", function(t) { t$R$reading$rmse <- "x"; t },
            "\"R\" > \"reading\": not the agreement of the reading", "\"R\" > \"reading\": not the agreement of the reading")
design_edit("r_predictor", function(t) { t$R$predictors$vars$a$type <- "blob"; t },
            "\"R\" > \"predictors\" > \"vars\" > \"a\": not a predictor's description",
            "\"R\" > \"predictors\" > \"vars\" > \"a\": not a predictor's description")
# Each of these would have R look up or run a function that the file names.
design_edit("r_contrasts_function", function(t) {
  t$R$design$contrasts$g <- "file.create"
  n <- length(t$R$design$xlevels$g)
  t$R$design$xlevels$g[[as.character(n)]] <- "pwned.txt"
  t
}, "ok", paste("\"R\" > \"design\" > \"contrasts\": not contrast matrices or the names contr.treatment,",
               "contr.sum, contr.helmert, contr.poly, contr.SAS"))
design_edit("r_formula_call", function(t) {
  t$R$design$formula <- paste(t$R$design$formula, "+ system(\"touch pwned.txt\")")
  t
}, "ok", paste("the formula of the model file cannot be used: it calls 'system', which vantrel_read() does not",
               "run from a file; only arithmetic, comparisons and common transformations (log, sqrt, poly,",
               "scale, factor, ...) are read back: learn the model again in R"))
# The call's na.action is applied to the data by model.frame(): here it would delete the files the
# data names.
design_edit("r_call_na_action", function(t) {
  t$R$call <- "vantrel(formula = y ~ a, data = data.frame(y = 1, a = \"*.csv\"), na.action = unlink)"
  t
}, "ok", paste("\"R\" > \"call\": its na.action is 'unlink', where only na.omit, na.exclude, na.fail or na.pass",
               "are read; update() runs a model's call, and a model file may hold only a call of vantrel() on",
               "data, as vantrel_write() writes it"))
design_edit("r_vector_kind", function(t) { t$R$design$xlevels$g[[".vector"]] <- "closure"; t }, "ok",
            "\"R\" > \"design\" > \"xlevels\" > \"g\" > \".vector\": not a kind of vector that a model holds (logical, integer, double, character, list)")
design_edit("r_class", function(t) {
  t$R$statistics$rules$.attributes$class <- "pwned"
  t
}, "ok", "\"R\" > \"statistics\" > \"rules\" > \".attributes\" > \"class\": not a class that a model holds (factor, ordered, table, data.frame, vantrel_params, omit, exclude)")
design_edit("r_attribute", function(t) {
  t$R$input_ranges$.attributes$srcref <- "x"
  t
}, "ok", "\"R\" > \"input_ranges\" > \".attributes\" > \"srcref\": not an attribute that a model holds")
design_edit("r_range", function(t) { t$R$response$range[["2"]] <- NaN; t }, "ok",
            "\"R\" > \"response\": a range that is not two finite numbers in increasing order")
design_edit("r_training_rows", function(t) { t$R$training$n <- 1000L; t }, "ok",
            "\"R\" > \"training\": outputs that are not one per training row")
design_edit("r_design_ok", function(t) t, "ok", "ok")

# ---- where a number out of range sits ----
add("nested_overflow", "{\"fit\":{\"x\":{},\"fitness\":1e999}}",
    paste0("line 1, column 26: a number out of range at \"fit\" > \"fitness\"", ": numbers lie between about -1.8e308 and 1.8e308"))
add("nested_integer_overflow", "{\"a\":{\"b\":1},\"c\":{\"d\\\"e\":{\"f\":-99999999999}}}",
    paste0("line 1, column 31: a whole number out of range at \"c\" > \"d\"e\" > \"f\"", ": whole numbers lie between -2147483647 and 2147483647"))

tsv <- data.frame(file = paste0(names(cases), ".txt"), tool = vapply(cases, `[[`, "", "tool"),
                  r = vapply(cases, `[[`, "", "r"))
utils::write.table(tsv, file.path(dir, "cases.tsv"), sep = "\t", quote = FALSE, row.names = FALSE)

# Runs the testthat suite against the installed package and prints one summary line.
suppressMessages(library(testthat))
# Without a time zone R asks the system for one, which warns on machines that have none set.
if (!nzchar(Sys.getenv("TZ"))) Sys.setenv(TZ = "UTC")
res <- as.data.frame(testthat::test_dir("tests/testthat", package = "Rvantrel", load_package = "installed",
                                        reporter = "summary", stop_on_failure = FALSE))
failed <- sum(res$failed) + sum(res$error)
passed <- sum(res$passed)
skipped <- sum(res$skipped)
cat(sprintf("%d passed, %d failed, %d skipped\n", passed, failed, skipped))
quit(status = if (failed > 0) 1 else 0)

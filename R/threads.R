# Threads of a search. The compiled routines and the stepwise learner take no thread count: they
# read the option Rvantrel.threads (1 when unset) when a search or a learner starts, so the R
# functions set it around the searches they run.

# The most threads a search accepts, as the library does.
MAX_THREADS <- 256L

# NULL: every core of the machine, at most the mc.cores option when it is set (as parallel's
# functions do), and at most 2 while R CMD check limits the cores; otherwise a whole number from 1
# to MAX_THREADS.
resolve_threads <- function(threads) {
  if (is.null(threads)) {
    n <- suppressWarnings(as.integer(parallel::detectCores()))
    if (length(n) != 1 || is.na(n) || n < 1L) n <- 1L
    mc <- getOption("mc.cores")
    if (is_whole_number(mc) && mc >= 1) n <- min(n, as.integer(mc))
    limit <- Sys.getenv("_R_CHECK_LIMIT_CORES_", "")
    if (nzchar(limit) && !identical(toupper(limit), "FALSE")) n <- min(n, 2L)
    return(min(n, MAX_THREADS))
  }
  if (!is_whole_number(threads) || threads < 1 || threads > MAX_THREADS)
    stop_user("threads must be a whole number between 1 and ", MAX_THREADS,
              ", or NULL for all cores, not ", show_value(threads))
  as.integer(threads)
}

# Runs `expr` with the searches it starts scoring on `threads` threads (already resolved).
with_threads <- function(threads, expr) {
  old <- options(Rvantrel.threads = threads)
  on.exit(options(old))
  expr
}

# How the cost of a default fit grows with the rows, beside rpart and ranger: synthetic data of 20
# numeric columns, a two-class task and a regression, learnt at each size and scored on 10,000
# held-out rows. Every fit runs in an R process of its own, so its peak memory is its own.
#
#   Rscript inst/benchmarks/scale.R [sizes] [learners] [tasks] [threads] [output.md] [seeds]
#
# sizes: comma-separated training rows (default 1000,10000,20000,100000,1000000; 1e5 is read too);
# learners: comma-separated, of "vantrel" (the defaults), "vantrel:N" (sample_rows = N; "vantrel:Inf"
# searches on all the rows), "rpart" and "ranger" (default vantrel,rpart,ranger); tasks: "class",
# "regression" or both (the default), or real sets, each learnt once on three quarters of its rows
# (whatever the sizes) and scored on the rest: "shuttle" (mlbench's Shuttle, 58,000 rows, 7 classes),
# "satellite" (mlbench's Satellite, 6,435 rows of 36 columns, 6 classes), "letters" (mlbench's
# LetterRecognition, 20,000 rows, 26 classes), "diamonds" (ggplot2's diamonds, 53,940 rows, the
# price); threads: of vantrel and of ranger alike (default: every core, as threads = NULL);
# output.md: where the markdown table is also written; seeds: how many seeds of the learners (1, 2,
# ...) on the same data (default 1): the table gives the mean of each column over them and the
# standard deviation of the score.
#
# Per fit: wall and CPU seconds (CPU counts every thread); the resident memory of R with the
# learner's package loaded, before the data exist (base_mb); the size of the training data as
# doubles (rows times columns, 8 bytes each: data_mb); the peak resident memory of the process
# (VmHWM of /proc/self/status, so Linux only; NA elsewhere), which holds R, the package, the training
# and held-out data and the fit; whether that peak is within base_mb + 3 x data_mb (rule); the
# held-out accuracy or RMSE and, for vantrel, the rows its search ran on. The synthetic data are made
# a column at a time, so that making them takes no more memory than they hold. A fit that fails is
# reported with its message instead of stopping the run.
args <- commandArgs(trailingOnly = TRUE)

# Both tasks from one signal: a linear part, an interaction gated on a sign and a smooth wave; the
# other 15 columns are noise.
synthetic <- function(n, seed, task) {
  set.seed(seed)
  # Column by column, the same numbers as matrix(rnorm(n * 20), n, 20) column-major, without the
  # matrix and its copy.
  x <- as.data.frame(stats::setNames(lapply(1:20, function(j) stats::rnorm(n)), paste0("x", 1:20)))
  f <- 1.2 * x$x1 - x$x2 + 0.8 * x$x3 * (x$x4 > 0) + sin(2 * x$x5)
  x$y <- if (task == "class") factor(ifelse(f + stats::rnorm(n, sd = 0.6) > 0, "yes", "no"))
         else f + stats::rnorm(n, sd = 0.5)
  x
}

REAL_SETS <- c("shuttle", "satellite", "letters", "diamonds")

# A real set split once (seed 1) into three quarters to learn from and a quarter to score on.
real_split <- function(task) {
  e <- new.env()
  d <- switch(task,
    shuttle = { utils::data("Shuttle", package = "mlbench", envir = e); e$Shuttle },
    satellite = { utils::data("Satellite", package = "mlbench", envir = e); e$Satellite },
    letters = { utils::data("LetterRecognition", package = "mlbench", envir = e); e$LetterRecognition },
    diamonds = as.data.frame(ggplot2::diamonds))
  y <- c(shuttle = "Class", satellite = "classes", letters = "lettr", diamonds = "price")[[task]]
  # The response is y here: a column of that name (the width of a diamond) is renamed first.
  names(d)[names(d) == "y"] <- "y_width"
  d <- data.frame(d[setdiff(names(d), y)], y = d[[y]])
  set.seed(1)
  test <- sample(nrow(d), round(nrow(d) / 4))
  list(train = d[-test, ], test = d[test, ])
}

memory_mb <- function(field) {
  if (!file.exists("/proc/self/status")) return(NA_real_)
  line <- grep(paste0("^", field, ":"), readLines("/proc/self/status"), value = TRUE)
  if (length(line) == 0) NA_real_ else as.numeric(gsub("[^0-9]", "", line)) / 1024
}

# One fit, in the process the driver starts: prints one line of tab-separated results.
one_fit <- function(learner, n, task, threads, seed) {
  kind <- sub(":.*", "", learner)
  # The baseline: R with the learner's package, before the data exist.
  suppressPackageStartupMessages(switch(kind, vantrel = library(Rvantrel), rpart = library(rpart),
                                        ranger = library(ranger), NULL))
  invisible(gc())
  base <- memory_mb("VmRSS")
  if (task %in% REAL_SETS) {
    split <- real_split(task)
    train <- split$train
    test <- split$test
  } else {
    train <- synthetic(n, 1, task)
    test <- synthetic(10000, 2, task)
  }
  classes <- is.factor(train$y)
  # As the package's help counts it: every column of the training data, a factor too, as doubles.
  data_mb <- nrow(train) * ncol(train) * 8 / 2^20
  invisible(gc())
  search_rows <- NA_integer_
  t0 <- proc.time()
  pred <- switch(kind,
    vantrel = {
      sample_rows <- if (grepl(":", learner)) as.numeric(sub(".*:", "", learner))
      fit <- vantrel(y ~ ., train, seed = seed, threads = threads, progress = FALSE, sample_rows = sample_rows)
      # With one model per class, the largest sample of a class model.
      rows <- Rvantrel:::search_rows(fit)
      if (!is.null(rows)) search_rows <- rows
      predict(fit, test, type = if (classes) "class" else "response")
    },
    rpart = {
      fit <- rpart::rpart(y ~ ., train)
      predict(fit, test, type = if (classes) "class" else "vector")
    },
    ranger = {
      fit <- ranger::ranger(y ~ ., train, num.threads = threads, seed = seed)
      predict(fit, test, num.threads = threads)$predictions
    },
    stop("unknown learner ", learner))
  t1 <- proc.time()
  score <- if (classes) mean(as.character(pred) == as.character(test$y)) else
    sqrt(mean((pred - test$y)^2))
  cat(sprintf("%.2f\t%.2f\t%.0f\t%.1f\t%.0f\t%.4f\t%s\n", (t1 - t0)[["elapsed"]],
              sum((t1 - t0)[c("user.self", "sys.self")]), base, data_mb, memory_mb("VmHWM"), score,
              search_rows))
}

if (length(args) >= 1 && args[1] == "--one") {
  one_fit(args[2], as.numeric(args[3]), args[4], as.integer(args[5]), as.integer(args[6]))
  quit(save = "no")
}

arg <- function(i, default) if (length(args) >= i && nzchar(args[i])) args[i] else default
sizes <- as.numeric(strsplit(arg(1, "1000,10000,20000,100000,1000000"), ",")[[1]])
learners <- strsplit(arg(2, "vantrel,rpart,ranger"), ",")[[1]]
tasks <- strsplit(arg(3, "class,regression"), ",")[[1]]
threads <- as.integer(arg(4, as.character(Rvantrel:::resolve_threads(NULL))))
out_file <- arg(5, "")
seeds <- seq_len(as.integer(arg(6, "1")))
script <- sub("^--file=", "", grep("^--file=", commandArgs(FALSE), value = TRUE))
rscript <- file.path(R.home("bin"), "Rscript")

rows <- list()
for (task in tasks) for (n in if (task %in% REAL_SETS) nrow(real_split(task)$train) else sizes)
  for (learner in learners) for (seed in seeds) {
  out <- suppressWarnings(system2(rscript, c(script, "--one", learner, format(n, scientific = FALSE),
                                             task, threads, seed), stdout = TRUE, stderr = TRUE))
  fields <- strsplit(utils::tail(out, 1), "\t")[[1]]
  row <- if (length(fields) == 7 && is.null(attr(out, "status"))) {
    data.frame(task = task, rows = n, learner = learner, seed = seed, wall_s = as.numeric(fields[1]),
               cpu_s = as.numeric(fields[2]), base_mb = as.numeric(fields[3]),
               data_mb = as.numeric(fields[4]), peak_mb = as.numeric(fields[5]),
               score = as.numeric(fields[6]), search_rows = suppressWarnings(as.integer(fields[7])),
               note = "")
  } else {
    data.frame(task = task, rows = n, learner = learner, seed = seed, wall_s = NA, cpu_s = NA, base_mb = NA,
               data_mb = NA, peak_mb = NA, score = NA, search_rows = NA,
               note = paste(utils::tail(out, 2), collapse = " "))
  }
  print(row, row.names = FALSE)
  rows[[length(rows) + 1]] <- row
}
runs <- do.call(rbind, rows)
key <- interaction(runs$task, runs$rows, runs$learner, drop = TRUE, lex.order = TRUE)
table <- do.call(rbind, lapply(split(runs, factor(key, levels = unique(key))), function(r) {
  mean_of <- function(v) if (all(is.na(v))) NA else mean(v, na.rm = TRUE)
  # The rule holds for a fit when it holds for every seed.
  within <- r$peak_mb <= r$base_mb + 3 * r$data_mb
  data.frame(task = r$task[1], rows = format(r$rows[1], big.mark = ",", scientific = FALSE),
             learner = r$learner[1], seeds = nrow(r), wall_s = round(mean_of(r$wall_s), 1),
             cpu_s = round(mean_of(r$cpu_s), 1), base_mb = round(mean_of(r$base_mb)),
             data_mb = round(mean_of(r$data_mb), 1), peak_mb = round(mean_of(r$peak_mb)),
             rule = if (anyNA(within)) NA else if (all(within)) "yes" else "no",
             accuracy_or_rmse = signif(mean_of(r$score), 4),
             sd = if (nrow(r) > 1) signif(stats::sd(r$score), 2) else NA,
             search_rows = mean_of(r$search_rows), note = paste(unique(r$note), collapse = " "))
}))
cat(sprintf(paste0("\n%d thread(s); held-out: 10,000 rows (synthetic) or a quarter of a real set; score: ",
                   "accuracy (classes) or RMSE (regression)\n\n"), threads))
md <- c(paste("|", paste(names(table), collapse = " | "), "|"),
        paste("|", paste(rep("---", ncol(table)), collapse = " | "), "|"),
        apply(table, 1, function(r) paste("|", paste(trimws(r), collapse = " | "), "|")))
writeLines(md)
if (nzchar(out_file)) writeLines(md, out_file)

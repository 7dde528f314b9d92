# Pictures of a model: the fuzzy sets of its variables, the rule base as a grid, the search.

#' Plot a fuzzy rule-based model
#'
#' \code{which = "sets"} draws, for every input variable the rules use (and for the response of a
#' regression), the membership functions of its fuzzy sets over the training range, with the
#' training data's percentiles as a rug: the sets the rules use are drawn solid, each with a bar
#' over the range where it holds (membership at least one half) and named by its condition's text
#' (see \code{\link{print.vantrel}}); the others dashed. A column that codes a factor, a logical or
#' 0/1 values is drawn by level: for each set a rule uses, a bar per level as high as the level's
#' membership, solid where the set holds.
#' \code{which = "rules"} draws the rule base as a grid: one row per rule as \code{print} lists and
#' numbers it, one column per input variable the rules use, headed by its name in \code{print}; in
#' each cell the condition's text (its interval alone where the cell is too small for the words)
#' above its set, with a bar where the set holds; the conclusion at the end of the row, with the
#' notes of \code{print} ("counts twice"), the ELSE rule last. \code{which = "fitness"} draws the
#' fitness of each generation of the search (of the search kept, when there were several).
#'
#' @param x a model from \code{\link{vantrel}}.
#' @param which what to draw: \code{"sets"}, \code{"rules"}, \code{"fitness"}, or several of them
#'   (the default draws the sets and the fitness).
#' A model of one search per class (see \code{one_vs_rest} in \code{\link{vantrel}}) has a model of
#' its own for every class, with its own sets: each is drawn on a page of its own, titled with its
#' class (R asks before each new page in an interactive session).
#'
#' @param x a model from \code{\link{vantrel}}.
#' @param which what to draw: \code{"sets"}, \code{"rules"}, \code{"fitness"}, or several of them
#'   (the default draws the sets and the fitness).
#' @param class for a model of one search per class, the classes whose models to draw
#'   (\code{NULL}: all of them).
#' @param ... further graphical parameters passed to \code{plot} for the fitness.
#' @return \code{x}, invisibly.
#' @examples
#' fit <- vantrel(Species ~ ., iris, seed = 1, max_generations = 20)
#' plot(fit)
#' plot(fit, which = "rules")
#' plot(fit, which = "fitness")
#'
#' # one search per class: the model of one class
#' fit4 <- vantrel(Species ~ ., iris, seed = 1, max_generations = 20, one_vs_rest = TRUE)
#' plot(fit4, which = "rules", class = "virginica")
#' @export
plot.vantrel <- function(x, which = c("sets", "fitness"), class = NULL, ...) {
  check_dots("plot", plot.vantrel, ..., also = GRAPHICAL_ARGS)
  require_model(x)
  which <- if (missing(which)) which else match_choice(which, c("sets", "rules", "fitness"), "which", TRUE)
  if (is_one_vs_rest(x)) return(invisible(plot_classes(x, which, class, ...)))
  if (!is.null(class))
    stop_user("class chooses a class's model in a model of one search per class; this model is ",
              "one system for all classes, drawn whole without it")
  plot_model(x, which, NULL, 1L, ...)
  invisible(x)
}

# What the fitness plot passes to plot(): the arguments of plot.default() and the graphical
# parameters (names(par()), which needs a device to ask).
GRAPHICAL_ARGS <- c(
  "type", "xlim", "ylim", "log", "main", "sub", "xlab", "ylab", "ann", "axes", "frame.plot", "panel.first",
  "panel.last", "asp", "xgap.axis", "ygap.axis",
  "xlog", "ylog", "adj", "ask", "bg", "bty", "cex", "cex.axis", "cex.lab", "cex.main", "cex.sub", "col",
  "col.axis", "col.lab", "col.main", "col.sub", "crt", "family", "fg", "font", "font.axis", "font.lab",
  "font.main", "font.sub", "lab", "las", "lend", "lheight", "ljoin", "lmitre", "lty", "lwd", "mgp", "mkh",
  "pch", "srt", "tck", "tcl", "xaxp", "xaxs", "xaxt", "xpd", "yaxp", "yaxs", "yaxt", "ylbias")

# One page per class model, each titled with its class.
plot_classes <- function(x, which, class, ...) {
  classes <- names(x$classes)
  if (!is.null(class)) {
    if (!is.character(class) || length(class) == 0 || anyNA(class))
      stop_user("class must name classes of the model, such as \"", classes[1], "\"")
    unknown <- setdiff(class, classes)
    if (length(unknown) > 0)
      stop_user("class '", unknown[1], "' is not a class of the model", nearest_hint(unknown[1], classes))
    classes <- class
  }
  if (length(classes) > 1 && grDevices::dev.interactive()) {
    old <- grDevices::devAskNewPage(TRUE)
    on.exit(grDevices::devAskNewPage(old))
  }
  first <- class_first_numbers(x)
  for (cl in classes)
    plot_model(x$classes[[cl]], which, paste0("model of class ", cl, " against the rest"), first[[cl]], ...)
  x
}

# The pictures of one system; `title`, when given, heads every page.
plot_model <- function(x, which, title, first = 1L, ...) {
  if (!has_system(x)) which <- setdiff(which, c("sets", "rules"))
  if (length(which) == 0) {
    message("nothing to plot: the model holds no fuzzy system")
    return(invisible(x))
  }
  if ("rules" %in% which) {
    plot_rule_grid(x, title, first)
    which <- setdiff(which, "rules")
    if (length(which) == 0) return(invisible(x))
  }
  vars <- if ("sets" %in% which) used_inputs(x) else character(0)
  out <- if ("sets" %in% which && x$response$type == "numeric") names(model_system(x)$variables$output)
         else character(0)
  n <- length(vars) + length(out) + ("fitness" %in% which)
  note <- NULL
  if (length(vars) + length(out) > 0) {
    note <- "solid: used sets, a bar where each holds (membership at least 1/2); dashed: unused sets; ticks: data percentiles"
    if (any(vapply(vars, function(v) column_meaning(x, v)$kind == "values", logical(1))))
      note <- paste0(note, "; levels: memberships, solid where the set holds")
    # Small devices get the note on two lines, then smaller, rather than cut at the edges.
    wide <- function(text, cex) max(graphics::strwidth(text, units = "inches", cex = cex)) > 0.95 * graphics::par("din")[1]
    if (wide(note, 0.6)) note <- sub("; (dashed)", ";\n\\1", note)
    note_cex <- 0.7
    while (note_cex > 0.4 && wide(strsplit(note, "\n", fixed = TRUE)[[1]], note_cex)) note_cex <- note_cex - 0.05
  }
  note_lines <- if (is.null(note)) 0 else 1.2 * (1 + grepl("\n", note, fixed = TRUE))
  old <- graphics::par(mfrow = grDevices::n2mfrow(n), oma = c(note_lines, 0, if (is.null(title)) 0 else 1.6, 0),
                       mar = c(3, 3.2, 1.8, 0.6), mgp = c(2, 0.7, 0))
  on.exit(graphics::par(old))
  for (v in vars) plot_variable_sets(x, "input", v)
  for (o in out) plot_variable_sets(x, "output", o)
  if (!is.null(note)) graphics::mtext(note, side = 1, outer = TRUE, line = note_lines - 1.1, cex = note_cex)
  if ("fitness" %in% which) {
    h <- x$fitness_history
    if (length(h) == 0 || all(is.na(h))) {
      graphics::plot.new()
      graphics::title(main = "fitness")
      graphics::text(0.5, 0.5, if (generations_run(x) == 0) "no generation was run" else "no fitness history")
    } else {
      main <- if (is.null(x$restarts)) "fitness" else
        paste0("fitness (best of ", nrow(x$restarts), " searches)")
      plot_with(list(seq_along(h), h, type = "o", pch = 20, cex = 0.5, xlab = "generation",
                     ylab = "fitness", main = main, cex.main = if (is.null(x$restarts)) 1.2 else 1),
                ...)
    }
  }
  if (!is.null(title)) graphics::mtext(title, side = 3, outer = TRUE, line = 0.3, font = 2)
  invisible(x)
}

# The caller's graphical parameters (main, xlab, ...) replace the defaults instead of clashing
# with them.
plot_with <- function(defaults, ...) {
  do.call(graphics::plot, utils::modifyList(defaults, list(...)))
}

# The sets of one variable that some rule (or, for an output, a default rule) uses.
used_sets <- function(object, side, variable) {
  sys <- model_system(object)
  part <- if (side == "input") "antecedents" else "consequents"
  sets <- unlist(lapply(sys$rules, function(r) condition_sets(r[[part]])[variable]))
  if (side == "output") sets <- c(sets, condition_sets(sys$default_rules)[variable])
  unique(sets[!is.na(sets)])
}

# The corners of the membership function of set idx (positions in set order) over [lo, hi].
set_shape <- function(positions, idx, lo, hi) {
  k <- length(positions)
  p <- positions[idx]
  xs <- p
  ys <- 1
  if (idx == 1) { xs <- c(lo, xs); ys <- c(1, ys) } else { xs <- c(lo, positions[idx - 1], xs); ys <- c(0, 0, ys) }
  if (idx == k) { xs <- c(xs, hi); ys <- c(ys, 1) } else { xs <- c(xs, positions[idx + 1], hi); ys <- c(ys, 0, 0) }
  list(x = xs, y = ys)
}

# Places labels centred at x on as few rows as keep them apart, and inside [lo, hi].
label_rows <- function(x, widths, lo, hi) {
  centre <- pmin(pmax(x, lo + widths / 2), hi - widths / 2)
  row <- integer(length(x))
  ends <- numeric(0)
  for (i in order(centre)) {
    left <- centre[i] - widths[i] / 2
    free <- which(ends < left)
    r <- if (length(free) > 0) free[1] else length(ends) + 1L
    ends[r] <- centre[i] + widths[i] / 2 + 0.01 * (hi - lo)
    row[i] <- r
  }
  list(x = centre, row = row)
}

# The PostScript and PDF devices draw in a single-byte encoding without the signs for <= and >=.
ascii_signs <- function(text) {
  if (!(names(grDevices::dev.cur()) %in% c("pdf", "postscript", "xfig", "pictex"))) return(text)
  gsub("\u2265", ">=", gsub("\u2264", "<=", text, fixed = TRUE), fixed = TRUE)
}

plot_variable_sets <- function(object, side, variable) {
  pos <- unlist(model_system(object)$variables[[side]][[variable]])
  tab <- model_set_labels(object, side, variable)
  if (side == "input" && column_meaning(object, variable)$kind == "values")
    return(plot_level_sets(object, variable, pos, tab))
  q <- variable_quantiles(object, side, variable)
  show <- if (side == "output" && object$response$type == "numeric") function(v) unscale_response(object, v)
          else identity
  pos_shown <- show(pos)
  q_shown <- show(q)
  lim <- range(c(q_shown, pos_shown))
  if (diff(lim) == 0) lim <- lim + c(-0.5, 0.5)
  used <- names(pos) %in% used_sets(object, side, variable)
  marked <- which(used)
  words <- ascii_signs(tab$label[marked])
  # A used input set's range: where its membership is at least one half, as its condition reads.
  lower <- pmax(show(tab$lower[marked]), lim[1])
  upper <- pmin(show(tab$upper[marked]), lim[2])
  at <- if (side == "input") (lower + upper) / 2 else pos_shown[marked]
  cex <- 0.85
  graphics::plot.new()
  graphics::plot.window(lim, c(0, 1))
  usr <- graphics::par("usr")
  widths <- graphics::strwidth(words, cex = cex, font = 2) * 1.1
  # Bold text at small sizes draws wider than measured: a little room at the edges.
  pad <- 0.02 * diff(usr[1:2])
  placed <- label_rows(at, widths, usr[1] + pad, usr[2] - pad)
  n_rows <- if (length(words) > 0) max(placed$row) else 0
  step <- 0.13
  graphics::plot.window(lim, c(0, 1.04 + n_rows * step))
  usr <- graphics::par("usr")
  graphics::axis(1)
  graphics::axis(2, at = c(0, 0.5, 1), las = 1)
  graphics::box()
  name <- if (side == "output") paste(variable, "(output)") else tab$name[1]
  graphics::title(main = name, line = 0.5, cex.main = 1)
  graphics::title(ylab = "membership")
  graphics::abline(h = 0.5, col = "grey85", lty = 3)
  graphics::rug(q_shown, col = "grey50", ticksize = 0.03)
  ord <- order(pos, seq_along(pos))
  # The sets no rule uses first, dashed, so that a used set is never hidden under one.
  for (pass in c(FALSE, TRUE)) {
    for (j in seq_along(ord)) {
      i <- ord[j]
      if (used[i] != pass) next
      shape <- set_shape(pos_shown[ord], j, usr[1], usr[2])
      colour <- if (used[i]) group_colour(match(i, marked)) else "grey60"
      graphics::lines(shape$x, shape$y, lwd = if (used[i]) 2.5 else 1, lty = if (used[i]) 1 else 2, col = colour)
    }
  }
  for (k in seq_along(marked)) {
    colour <- group_colour(k)
    if (side == "input")
      graphics::segments(lower[k], 0.5, upper[k], 0.5, lwd = 5, col = grDevices::adjustcolor(colour, 0.6), lend = 1)
    graphics::text(placed$x[k], 1.04 + (placed$row[k] - 0.45) * step, words[k], cex = cex, font = 2, col = colour,
                   xpd = NA)
  }
}

# The sets of a column that codes a factor, a logical or 0/1 values, drawn by level: for every set a
# rule uses, a bar at each level as high as the level's membership, solid where the set holds.
plot_level_sets <- function(object, variable, pos, tab) {
  meaning <- column_meaning(object, variable)
  used <- which(names(pos) %in% used_sets(object, "input", variable))
  n_levels <- length(meaning$values)
  words <- paste("IS", tab$label[used])
  cex <- 0.85
  graphics::plot.new()
  graphics::plot.window(c(0.5, n_levels + 0.5), c(0, 1))
  usr <- graphics::par("usr")
  widths <- graphics::strwidth(words, cex = cex, font = 2) * 1.1
  held_at <- function(k) {
    held <- meaning$values >= tab$lower[k] & meaning$values <= tab$upper[k]
    if (any(held)) mean(which(held)) else (n_levels + 1) / 2
  }
  pad <- 0.02 * diff(usr[1:2])
  placed <- label_rows(vapply(used, held_at, numeric(1)), widths, usr[1] + pad, usr[2] - pad)
  n_rows <- if (length(used) > 0) max(placed$row) else 0
  step <- 0.13
  graphics::plot.window(c(0.5, n_levels + 0.5), c(0, 1.04 + n_rows * step))
  # The level names, smaller where they would run into each other.
  name_cex <- min(1, 0.9 / max(graphics::strwidth(meaning$names, cex = 1)))
  graphics::axis(1, at = seq_len(n_levels), labels = meaning$names, tick = FALSE, cex.axis = name_cex)
  graphics::axis(2, at = c(0, 0.5, 1), las = 1)
  graphics::box()
  graphics::title(main = tab$name[1], line = 0.5, cex.main = 1)
  graphics::title(ylab = "membership")
  graphics::abline(h = 0.5, col = "grey85", lty = 3)
  width <- 0.8 / max(1, length(used))
  for (j in seq_along(used)) {
    k <- used[j]
    colour <- group_colour(j)
    m <- set_membership(meaning$values, pos, k)
    left <- seq_len(n_levels) - 0.4 + (j - 1) * width
    held <- m >= 0.5
    graphics::rect(left, 0, left + width, m, border = colour,
                   col = ifelse(held, grDevices::adjustcolor(colour, 0.8), grDevices::adjustcolor(colour, 0.15)))
    graphics::text(placed$x[j], 1.04 + (placed$row[j] - 0.45) * step, words[j], cex = cex, font = 2, col = colour,
                   xpd = NA)
  }
}

group_colour <- function(i) {
  pal <- c("#1b9e77", "#d95f02", "#7570b3", "#e7298a", "#66a61e", "#e6ab02", "#a6761d", "#666666")
  pal[(i - 1) %% length(pal) + 1]
}

# The rule base as a grid: rules down, numbered as print numbers them (from `first`), the input
# variables across, each condition's text in its cell above its set, with a bar where the set
# holds; the conclusion at the end of the row, the ELSE rule last.
plot_rule_grid <- function(object, title = NULL, first = 1L) {
  sys <- model_system(object)
  tabs <- label_tables(object)
  shown <- shown_rules(object, tabs)
  rules <- sys$rules[shown$index]
  vars <- names(sys$variables$input)[names(sys$variables$input) %in% used_inputs(object)]
  heads <- vapply(vars, function(v) tabs$input[[v]]$name[1], character(1), USE.NAMES = FALSE)
  cells <- grid_cells(object, tabs, rules, vars)
  conclusions <- grid_conclusions(object, tabs, shown)
  n_rows <- length(rules) + 1
  n_vars <- length(vars)
  csi <- graphics::par("csi")
  # Measured in inches, since the margins must be set before the plot starts.
  left <- 1.2 * max(graphics::strwidth(c("ELSE", first - 1L + length(rules)), units = "inches", cex = 0.8)) + 0.3 * csi
  fig_w <- graphics::par("fin")[1]
  plot_w <- fig_w - left - 0.5 * csi
  need <- max(graphics::strwidth(unlist(conclusions), units = "inches", cex = 0.85)) + 0.15
  concl_w <- if (n_vars == 0) plot_w else min(max(need, 0.2 * plot_w), 0.36 * plot_w)
  var_w <- if (n_vars == 0) 0 else (plot_w - concl_w) / n_vars
  # One size for every column header, turned when the names are too long for their columns.
  name_in <- if (n_vars == 0) 0 else max(graphics::strwidth(heads, units = "inches", cex = 1))
  head_cex <- if (n_vars == 0) 0.85 else min(0.85, 0.95 * var_w / name_in)
  turned <- head_cex < 0.6
  top <- if (turned) 3.5 + name_in * 0.7 * sin(pi / 3) / csi else 3.5
  old <- graphics::par(mar = c(0.5, left / csi, top, 0.5))
  on.exit(graphics::par(old))
  graphics::plot.new()
  pin <- graphics::par("pin")
  # User units are inches: text is measured and placed in the units it is drawn in.
  graphics::plot.window(xlim = c(0, pin[1]), ylim = c(0, pin[2]), xaxs = "i", yaxs = "i")
  row_h <- pin[2] / n_rows
  x_of <- function(j) (j - 1) * var_w
  head_y <- pin[2] + 0.3 * graphics::strheight("M", units = "user")
  for (j in seq_along(vars)) {
    if (turned) {
      graphics::text(x_of(j) + var_w / 2, head_y, heads[j], adj = c(0, 0.5), srt = 60, xpd = NA, cex = 0.7)
    } else {
      graphics::text(x_of(j) + var_w / 2, head_y, heads[j], adj = c(0.5, 0), xpd = NA, cex = head_cex)
    }
  }
  concl_x <- n_vars * var_w
  graphics::text(concl_x + 0.06, head_y,
                 if (length(object$response$outputs) == 1 || object$response$type == "factor")
                   paste("THEN", qname(object$response$name)) else "THEN",
                 adj = c(0, 0), xpd = NA, cex = 0.8, font = 2)
  graphics::mtext(if (is.null(title)) "rules of the model (the default rule last)"
                  else paste0("rules of the ", title, " (the default rule last)"),
                  side = 3, line = top - 1.2, cex = 0.9)
  # What was drawn, row by row: the number, the text of each condition and the conclusion.
  drawn <- list()
  for (r in seq_len(n_rows)) {
    y0 <- pin[2] - r * row_h
    is_default <- r == n_rows
    number <- if (is_default) "ELSE" else as.character(first - 1L + r)
    graphics::text(-0.1 * csi, y0 + row_h / 2, number, adj = c(1, 0.5), xpd = NA, cex = 0.8)
    texts <- list()
    for (j in seq_along(vars)) {
      graphics::rect(x_of(j), y0, x_of(j) + var_w, y0 + row_h, border = "grey80")
      cell <- if (is_default) NULL else cells[[r]][[vars[j]]]
      if (!is.null(cell)) texts[[vars[j]]] <- draw_grid_cell(object, vars[j], cell, x_of(j), y0, var_w, row_h)
    }
    graphics::rect(concl_x, y0, concl_x + concl_w, y0 + row_h, border = "grey80")
    fitted <- fit_lines(conclusions[[r]], concl_w - 0.12, 0.9 * row_h, 0.85, 0.5)
    draw_lines(fitted, concl_x + 0.06, y0 + row_h / 2, adj = 0, font = if (is_default) 3 else 1)
    drawn[[r]] <- list(number = number, conditions = texts, conclusion = fitted)
  }
  invisible(drawn)
}

# Per rule, per variable it names: the set and the texts its cell may show, longest first (the
# condition as print writes it after the variable's name, then its interval alone).
grid_cells <- function(object, tabs, rules, vars) {
  lapply(rules, function(r) {
    sets <- condition_sets(r$antecedents)
    out <- list()
    for (v in intersect(vars, names(sets))) {
      tab <- tabs$input[[v]]
      k <- match(sets[[v]], tab$set)
      label <- tab$label[k]
      full <- substring(condition_text(tabs, sets[v]), nchar(qname(tab$name[k])) + 2)
      short <- if (grepl("\\)$", label)) sub("^.*\\((.*)\\)$", "\\1", label)
      out[[v]] <- list(k = k, lower = tab$lower[k], upper = tab$upper[k], texts = ascii_signs(unique(c(full, short))))
    }
    out
  })
}

# The conclusion of every row, without the response's name (the column's header names it), with
# the notes of print; the ELSE rule last.
grid_conclusions <- function(object, tabs, shown) {
  rules <- model_system(object)$rules[shown$index]
  texts <- vapply(rules, function(r) conclusion_text(object, tabs, condition_sets(r$consequents)), character(1))
  notes <- substring(shown$line, nchar(shown$text) + 1)
  notes <- sub(INSIDE_NOTE, " (inside a broader rule of the same conclusion)", notes, fixed = TRUE)
  out <- c(paste0(texts, notes), sub("^ELSE ", "", default_texts(object, tabs)))
  head <- paste0(qname(object$response$name), " ")
  if (object$response$type == "numeric") head <- paste0(qname(object$response$outputs), " ")
  if (length(head) == 1) out <- ifelse(startsWith(out, head), substring(out, nchar(head) + 1), out)
  as.list(ascii_signs(out))
}

# A text broken between words into as few lines of at most `width` inches at size cex as it
# takes, their lengths evened out; NULL where a word alone is wider. A sign stays with its number,
# and an interval in brackets on one line where it fits.
wrap_inches <- function(text, width, cex) {
  words <- strsplit(text, " ", fixed = TRUE)[[1]]
  sign <- words %in% c("\u2264", "\u2265", "<=", ">=", "=", "(\u2264", "(\u2265", "(<=", "(>=") &
    seq_along(words) < length(words)
  if (any(sign)) {
    words[which(sign) + 1] <- paste(words[sign], words[which(sign) + 1])
    words <- words[!sign]
  }
  wide <- function(t) graphics::strwidth(t, units = "inches", cex = cex)
  open <- which(startsWith(words, "("))
  if (length(open) == 1 && endsWith(words[length(words)], ")")) {
    bracket <- paste(words[open:length(words)], collapse = " ")
    if (wide(bracket) <= width) words <- c(words[seq_len(open - 1)], bracket)
  }
  if (any(wide(words) > width)) return(NULL)
  greedy <- function(limit) {
    lines <- character(0)
    line <- ""
    for (w in words) {
      joined <- if (nzchar(line)) paste(line, w) else w
      if (nzchar(line) && wide(joined) > limit) {
        lines <- c(lines, line)
        line <- w
      } else {
        line <- joined
      }
    }
    c(lines, line)
  }
  lines <- greedy(width)
  # The same number of lines, each as short as it can be.
  for (limit in seq(max(wide(words)), width, length.out = 12)) {
    even <- greedy(limit)
    if (length(even) <= length(lines)) return(even)
  }
  lines
}

# The first of the texts (longest first) that fits a box of width x height inches, at the largest
# size from cex_max down (the first text down to a size of 0.65, the others to cex_min); else the
# last text at the smallest size, broken where it can be.
fit_lines <- function(texts, width, height, cex_max, cex_min) {
  line_h <- function(cex) 1.15 * graphics::par("csi") * cex
  for (i in seq_along(texts)) {
    smallest <- if (i == 1 && length(texts) > 1) max(cex_min, 0.65) else cex_min
    for (cex in seq(cex_max, smallest, by = -0.05)) {
      lines <- wrap_inches(texts[i], width, cex)
      if (!is.null(lines) && length(lines) * line_h(cex) <= height) return(list(lines = lines, cex = cex))
    }
  }
  text <- texts[length(texts)]
  lines <- wrap_inches(text, width, cex_min)
  list(lines = if (is.null(lines)) text else lines, cex = cex_min)
}

# Lines centred on y, starting at x (adj 0) or centred on it (adj 0.5).
draw_lines <- function(fitted, x, y, adj, font = 1, col = "black") {
  n <- length(fitted$lines)
  line_h <- 1.15 * graphics::par("csi") * fitted$cex
  ys <- y + ((n - 1) / 2 - seq_len(n) + 1) * line_h
  graphics::text(x, ys, fitted$lines, adj = c(adj, 0.5), cex = fitted$cex, font = font, col = col)
}

# One condition in its cell: its text above, and below it the set over the variable's training
# range with a bar where it holds (for a coded column, a bar per level, solid where it holds).
draw_grid_cell <- function(object, variable, cell, x0, y0, w, h) {
  pos <- unlist(model_system(object)$variables$input[[variable]])
  line_h <- graphics::par("csi")
  # The set is drawn where the row leaves it room (at least a line's height); else the text alone.
  shape_h <- if (h >= 3 * 0.6 * line_h) min(0.45 * h, 0.5) else 0
  fitted <- fit_lines(cell$texts, 0.92 * w, h - shape_h - 0.04, 0.85, 0.5)
  text_y <- if (shape_h > 0) y0 + shape_h + (h - shape_h) / 2 else y0 + h / 2
  draw_lines(fitted, x0 + w / 2, text_y, adj = 0.5, col = "grey15")
  if (shape_h == 0) return(invisible(fitted))
  colour <- "#1b9e77"
  sx <- function(v) x0 + 0.06 * w + 0.88 * w * v
  sy <- function(m) y0 + 0.06 * h + (shape_h - 0.06 * h) * m
  meaning <- column_meaning(object, variable)
  if (meaning$kind == "values") {
    n <- length(meaning$values)
    m <- set_membership(meaning$values, pos, cell$k)
    left <- (seq_len(n) - 1) / n + 0.15 / n
    names_cex <- min(0.6, 0.9 * (0.88 * w / n) / max(graphics::strwidth(meaning$names, units = "inches", cex = 1)))
    named <- names_cex >= 0.4 && shape_h >= 0.25
    base <- if (named) 1.2 * graphics::par("csi") * names_cex else 0
    graphics::rect(sx(left), sy(0) + base, sx(left + 0.7 / n), sy(m) + base * (1 - m), border = colour,
                   col = ifelse(m >= 0.5, grDevices::adjustcolor(colour, 0.8), grDevices::adjustcolor(colour, 0.15)))
    if (named) graphics::text(sx(left + 0.35 / n), sy(0) + base / 2, meaning$names, cex = names_cex, col = "grey25")
    return(invisible(fitted))
  }
  q <- variable_quantiles(object, "input", variable)
  lim <- range(c(q, pos), na.rm = TRUE)
  if (diff(lim) == 0) lim <- lim + c(-0.5, 0.5)
  to01 <- function(v) (pmin(pmax(v, lim[1]), lim[2]) - lim[1]) / diff(lim)
  ord <- order(pos, seq_along(pos))
  shape <- set_shape(pos[ord], match(cell$k, ord), lim[1], lim[2])
  graphics::polygon(sx(to01(c(shape$x[1], shape$x, shape$x[length(shape$x)]))), sy(c(0, shape$y, 0)),
                    col = grDevices::adjustcolor(colour, 0.2), border = colour)
  graphics::segments(sx(to01(cell$lower)), sy(0.5), sx(to01(cell$upper)), sy(0.5),
                     lwd = 4, col = grDevices::adjustcolor(colour, 0.8), lend = 1)
  invisible(fitted)
}

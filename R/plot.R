# Pictures of a model: the fuzzy sets of its variables, the rule base as a grid, the search.

#' Plot a fuzzy rule-based model
#'
#' \code{which = "sets"} draws, for every input variable the rules use (and for the response of a
#' regression), the membership functions of its fuzzy sets over the training range, with the
#' training data's percentiles as a rug: the sets the rules use are drawn solid, each with a bar
#' over the range where it holds (membership at least one half) and named by its condition's text
#' (see \code{\link{print.vantrel}}); the others dashed.
#' \code{which = "rules"} draws the rule base as a grid: one row per rule, one column per input
#' variable, the set of each condition drawn in its cell, the conclusion at the end of the row, the
#' default rule last. \code{which = "fitness"} draws the fitness of each generation of the search
#' (of the search kept, when there were several).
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
  plot_model(x, which, NULL, ...)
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
  for (cl in classes)
    plot_model(x$classes[[cl]], which, paste0("model of class ", cl, " against the rest"), ...)
  x
}

# The pictures of one system; `title`, when given, heads every page.
plot_model <- function(x, which, title, ...) {
  if (!has_system(x)) which <- setdiff(which, c("sets", "rules"))
  if (length(which) == 0) {
    message("nothing to plot: the model holds no fuzzy system")
    return(invisible(x))
  }
  if ("rules" %in% which) {
    plot_rule_grid(x, title)
    which <- setdiff(which, "rules")
    if (length(which) == 0) return(invisible(x))
  }
  vars <- if ("sets" %in% which) used_inputs(x) else character(0)
  out <- if ("sets" %in% which && x$response$type == "numeric") names(model_system(x)$variables$output)
         else character(0)
  n <- length(vars) + length(out) + ("fitness" %in% which)
  old <- graphics::par(mfrow = grDevices::n2mfrow(n), oma = c(if (length(vars) + length(out) > 0) 1.2 else 0,
                                                              0, if (is.null(title)) 0 else 1.6, 0),
                       mar = c(3, 3.2, 1.8, 0.6), mgp = c(2, 0.7, 0))
  on.exit(graphics::par(old))
  for (v in vars) plot_variable_sets(x, "input", v)
  for (o in out) plot_variable_sets(x, "output", o)
  if (length(vars) + length(out) > 0) {
    note <- "solid: used sets, a bar where each holds (membership at least 1/2); dashed: unused sets; ticks: data percentiles"
    # Small devices get a smaller note rather than one cut at the edges.
    cex <- 0.7
    while (cex > 0.4 && graphics::strwidth(note, units = "inches", cex = cex / graphics::par("cex")) >
           0.95 * graphics::par("din")[1]) cex <- cex - 0.05
    graphics::mtext(note, side = 1, outer = TRUE, line = 0.1, cex = cex)
  }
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
  placed <- label_rows(at, widths, usr[1], usr[2])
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
    graphics::text(placed$x[k], 1.04 + (placed$row[k] - 0.45) * step, words[k], cex = cex, font = 2, col = colour)
  }
}

group_colour <- function(i) {
  pal <- c("#1b9e77", "#d95f02", "#7570b3", "#e7298a", "#66a61e", "#e6ab02", "#a6761d", "#666666")
  pal[(i - 1) %% length(pal) + 1]
}

# The rule base as a grid: rules down, input variables across, each condition's set drawn in its
# cell, the conclusion at the end of the row.
plot_rule_grid <- function(object, title = NULL) {
  sys <- model_system(object)
  vars <- used_inputs(object)
  vars <- names(sys$variables$input)[names(sys$variables$input) %in% vars]
  tabs <- label_tables(object)
  rules <- sys$rules
  conclusions <- c(vapply(rules, function(r) conclusion_text(object, tabs, condition_sets(r$consequents)),
                          character(1)), default_texts(object, tabs))
  conclusions <- sub("^ELSE ", "", conclusions)
  # the response is named once, in the header
  head <- paste0(qname(object$response$name), " ")
  if (object$response$type == "factor")
    conclusions <- ifelse(startsWith(conclusions, head), substring(conclusions, nchar(head) + 1), conclusions)
  n_rows <- length(rules) + 1
  n_vars <- length(vars)
  concl_w <- max(2, min(4, n_vars))
  # One size for every column header, turned when the names are too long for their columns;
  # measured in inches, since the margins must be set before the plot starts.
  csi <- graphics::par("csi")
  cell_in <- (graphics::par("fin")[1] - 4 * csi) / (n_vars + concl_w)
  name_in <- max(graphics::strwidth(vars, units = "inches", cex = 1))
  head_cex <- min(0.85, 0.95 * cell_in / name_in)
  turned <- head_cex < 0.6
  top <- if (turned) 3.5 + name_in * 0.7 * sin(pi / 3) / csi else 3.5
  old <- graphics::par(mar = c(0.5, 3.5, top, 0.5))
  on.exit(graphics::par(old))
  graphics::plot.new()
  graphics::plot.window(xlim = c(0, n_vars + concl_w), ylim = c(0, n_rows), xaxs = "i", yaxs = "i")
  fit_cex <- function(text, width, base = 0.8) {
    w <- max(graphics::strwidth(text, cex = 1))
    min(base, 0.95 * width / w)
  }
  # A fixed gap above the grid, whatever the height of a row.
  head_y <- n_rows + 0.3 * graphics::strheight("M")
  for (j in seq_along(vars)) {
    if (turned) {
      graphics::text(j - 0.5, head_y, vars[j], adj = c(0, 0.5), srt = 60, xpd = NA, cex = 0.7)
    } else {
      graphics::text(j - 0.5, head_y, vars[j], adj = c(0.5, 0), xpd = NA, cex = head_cex)
    }
  }
  graphics::text(n_vars + 0.1, head_y,
                 if (object$response$type == "factor") paste("THEN", qname(object$response$name)) else "THEN",
                 adj = c(0, 0), xpd = NA, cex = 0.8, font = 2)
  graphics::mtext(if (is.null(title)) "rules of the model (the default rule last)"
                  else paste0("rules of the ", title, " (the default rule last)"),
                  side = 3, line = top - 1.2, cex = 0.9)
  row_y <- function(r) n_rows - r
  for (r in seq_len(n_rows)) {
    y0 <- row_y(r)
    is_default <- r == n_rows
    graphics::text(-0.1, y0 + 0.5, if (is_default) "ELSE" else r, adj = c(1, 0.5), xpd = NA, cex = 0.8)
    sets <- if (is_default) character(0) else condition_sets(rules[[r]]$antecedents)
    for (j in seq_along(vars)) {
      graphics::rect(j - 1, y0, j, y0 + 1, border = "grey80")
      s <- sets[vars[j]]
      if (is.na(s)) next
      pos <- unlist(sys$variables$input[[vars[j]]])
      q <- variable_quantiles(object, "input", vars[j])
      lim <- range(c(q, pos))
      if (diff(lim) == 0) lim <- lim + c(-0.5, 0.5)
      ord <- order(pos, seq_along(pos))
      shape <- set_shape(pos[ord], match(match(s, names(pos)), ord), lim[1], lim[2])
      sx <- (j - 1) + 0.06 + 0.88 * (shape$x - lim[1]) / diff(lim)
      sy <- y0 + 0.08 + 0.55 * shape$y
      graphics::polygon(c(sx[1], sx, sx[length(sx)]), c(y0 + 0.08, sy, y0 + 0.08),
                        col = grDevices::adjustcolor("#1b9e77", 0.35), border = "#1b9e77")
      word <- ascii_signs(tabs$input[[vars[j]]]$label[match(s, tabs$input[[vars[j]]]$set)])
      wcex <- fit_cex(word, 0.92, 0.75)
      if (wcex >= 0.45) graphics::text(j - 0.5, y0 + 0.8, word, cex = wcex, col = "grey25")
    }
    graphics::rect(n_vars, y0, n_vars + concl_w, y0 + 1, border = "grey80")
    graphics::text(n_vars + 0.1, y0 + 0.5, conclusions[r], adj = c(0, 0.5),
                   cex = fit_cex(conclusions, concl_w - 0.2), font = if (is_default) 3 else 1)
  }
}

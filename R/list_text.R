# The text form of model files: a writer laid out as the library writes, and a strict reader of the
# grammar that the command-line tool reads too (README, "Model files"), within the limits of
# inst/limits/model_file.txt. Both readers give the same verdict, in the same words, on the same
# bytes; the tests hold them to one table of files.

# ---- limits ----

model_file_limits <- function() {
  path <- system.file("limits", "model_file.txt", package = "Rvantrel")
  lines <- grep("^[a-z_]+ +[0-9]+$", readLines(path, warn = FALSE), value = TRUE)
  stats::setNames(as.numeric(sub("^[a-z_]+ +", "", lines)), sub(" .*$", "", lines))
}

# ---- writing ----

nl_quote <- function(x) paste0("\"", gsub("([\"\\\\])", "\\\\\\1", x), "\"")

# The shortest decimals that read back as the same doubles, always with a point (or an exponent
# after one), so that a reader tells them from integers.
nl_reals <- function(x) {
  out <- character(length(x))
  todo <- is.finite(x)
  out[is.nan(x)] <- "nan"
  out[is.na(x) & !is.nan(x)] <- "\"NA.\""
  out[x %in% Inf] <- "inf"
  out[x %in% -Inf] <- "-inf"
  for (digits in 15:17) {
    if (!any(todo)) break
    s <- sprintf("%.*g", digits, x[todo])
    back <- if (digits < 17) nl_decimal_value(s) == x[todo] else rep(TRUE, length(s))
    out[which(todo)[back]] <- s[back]
    todo[which(todo)[back]] <- FALSE
  }
  fin <- is.finite(x)
  no_point <- fin & !grepl(".", out, fixed = TRUE)
  with_e <- no_point & grepl("e", out, fixed = TRUE)
  out[with_e] <- sub("e", ".0e", out[with_e], fixed = TRUE)
  out[no_point & !with_e] <- paste0(out[no_point & !with_e], ".0")
  out
}

nl_real <- function(x) nl_reals(x)

nl_scalar <- function(x, path, reals = NULL) {
  if (length(x) != 1 || !is.atomic(x))
    stop_user("cannot write '", path, "': only single values and lists can be written")
  if (is.logical(x)) return(if (is.na(x)) "\"NA\"" else if (x) "true" else "false")
  if (is.integer(x)) return(if (is.na(x)) "\"NA\"" else as.character(x))
  if (is.double(x)) return(if (is.null(reals)) nl_real(x) else reals$text[match(x, reals$value)])
  if (is.character(x)) {
    if (is.na(x)) stop_user("cannot write '", path, "': a missing string has no text form")
    return(nl_quote(nl_text(x, path)))
  }
  stop_user("cannot write '", path, "': values of type ", typeof(x), " have no text form")
}

# The grammar holds no control character in a string: a name such as "a\tb" has no text form.
nl_text <- function(x, path) {
  x <- enc2utf8(x)
  if (grepl("[\001-\037\177]", x, useBytes = TRUE))
    stop_user("cannot write '", path, "': the text '", encodeString(x), "' holds a control character ",
              "(a tab, a line end, ...), which a model file cannot hold; rename it")
  x
}

# The lines of an item, laid out as the library writes them.
nl_lines <- function(x, name, indent, path, reals = NULL) {
  margin <- strrep(" ", indent)
  head <- paste0(margin, if (nzchar(name)) paste0(nl_quote(nl_text(name, path)), ":"))
  if (!is.list(x)) return(paste0(head, nl_scalar(x, path, reals)))
  if (length(x) == 0) return(paste0(head, "{}"))
  nm <- names(x)
  # An unnamed list is a vector to the library, whose items it names by position.
  if (is.null(nm)) nm <- as.character(seq_along(x))
  if (any(is.na(nm) | !nzchar(nm)))
    stop_user("cannot write '", path, "': every element of a list needs a name")
  parts <- lapply(seq_along(x), function(i) nl_lines(x[[i]], nm[i], indent + 2, paste0(path, "$", nm[i]), reals))
  last <- vapply(parts, length, integer(1))
  for (i in seq_along(parts)[-length(parts)]) parts[[i]][last[i]] <- paste0(parts[[i]][last[i]], ",")
  c(paste0(head, "{"), unlist(parts), paste0(margin, "}"))
}

# Every real of the tree is formatted at once: finding the shortest decimal reads candidates back.
nl_format <- function(x) {
  doubles <- function(v) if (is.list(v)) unlist(lapply(v, doubles), use.names = FALSE) else if (is.double(v)) v
  value <- unique(doubles(x))
  reals <- list(value = value, text = nl_reals(value))
  paste0(paste(nl_lines(x, "", 0, "model", reals), collapse = "\n"), "\n")
}

# ---- reading ----

# Decimal to double, correctly rounded: R's own conversion is off by one unit in the last place for
# about one short decimal in 2,000 (1.98e+293, 3.894033426324979e-05), and the tool reads every
# decimal exactly. jsonlite's reader converts with the C library's strtod.
nl_decimal_value <- function(words) {
  if (length(words) == 0) return(numeric(0))
  # JSON's numbers have no leading zeros and a digit after the point, and no point after an exponent.
  odd <- grepl("^-?0[0-9]|\\.([eE]|$)", words)
  json <- words
  json[odd] <- sub("([eE][+-]?[0-9]+)\\.$", "\\1", json[odd])
  json[odd] <- sub("^(-?)0+([0-9])", "\\1\\2", json[odd])
  json[odd] <- sub("\\.([eE]|$)", ".0\\1", json[odd])
  as.double(jsonlite::parse_json(paste0("[", paste(json, collapse = ","), "]"), simplifyVector = TRUE))
}

nl_fail <- function(what, at = NULL, raw = NULL, empty = FALSE) {
  where <- ""
  if (!is.null(at)) {
    breaks <- if (at > 1L) grepRaw(as.raw(10L), raw[seq_len(at - 1L)], fixed = TRUE, all = TRUE) else integer(0)
    line_start <- if (length(breaks) == 0) 0L else breaks[length(breaks)]
    where <- paste0("line ", length(breaks) + 1L, ", column ", at - line_start, ": ")
  }
  # A text without a list: its reader says what file to give instead.
  stop(structure(class = c(if (empty) "vantrel_empty_file", "vantrel_file_error", "error", "condition"),
                 list(message = paste0(where, what), call = NULL)))
}

# Where the value of token `i` sits ("fit" > "fitness"): its name and those of the lists
# around it, each list found as the last '{' before its name at the name's depth.
nl_key_path <- function(i, type, depth, raw, start, len) {
  keys <- character(0)
  at <- i - 2L
  repeat {
    key <- gsub("\\\\([\"\\\\])", "\\1", nl_token_texts(raw, start[at], len[at], 1L, 1L), perl = TRUE,
                useBytes = TRUE)
    Encoding(key) <- "UTF-8"
    keys <- c(key, keys)
    before <- seq_len(at - 1L)
    brace <- max(before[type[before] == 1L & depth[before] == depth[at]])
    if (brace == 1L) break
    at <- brace - 2L
  }
  paste0("\"", keys, "\"", collapse = " > ")
}

# A number out of range, where it sits and what the file may hold.
nl_out_of_range <- function(i, whole, ...) {
  if (is.na(i)) return(NA_character_)
  if (whole) paste0("a whole number out of range at ", nl_key_path(i, ...),
                    ": whole numbers lie between -2147483647 and 2147483647")
  else paste0("a number out of range at ", nl_key_path(i, ...), ": numbers lie between about -1.8e308 and 1.8e308")
}

# The first problem of a string that does not read, located at its opening quote.
nl_string_problem <- function(raw, at) {
  rest <- raw[at:length(raw)]
  text <- rawToChar(rest)
  Encoding(text) <- "bytes"
  valid <- attr(regexpr("^\"(?:[^\"\\\\\\x00-\\x1f\\x7f]++|\\\\[\"\\\\])*+", text, perl = TRUE, useBytes = TRUE),
                "match.length")
  if (valid >= length(rest)) return("a string that is not closed")
  next_byte <- as.integer(rest[valid + 1L])
  if (next_byte < 0x20 || next_byte == 0x7f) return("a control character in a string")
  if (valid + 2L > length(rest)) return("a string that is not closed")
  "an escape other than \\\" or \\\\ in a string"
}

# The texts of some tokens, without their first `skip` and last `drop` bytes, cut from the raw
# bytes at once: substring() of a long text is slow, and every token would be a string.
nl_token_texts <- function(raw, start, len, skip = 0L, drop = 0L) {
  if (length(start) == 0) return(character(0))
  width <- len - skip - drop
  bytes <- raw[sequence(width + 1L, from = start + skip)]
  # Each text ends with a line end, which no token holds.
  bytes[cumsum(width + 1L)] <- as.raw(10L)
  out <- strsplit(rawToChar(bytes), "\n", fixed = TRUE, useBytes = TRUE)[[1]]
  # strsplit() drops one empty text at the very end.
  if (length(out) < length(start)) out <- c(out, "")
  out
}

# Reads one list, the whole text (a string or raw bytes), by the strict grammar.
nl_parse <- function(text, limits = model_file_limits()) {
  raw <- if (is.raw(text)) text else charToRaw(text)
  if (length(raw) > limits[["max_bytes"]])
    nl_fail(paste0("the file holds more than ", format(limits[["max_bytes"]], scientific = FALSE), " bytes"))
  nul <- grepRaw(as.raw(0L), raw, fixed = TRUE)
  if (length(nul) > 0) nl_fail("a NUL byte: this is not a text file", nul, raw)
  # An editor's byte-order mark is white space here.
  if (length(raw) >= 3 && identical(raw[1:3], as.raw(c(0xef, 0xbb, 0xbf)))) raw[1:3] <- as.raw(0x20)
  text <- rawToChar(raw)
  Encoding(text) <- "bytes"
  m <- gregexpr("\"(?:[^\"\\\\\\x00-\\x1f\\x7f]++|\\\\[\"\\\\])*+\"|\"|[{}:,]|[^ \\t\\r\\n{}:,\"]++", text,
                perl = TRUE, useBytes = TRUE)[[1]]
  rm(text)
  if (m[1] == -1) nl_fail("the file is empty", empty = TRUE)
  start <- as.integer(m)
  len <- attr(m, "match.length")
  rm(m)
  n <- length(start)
  # Tokens: 1 '{', 2 '}', 3 ':', 4 ',', 5 a string, 6 a word.
  type <- match(as.integer(raw[start]), c(0x7b, 0x7d, 0x3a, 0x2c, 0x22), nomatch = 6L)
  prev_type <- c(0L, type[-n])
  is_name <- type == 5L & (prev_type == 1L | prev_type == 4L)
  rm(prev_type)
  # What each token leaves the reader expecting: 1 after '{', 3 after ':', 4 after ',', 7 after a
  # name, 8 after a value (a string or word after ':', or a '}').
  state <- type
  state[type == 5L] <- 8L
  state[is_name] <- 7L
  state[type == 6L | type == 2L] <- 8L
  prev <- c(0L, state[-n])
  rm(state)
  ok <- (prev == 0L & type == 1L) | (prev == 1L & (type == 5L | type == 2L)) | (prev == 4L & type == 5L) |
    (prev == 7L & type == 3L) | (prev == 3L & (type == 1L | type == 5L | type == 6L)) |
    (prev == 8L & (type == 2L | type == 4L))
  depth <- cumsum((type == 1L) - (type == 2L))
  end <- which(type == 2L & depth == 0L)[1]
  syntax_messages <- c("0" = "the file does not start with '{'", "1" = "expected a name in double quotes or '}'",
                       "3" = "expected a value", "4" = "expected a name in double quotes",
                       "7" = "expected ':' after a name", "8" = "expected ',' or '}'")
  first_error <- which(!ok)[1]
  message <- if (is.na(first_error)) NA_character_ else syntax_messages[[as.character(prev[first_error])]]
  if (!is.na(end) && end < n && (is.na(first_error) || end + 1L <= first_error)) {
    first_error <- end + 1L
    message <- "text after the end of the list"
  }
  # Later problems are never reached: every check below looks at the tokens before this one.
  upto <- if (is.na(first_error)) n else first_error
  found <- function(i, what) {
    if (length(i) > 0 && !is.na(i[1]) && (is.na(first_error) || i[1] < first_error ||
                                          (i[1] == first_error && is.na(message)))) {
      first_error <<- i[1]
      message <<- what
    }
  }
  max_string <- limits[["max_string_bytes"]]
  head <- seq_len(upto)
  strings <- which(type[head] == 5L)
  bad_string <- strings[len[strings] < 2L]
  if (length(bad_string) > 0) found(bad_string[1], nl_string_problem(raw, start[bad_string[1]]))
  strings <- strings[len[strings] >= 2L]
  found(strings[len[strings] - 2L > max_string][1], paste0("a string longer than ", max_string, " bytes"))
  content <- nl_token_texts(raw, start[strings], len[strings], 1L, 1L)
  utf8 <- validUTF8(content)
  found(strings[!utf8][1], "a string that is not valid UTF-8")
  name_of <- is_name[strings]
  found(strings[name_of & len[strings] == 2L][1], "an empty name")

  words <- which(type[head] == 6L & prev[head] == 3L)
  found(words[len[words] > max_string][1], paste0("a value longer than ", max_string, " bytes"))
  word <- nl_token_texts(raw, start[words], len[words])
  literal <- match(word, c("true", "false", "nan", "inf", "-inf"))
  int_word <- is.na(literal) & grepl("^-?[0-9]+$", word, useBytes = TRUE)
  real_word <- is.na(literal) & !int_word &
    grepl("^-?[0-9]+(\\.[0-9]*([eE][+-]?[0-9]+)?|[eE][+-]?[0-9]+\\.?)$", word, useBytes = TRUE)
  found(words[is.na(literal) & !int_word & !real_word][1],
        "not a value (a number, a string in double quotes, true, false or a list)")
  int_value <- ifelse(nchar(sub("^-?0*", "", word[int_word])) > 10, Inf, suppressWarnings(as.numeric(word[int_word])))
  big_int <- words[int_word][abs(int_value) > .Machine$integer.max][1]
  found(big_int, nl_out_of_range(big_int, TRUE, type, depth, raw, start, len))
  found(which(type[head] == 1L & depth[head] > limits[["max_depth"]])[1],
        paste0("lists nested deeper than ", limits[["max_depth"]], " levels"))

  # Which list each name belongs to: the last '{' that opened its level. Levels are kept apart by
  # an offset, so that one running maximum serves them all.
  # A name that is not valid UTF-8 is the file's first fault already, and is no name to compare.
  names_at <- strings[name_of & utf8]
  name_text <- content[name_of & utf8]
  escaped <- grepl("\\", name_text, fixed = TRUE, useBytes = TRUE)
  name_text[escaped] <- gsub("\\\\([\"\\\\])", "\\1", name_text[escaped], perl = TRUE, useBytes = TRUE)
  opens <- which(type[head] == 1L)
  events <- c(opens, names_at)
  level <- c(depth[opens], depth[names_at])
  ord <- order(level, events, method = "radix")
  offset <- as.double(level[ord]) * (n + 1)
  owner_sorted <- cummax(ifelse(ord <= length(opens), events[ord], 0) + offset) - offset
  owner <- integer(0)
  owner[events[ord]] <- as.integer(owner_sorted)
  owner <- owner[names_at]
  by_name <- order(owner, name_text, names_at, method = "radix")
  same <- c(FALSE, owner[by_name][-1] == owner[by_name][-length(by_name)] &
              name_text[by_name][-1] == name_text[by_name][-length(by_name)])
  dup <- min(names_at[by_name][same], Inf)
  if (is.finite(dup)) found(dup, paste0("the name \"", name_text[names_at == dup], "\" appears twice in one list"))
  if (length(names_at) > limits[["max_items"]])
    found(names_at[limits[["max_items"]] + 1], paste0("more than ", format(limits[["max_items"]], scientific = FALSE), " items"))
  real_values <- nl_decimal_value(word[real_word])
  big_real <- words[real_word][is.infinite(real_values)][1]
  found(big_real, nl_out_of_range(big_real, FALSE, type, depth, raw, start, len))
  if (!is.na(first_error)) nl_fail(message, start[first_error], raw)
  if (is.na(end)) nl_fail("unexpected end of the file", length(raw) + 1L, raw)

  # Values, then the lists, each built from its items.
  values <- vector("list", n)
  text_values <- content[!name_of]
  esc <- grepl("\\", text_values, fixed = TRUE, useBytes = TRUE)
  text_values[esc] <- gsub("\\\\([\"\\\\])", "\\1", text_values[esc], perl = TRUE, useBytes = TRUE)
  Encoding(text_values) <- "UTF-8"
  str_value <- strings[!name_of]
  values[str_value] <- text_values
  values[str_value[text_values == "NA"]] <- list(NA_integer_)
  values[str_value[text_values == "NA."]] <- list(NA_real_)
  lit <- !is.na(literal)
  values[words[lit]] <- list(TRUE, FALSE, NaN, Inf, -Inf)[literal[lit]]
  values[words[int_word]] <- as.integer(int_value)
  values[words[real_word]] <- real_values

  Encoding(name_text) <- "UTF-8"
  # The items of each list, by the list's place among the opening braces.
  open_place <- integer(n)
  open_place[opens] <- seq_along(opens)
  children <- split(seq_along(names_at), factor(open_place[owner], levels = seq_along(opens)))
  build <- function(k) {
    items <- children[[k]]
    if (length(items) == 0) return(list())
    at <- names_at[items] + 2L
    out <- values[at]
    for (j in which(type[at] == 1L)) out[[j]] <- build(open_place[at[j]])
    names(out) <- name_text[items]
    out
  }
  build(1L)
}

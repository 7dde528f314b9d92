#!/usr/bin/env bash
# Runs the command-line session of the README and compares what each command prints with what the
# README shows under it:
#   readme_session.sh VANTREL README DATA_DIR WORK_DIR [--update]
# The session is the ```console block that follows the line "<!-- cli-session -->". A line that
# starts with "$ " is a command, run with bash in WORK_DIR (where vantrel/tests/data points to
# DATA_DIR and `vantrel` runs VANTREL), standard error included; the lines up to the next command
# are its output. Masks for what may vary between machines:
#   - "…" in a line stands for any text (the last digits of a number, a path);
#   - a line "..." ends the output shown: the rest of the output is not compared.
# --update writes the outputs of a real run into the README, keeping each mask that still matches
# and each "..." at its place.
set -u

if [[ $# -lt 4 || $# -gt 5 || ($# -eq 5 && $5 != --update) ]]; then
  echo "usage: $0 VANTREL README DATA_DIR WORK_DIR [--update]" >&2
  exit 2
fi
VANTREL=$(realpath "$1") README=$2 DATA=$(realpath "$3") WORK=$4 UPDATE=${5:-}
MARKER='<!-- cli-session -->'

rm -rf "$WORK"
mkdir -p "$WORK/vantrel/tests"
ln -s "$DATA" "$WORK/vantrel/tests/data"

# The session block: the line numbers of its first and last lines (inside the fences).
start=$(grep -n -F -x -- "$MARKER" "$README" | head -n 1 | cut -d: -f1)
if [[ -z $start ]]; then
  echo "$README has no line '$MARKER'" >&2
  exit 1
fi
if [[ $(sed -n "$((start + 1))p" "$README") != '```console' ]]; then
  echo "the line after '$MARKER' is not '\`\`\`console'" >&2
  exit 1
fi
first=$((start + 2))
last=$(awk -v from="$first" 'NR >= from && /^```$/ { print NR - 1; exit }' "$README")

commands=()
expected=()
while IFS= read -r line; do
  if [[ $line == '$ '* ]]; then
    commands+=("${line#\$ }")
    expected+=("")
  elif ((${#commands[@]} > 0)); then
    expected[-1]+="$line"$'\n'
  fi
done < <(sed -n "${first},${last}p" "$README")

# Awk functions of both modes: fits(line, expected line with masks), and the split of the two texts.
AWK_COMMON='
  # The pieces between the masks must appear in order, the first at the start, the last at the end.
  function fits(text, masked,    n, piece, i, at) {
    n = split(masked, piece, "…")
    if (n <= 1) return text == masked
    if (substr(text, 1, length(piece[1])) != piece[1]) return 0
    text = substr(text, length(piece[1]) + 1)
    for (i = 2; i < n; i++) {
      at = index(text, piece[i])
      if (at == 0) return 0
      text = substr(text, at + length(piece[i]))
    }
    return length(text) >= length(piece[n]) && substr(text, length(text) - length(piece[n]) + 1) == piece[n]
  }
  function lines(text, out,    n) {
    n = split(text, out, "\n")
    if (n > 0 && out[n] == "") n--
    return n
  }
'

# Prints "yes" when the actual output matches the expected one with its masks.
matches() {
  EXPECTED=$1 ACTUAL=$2 awk "$AWK_COMMON"'
    BEGIN {
      ne = lines(ENVIRON["EXPECTED"], e); na = lines(ENVIRON["ACTUAL"], a)
      for (i = 1; i <= ne; i++) {
        if (e[i] == "...") { print "yes"; exit }
        if (i > na || !fits(a[i], e[i])) { print "no"; exit }
      }
      print (na == ne ? "yes" : "no")
    }'
}

# The actual output with the masks of the expected one that still match, cut at its "...".
updated() {
  EXPECTED=$1 ACTUAL=$2 awk "$AWK_COMMON"'
    BEGIN {
      ne = lines(ENVIRON["EXPECTED"], e); na = lines(ENVIRON["ACTUAL"], a)
      for (i = 1; i <= na; i++) {
        if (i <= ne && e[i] == "...") { print "..."; exit }
        print (i <= ne && index(e[i], "…") > 0 && fits(a[i], e[i])) ? e[i] : a[i]
      }
    }'
}

failures=0
session=""
cd "$WORK" || exit 1
vantrel() { "$VANTREL" "$@"; }
export -f vantrel
export VANTREL
for i in "${!commands[@]}"; do
  actual=$(bash -c "${commands[$i]}" 2>&1)
  actual+=$'\n'
  [[ $actual == $'\n' ]] && actual=""
  if [[ -n $UPDATE ]]; then
    session+="\$ ${commands[$i]}"$'\n'"$(updated "${expected[$i]}" "$actual")"
    [[ -n $actual ]] && session+=$'\n'
  elif [[ $(matches "${expected[$i]}" "$actual") != yes ]]; then
    failures=$((failures + 1))
    echo "FAIL: \$ ${commands[$i]}" >&2
    echo "--- the README shows:" >&2
    printf '%s' "${expected[$i]}" >&2
    echo "--- the command printed:" >&2
    printf '%s' "$actual" >&2
  fi
done
cd - >/dev/null || exit 1

if [[ -n $UPDATE ]]; then
  {
    head -n $((first - 1)) "$README"
    printf '%s' "$session"
    tail -n +$((last + 1)) "$README"
  } >"$WORK/README.new"
  cp "$WORK/README.new" "$README"
  echo "updated the session in $README"
  exit 0
fi
if ((failures > 0)); then
  echo "$failures command(s) of the README's session print otherwise; rerun with --update to rewrite them" >&2
  exit 1
fi
echo "the README's session: ${#commands[@]} commands as shown"

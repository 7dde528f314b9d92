#!/usr/bin/env bash
# Tests of the command-line tool, one case per run:
#   cli_tests.sh CASE VANTREL REFERENCE DATA_DIR DEFAULT_PARAMS WORK_DIR R_FIXTURES
# Every function case_NAME is a test (CMake registers them as cli.NAME). The case 'model' writes
# the parameter and model files that the other cases read.
set -u

if [[ $# -ne 7 ]]; then
  echo "usage: $0 CASE VANTREL REFERENCE DATA_DIR DEFAULT_PARAMS WORK_DIR R_FIXTURES" >&2
  exit 2
fi
CASE=$1 VANTREL=$2 REFERENCE=$3 DATA=$4 DEFAULT_PARAMS=$5 WORK=$6 R_FIXTURES=$7
PARAMS=$WORK/params.txt
MODEL=$WORK/model.txt
DIR=$WORK/$CASE
failures=0
status=0

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# Runs the tool, keeping its exit status, standard output and standard error.
run() {
  "$VANTREL" "$@" >"$DIR/out" 2>"$DIR/err"
  status=$?
}

check_success() {
  [[ $status -eq 0 ]] || fail "$1: exit status $status: $(cat "$DIR/err")"
  [[ -s $DIR/err ]] && fail "$1: wrote to standard error: $(head -c 300 "$DIR/err")"
  return 0
}

# A failure is the exit status, a one-line message on standard error and nothing on standard output.
check_failure() {
  local expected=$1 regex=$2 what=$3
  [[ $status -eq $expected ]] || fail "$what: exit status $status, expected $expected"
  [[ -s $DIR/out ]] && fail "$what: wrote to standard output"
  [[ $(wc -l <"$DIR/err") -eq 1 ]] || fail "$what: the message is not one line: $(cat "$DIR/err")"
  grep -Eq -- "$regex" "$DIR/err" || fail "$what: message '$(cat "$DIR/err")' does not match '$regex'"
  return 0
}

usage_error() {
  local regex=$1
  shift
  run "$@"
  check_failure 2 "$regex" "vantrel $*"
}

error() {
  local regex=$1
  shift
  run "$@"
  check_failure 1 "$regex" "vantrel $*"
}

same_files() {
  cmp -s "$1" "$2" || fail "$3: $(basename "$1") and $(basename "$2") differ"
}

case_model() {
  run params
  check_success "params"
  same_files "$DIR/out" "$DEFAULT_PARAMS" "params prints default_params.txt"
  cp "$DIR/out" "$PARAMS"

  # learn takes the printed parameter file as it is
  run learn "$DATA/cli_train.csv" --outputs 1 --params "$PARAMS" --seed 42 --out "$MODEL"
  check_success "learn"
  [[ -s $DIR/out ]] && fail "learn --out also wrote to standard output"
  local key
  for key in fit fuzzy_system params; do
    grep -q "^  \"$key\":{" "$MODEL" || fail "the model has no \"$key\""
  done
  # The rows and the seed it was learnt from, for R to show.
  sed -n '/^  "fit":{$/,/^  },$/p' "$MODEL" >"$DIR/fit"
  grep -q '^    "rows":40,$' "$DIR/fit" || fail "the model's \"fit\" has not the 40 rows of the data"
  grep -q '^    "seed":42$' "$DIR/fit" || fail "the model's \"fit\" has not the seed 42"
}

case_round_trip() {
  # The model's text reads back into the tree it was written from.
  "$REFERENCE" reprint "$MODEL" >"$DIR/reprinted" || fail "reference reprint"
  same_files "$DIR/reprinted" "$MODEL" "model read back and written again"

  run predict "$MODEL" "$DATA/cli_test.csv" --out "$DIR/predictions.csv"
  check_success "predict"
  [[ -s $DIR/out ]] && fail "predict --out also wrote to standard output"
  "$REFERENCE" predict "$MODEL" "$DATA/cli_test.csv" >"$DIR/expected.csv" || fail "reference predict"
  same_files "$DIR/predictions.csv" "$DIR/expected.csv" "predictions of the tool and of the library"
  [[ $(wc -l <"$DIR/predictions.csv") -eq 13 ]] || fail "predict: not a header and 12 rows"

  run eval "$MODEL" "$DATA/cli_test.csv"
  check_success "eval"
  "$REFERENCE" eval "$MODEL" "$DATA/cli_test.csv" >"$DIR/expected_eval" || fail "reference eval"
  same_files "$DIR/out" "$DIR/expected_eval" "evaluations of the tool and of the library"
  grep -q '^  "fitness":' "$DIR/out" || fail "eval: no fitness"
}

case_data_layouts() {
  # The same rows give the same predictions however the file is laid out. The model has one
  # output, so the predictions hold no separator and compare as they are.
  "$REFERENCE" predict "$MODEL" "$DATA/cli_test.csv" >"$DIR/expected.csv" || fail "reference predict"

  # Row names come first in the predictions, under an empty corner.
  run predict "$MODEL" "$DATA/cli_test_rownames.csv" --sep , --row-names
  check_success "reordered columns, row names, comma"
  cut -d, -f2 "$DIR/out" >"$DIR/values.csv"
  same_files "$DIR/values.csv" "$DIR/expected.csv" "reordered columns, row names, comma"
  cut -d, -f1 "$DATA/cli_test_rownames.csv" | sed '1s/.*//' >"$DIR/expected_names"
  cut -d, -f1 "$DIR/out" >"$DIR/names"
  same_files "$DIR/names" "$DIR/expected_names" "row names carried into the predictions"

  # eval takes the columns by name.
  run eval "$MODEL" "$DATA/cli_test_rownames.csv" --sep , --row-names
  check_success "eval of reordered columns"
  "$REFERENCE" eval "$MODEL" "$DATA/cli_test.csv" >"$DIR/expected_eval" || fail "reference eval"
  same_files "$DIR/out" "$DIR/expected_eval" "eval of reordered columns with row names"

  # R's write.csv quotes every name and writes the row names under an empty corner.
  sed -e '1s/\([^,]*\)/"\1"/g' -e '1s/"id"/""/' -e '2,$s/^\([^,]*\)/"\1"/' \
    "$DATA/cli_test_rownames.csv" >"$DIR/write_csv.csv"
  run predict "$MODEL" "$DIR/write_csv.csv" --sep , --row-names
  check_success "a file as R's write.csv writes it"
  cut -d, -f2 "$DIR/out" >"$DIR/values.csv"
  same_files "$DIR/values.csv" "$DIR/expected.csv" "a file as R's write.csv writes it"

  tr ';' '\t' <"$DATA/cli_test.csv" >"$DIR/tab.tsv"
  run predict "$MODEL" "$DIR/tab.tsv" --sep '\t'
  check_success "tab separator"
  same_files "$DIR/out" "$DIR/expected.csv" "tab separator"

  sed 's/$/\r/' "$DATA/cli_test.csv" >"$DIR/crlf.csv"
  run predict "$MODEL" "$DIR/crlf.csv"
  check_success "Windows line ends"
  same_files "$DIR/out" "$DIR/expected.csv" "Windows line ends"

  run predict "$MODEL" - <"$DATA/cli_test.csv"
  check_success "standard input"
  same_files "$DIR/out" "$DIR/expected.csv" "standard input"

  { printf '\xEF\xBB\xBF'; tr '\n' '\r' <"$DATA/cli_test.csv"; } >"$DIR/bom_cr.csv"
  run predict "$MODEL" "$DIR/bom_cr.csv"
  check_success "a byte-order mark and CR line ends"
  same_files "$DIR/out" "$DIR/expected.csv" "a byte-order mark and CR line ends"
}

case_learn_options() {
  # Verbosity changes standard error only; parameters may come from standard input.
  run learn "$DATA/cli_train.csv" --outputs 1 --params "$PARAMS" --seed 42 --verbose
  [[ $status -eq 0 ]] || fail "learn --verbose: exit status $status"
  same_files "$DIR/out" "$MODEL" "learn --verbose to standard output"
  grep -q "Vantrel::searchBestFuzzySystem()" "$DIR/err" || fail "learn --verbose logged nothing"

  run learn "$DATA/cli_train.csv" -n 1 -p - -s 42 <"$PARAMS"
  check_success "learn -p -"
  same_files "$DIR/out" "$MODEL" "learn with the parameters from standard input"

  run learn "$DATA/cli_train.csv" --outputs 1 --params "$PARAMS" --seed 42 --threads 2
  check_success "learn --threads 2"
  same_files "$DIR/out" "$MODEL" "learn on two threads"

  # A comment may end a line.
  sed '/"nb_rules"/s/$/  # rule slots/' "$PARAMS" >"$DIR/commented.txt"
  grep -q '# rule slots$' "$DIR/commented.txt" || fail "no nb_rules in the parameter file"
  run learn "$DATA/cli_train.csv" -n 1 -p "$DIR/commented.txt" -s 42
  check_success "learn with a trailing comment"
  same_files "$DIR/out" "$MODEL" "learn with a trailing comment"
}

case_sample_rows() {
  # At or below --sample-rows every row is searched: the model of the default.
  run learn "$DATA/cli_train.csv" -n 1 -p "$PARAMS" -s 42 --sample-rows 40
  check_success "learn --sample-rows 40"
  same_files "$DIR/out" "$MODEL" "learn at --sample-rows as many as the rows"

  # Above it, the search runs on a sample of that many rows, the same at any thread count, and the
  # model's figures are those of every row.
  run learn "$DATA/cli_train.csv" -n 1 -p "$PARAMS" -s 42 --sample-rows 20 --out "$DIR/sampled.txt"
  check_success "learn --sample-rows 20"
  sed -n '/^  "fit":{$/,/^  },$/p' "$DIR/sampled.txt" >"$DIR/fit"
  grep -q '^    "rows":40,$' "$DIR/fit" || fail "a sampled model's \"fit\" has not the 40 rows of the data"
  grep -Eq '^    "search_rows":2[0-9]$' "$DIR/fit" || fail "a sampled model's \"fit\" has not the rows of its sample"
  run learn "$DATA/cli_train.csv" -n 1 -p "$PARAMS" -s 42 --sample-rows 20 --threads 2
  check_success "learn --sample-rows 20 --threads 2"
  same_files "$DIR/out" "$DIR/sampled.txt" "a sampled search on two threads"
  run eval "$DIR/sampled.txt" "$DATA/cli_train.csv"
  check_success "eval of a sampled model"
  [[ $(grep -m1 '"fitness"' "$DIR/out" | tr -d ' ,') == $(grep -m1 '"fitness"' "$DIR/fit" | tr -d ' ,') ]] ||
    fail "the fitness of a sampled model is not that of eval on all the rows"
  run rules "$DIR/sampled.txt"
  check_success "rules of a sampled model"

  usage_error "^vantrel learn: --sample-rows: must be 0 \(search on every row\) or a whole number of at least 10" \
    learn "$DATA/cli_train.csv" -n 1 -p "$PARAMS" --sample-rows 5
}

case_blind_rows() {
  # A row whose inputs used by the rules are all missing (NA or empty) is predicted NA, as R
  # predicts it (the library answers it with its empty value); a row with one of them known keeps
  # its prediction. The R model's rules use hp and wt only. The marks: x for NA, . for a number.
  local model header rows marks got
  while IFS='|' read -r model header rows marks; do
    printf '%s\n' "$header" $rows >"$DIR/rows.csv"
    run predict "$model" "$DIR/rows.csv"
    check_success "predict $(basename "$model") with missing inputs"
    got=$(tail -n +2 "$DIR/out" | awk '{ printf "%s", ($0 == "NA" ? "x" : ".") }')
    [[ $got == "$marks" ]] || fail "predict $(basename "$model") with missing inputs: $got, expected $marks"
  done <<EOF
$MODEL|length;width;spots|17.6;NA;NA NA;NA;NA NA;2.4; ;;|.x.x
$R_FIXTURES/r_regression_model.txt|disp;hp;wt;qsec|NA;110;NA;NA 160;NA;NA;16.5 NA;NA;2.6;NA NA;NA;NA;NA|.x.x
EOF
}

case_help() {
  local command
  for command in "" learn predict eval params export; do
    run $command --help
    check_success "vantrel $command --help"
    grep -q "^Usage: vantrel ${command:+$command }\[OPTIONS\]" "$DIR/out" ||
      fail "vantrel $command --help: no usage line"
  done
  run --version
  check_success "--version"
  grep -Eqx 'vantrel [0-9]+\.[0-9]+(\.[0-9]+)*' "$DIR/out" || fail "--version: $(cat "$DIR/out")"
}

case_usage_errors() {
  local data=$DATA/cli_train.csv
  usage_error "^vantrel: A subcommand is required \(see 'vantrel --help'\)$"
  usage_error "unknown command 'lean'" lean "$data"
  usage_error "unknown option '--verbose'" --verbose
  usage_error "^vantrel learn: --outputs is required" learn "$data" --params "$PARAMS"
  usage_error "^vantrel learn: --params is required" learn "$data" --outputs 1
  usage_error "^vantrel learn: DATA is required" learn --outputs 1 --params "$PARAMS"
  usage_error "--outputs: must be a whole number of at least 1" learn "$data" -n 0 -p "$PARAMS"
  usage_error "--outputs: must be a whole number of at least 1" learn "$data" -n one -p "$PARAMS"
  usage_error "--seed" learn "$data" -n 1 -p "$PARAMS" --seed 1.5
  usage_error "--threads: Value 0 not in range 1 to 256" learn "$data" -n 1 -p "$PARAMS" --threads 0
  usage_error "--sep: must be one character" learn "$data" -n 1 -p "$PARAMS" --sep ';;'
  usage_error "--sep: cannot be a double quote or a line end" learn "$data" -n 1 -p "$PARAMS" --sep '"'
  usage_error "not expected: --bogus" learn "$data" -n 1 -p "$PARAMS" --bogus
  usage_error "DATA and --params cannot both be read from standard input" learn - -n 1 -p -
  usage_error "^vantrel predict: DATA is required" predict "$MODEL"
  usage_error "^vantrel predict: MODEL must be a file" predict - "$DATA/cli_test.csv"
  usage_error "^vantrel eval: MODEL must be a file" eval - "$DATA/cli_test.csv"
  usage_error "not expected: extra" eval "$MODEL" "$DATA/cli_test.csv" extra
  usage_error "not expected: extra" params extra
}

# A complete parameter list for a short search: small_params CX_PROB SENSITIVITY_WEIGHT
small_params() {
  cat <<EOF
{
  "global_params":{ "nb_rules":3, "nb_max_var_per_rule":2, "max_generations":2 },
  "input_vars_params":{ "nb_bits_pos":6 },
  "output_vars_params":{ "nb_sets":2, "nb_bits_pos":6 },
  "rules_params":{ "pop_size":10, "cx_prob":$1 },
  "mfs_params":{ "pop_size":10 },
  "fitness_params":{
    "output_vars_defuzz_thresholds":0.5,
    "metrics_weights":{ "sensitivity":$2, "specificity":0.0 }
  }
}
EOF
}

case_errors() {
  local data=$DATA/cli_train.csv test=$DATA/cli_test.csv
  printf '{ "global_params":{ "nb_rule":5 } }\n' >"$DIR/unknown.txt"
  printf '{ "global_params":{ "max_fitness":1 } }\n' >"$DIR/int_for_real.txt"
  printf '{ "global_params":{ "max_generations":10 } }\n' >"$DIR/incomplete.txt"
  small_params 1.5 1.0 >"$DIR/bad_value.txt"
  small_params 0.5 0.0 >"$DIR/zero_weights.txt"
  printf '{ "fit":{} }\n' >"$DIR/no_system.txt"
  cp "$MODEL" "$DIR/trailing.txt" && echo '}' >>"$DIR/trailing.txt"
  sed '/^  "params":/,$d' "$MODEL" | sed '$s/,$//' >"$DIR/no_params.txt" && echo '}' >>"$DIR/no_params.txt"
  cut -d';' -f1,2,4 "$test" >"$DIR/no_spots.csv"
  printf 'length;width;spots\n1;2;3\n4;5\n' >"$DIR/short_row.csv"
  touch "$DIR/a_file"

  error "^vantrel learn: cannot open data file '.*missing.csv': No such file" \
    learn "$DIR/missing.csv" -n 1 -p "$PARAMS"
  error "cannot open parameter file '.*missing.txt'" learn "$data" -n 1 -p "$DIR/missing.txt"
  error "cannot read data file '.*': it is a directory" learn "$DIR" -n 1 -p "$PARAMS"
  error "--outputs 4 leaves no input column: data file '.*' has 4 column" learn "$data" -n 4 -p "$PARAMS"
  error "line 2, column 1 \(\"length;width;spots;defect\"\): '23.1;3.8;8.1;1' is not a number \(the header is one column: check --sep, such as --sep ;\)$" \
    learn "$data" -n 1 -p "$PARAMS" --sep ,
  error "parameter file '.*': unknown parameter 'global_params.nb_rule'; did you mean 'global_params.nb_rules'\?$" \
    learn "$data" -n 1 -p "$DIR/unknown.txt"
  error "parameter 'global_params.max_fitness' must be a real number" learn "$data" -n 1 -p "$DIR/int_for_real.txt"
  error "parameter file '.*': some parameters are missing: global_params.nb_rules, global_params.nb_max_var_per_rule, input_vars_params.nb_bits_pos, output_vars_params.nb_bits_pos, rules_params.pop_size, mfs_params.pop_size, fitness_params.output_vars_defuzz_thresholds$" \
    learn "$data" -n 1 -p "$DIR/incomplete.txt"
  error "rules_params.cx_prob" learn "$data" -n 1 -p "$DIR/bad_value.txt"
  error "no fuzzy system with a positive fitness was found" learn "$data" -n 1 -p "$DIR/zero_weights.txt"
  # refused before the search
  error "cannot write model file '.*a_file/model.txt'" learn "$data" -n 1 -p "$PARAMS" -o "$DIR/a_file/model.txt"
  error "cannot write predictions '.*a_file/p.csv'" predict "$MODEL" "$test" -o "$DIR/a_file/p.csv"

  error "^vantrel predict: cannot open model file" predict "$DIR/missing.txt" "$test"
  error "model file '.*': no \"fuzzy_system\" list; write the file with vantrel_write\(\) or 'vantrel learn'$" \
    predict "$DIR/no_system.txt" "$test"
  error "model file '.*': line [0-9]+, column 1: text after the end of the list$" predict "$DIR/trailing.txt" "$test"
  error "model file '.*': no \"params\" list" eval "$DIR/no_params.txt" "$test"
  error "data file '.*no_spots.csv': no column 'spots', an input of the model$" predict "$MODEL" "$DIR/no_spots.csv"
  error "data file '.*short_row.csv': line 3 has 2 fields, the header has 3: every line needs one field per column \(check --sep and the quotes on that line\)$" \
    predict "$MODEL" "$DIR/short_row.csv"
  error "^vantrel eval: data file '.*': no column 'spots', an input of the model$" eval "$MODEL" "$DIR/no_spots.csv"
}

# Each faulty data file is refused as the R package refuses the same data, in its words.
case_bad_data() {
  local test=$DATA/cli_test.csv
  local rows
  rows=$(head -n 12 "$DATA/cli_train.csv")
  head -n 2 "$DATA/cli_train.csv" >"$DIR/one_row.csv"
  printf '%s\n' "$rows" | awk -F';' -v OFS=';' 'NR > 1 { $2 = 8 } 1' >"$DIR/constant.csv"
  printf '%s\n' "$rows" | awk -F';' -v OFS=';' 'NR == 5 { $1 = "inf" } 1' >"$DIR/inf.csv"
  printf '%s\n' "$rows" | awk -F';' -v OFS=';' 'NR > 1 { $3 = "NA" } 1' >"$DIR/all_missing.csv"
  printf '%s\n' "$rows" | awk -F';' -v OFS=';' 'NR == 3 { $4 = "" } 1' >"$DIR/missing_response.csv"
  printf '%s\n' "$rows" | sed '1s/width/length/' >"$DIR/duplicate.csv"
  printf '%s\n' "$rows" | sed '1s/width//' >"$DIR/unnamed.csv"
  printf '%s\n' "$rows" | sed '3s/^/"/' >"$DIR/open_quote.csv"
  printf '%s\n' "$rows" | sed '1s/^length/"len\tgth"/' >"$DIR/control_name.csv"

  local file message
  while IFS='|' read -r file message; do
    error "^vantrel learn: data file '.*$file': $message\$" learn "$DIR/$file" -n 1 -p "$PARAMS"
  done <<'TABLE'
one_row.csv|too few rows: 1; at least 10 are needed to learn a model
constant.csv|predictor 'width' is constant; drop it from the predictors
inf.csv|line 5, column 1 \("length"\): 'inf' is an infinite value, which is not read \(write a finite number, or NA for a missing value\)
all_missing.csv|predictor 'spots' has only missing values; drop it from the predictors
missing_response.csv|the response 'defect' has 1 missing value\(s\); remove those rows first
duplicate.csv|the column name 'length' is used twice \(columns 1 and 2\); rename one of them
unnamed.csv|column 2 has no name in the header; every column needs a name
open_quote.csv|the double quote opened on line 3 is never closed
control_name.csv|the column name 'len.gth' holds a control character \(a tab, a line end, ...\) or bytes that are not UTF-8, which a model file cannot hold; rename it
TABLE

  # Without the outputs, eval says what it lacks; with ',' data and no --sep, predict says why, on
  # the header.
  cut -d';' -f1-3 "$test" >"$DIR/no_outputs.csv"
  error "^vantrel eval: data file '.*': no column 'defect', an output of the model; eval compares the predictions with it$" \
    eval "$MODEL" "$DIR/no_outputs.csv"
  tr ';' ',' <"$test" >"$DIR/comma.csv"
  error "no column 'length', an input of the model \(the header is one column: check --sep, such as --sep ,\)$" \
    predict "$MODEL" "$DIR/comma.csv"
}

# The tool's files and messages, one case a line: a name, the shell that writes the file (from
# $MODEL, $TEST and $PARAMS), the command (FILE, MODEL, TEST and PARAMS stand for those files), the
# exit status, and the message after "vantrel COMMAND: ". Faults the library would report in its
# own words are reported in the tool's, with the file, the line or the key, and what to do.
case_messages() {
  local TEST=$DATA/cli_test.csv
  local name maker command expected message file word
  while IFS='|' read -r name maker command expected message; do
    [[ -z $name || $name == \#* ]] && continue
    file=$DIR/$name
    eval "$maker" >"$file" || fail "$name: cannot write the file"
    local words=()
    for word in $command; do
      case $word in
        FILE) words+=("$file") ;;
        MODEL) words+=("$MODEL") ;;
        TEST) words+=("$TEST") ;;
        PARAMS) words+=("$PARAMS") ;;
        *) words+=("$word") ;;
      esac
    done
    run "${words[@]}"
    check_failure "$expected" "^vantrel ${words[0]}: $message\$" "$name: vantrel $command"
  done <<'TABLE'
# data files
empty.csv|:|predict MODEL FILE|1|data file '.*empty.csv': no header line: the file is empty \(its first line must name the columns\)
empty_learn.csv|:|learn FILE -n 1 -p PARAMS|1|data file '.*': no header line: the file is empty \(its first line must name the columns\)
wide_row.csv|printf 'length;width;spots;defect\n1;2;3;0\n1;2;3;4;5\n'|predict MODEL FILE|1|data file '.*': line 3 has 5 fields, the header has 4: every line needs one field per column \(check --sep and the quotes on that line\)
class_labels.csv|awk -F';' -v OFS=';' 'NR > 1 { $4 = ($4 == 1 ? "yes" : "no") } 1' "$TEST"|eval MODEL FILE|1|data file '.*': line 2, column 4 \("defect"\): '(yes|no)' is not a number: the outputs of a model are numbers \(classes coded 0/1, one column per class, as 'vantrel learn' takes them\)
class_labels_predict.csv|awk -F';' -v OFS=';' 'NR > 1 { $4 = ($4 == 1 ? "yes" : "no") } 1' "$TEST"|predict MODEL FILE|1|data file '.*': line 2, column 4 \("defect"\): '(yes|no)' is not a number \(write numbers as 1.5 or -2e-3, and NA or an empty cell for a missing value\)
extreme_range.csv|awk -F';' -v OFS=';' 'NR == 2 { $1 = "1.7e308" } NR == 3 { $1 = "-1.7e308" } 1' "$TEST"|learn FILE -n 1 -p PARAMS|1|data file '.*': predictor 'length' spans a range wider than the largest number R can hold \(-1.7e\+308 to 1.7e\+308\); rescale it first
header_only.csv|head -n 1 "$TEST"|eval MODEL FILE|1|data file '.*': no rows to evaluate the model on, only a header
no_response.csv|awk -F';' -v OFS=';' 'NR > 1 { $4 = "NA" } 1' "$TEST"|eval MODEL FILE|1|data file '.*': the response 'defect' has only missing values; the evaluation needs observed values
no_predictor.csv|awk -F';' -v OFS=';' 'NR > 1 { $2 = "" } 1' "$TEST"|eval MODEL FILE|1|data file '.*': predictor 'width' has only missing values; the evaluation needs at least one value of each predictor
# model files
empty_model.txt|:|eval FILE TEST|1|model file '.*empty_model.txt': the file is empty; write it with vantrel_write\(\) or 'vantrel learn'
empty_model_rules.txt|:|rules FILE|1|model file '.*': the file is empty; write it with vantrel_write\(\) or 'vantrel learn'
huge_number.txt|sed '0,/"fitness":[^,]*/s//"fitness":1e999/' "$MODEL"|predict FILE TEST|1|model file '.*': line 3, column 15: a number out of range at "fit" > "fitness": numbers lie between about -1.8e308 and 1.8e308
huge_count.txt|sed 's/"rows":[0-9]*/"rows":99999999999/' "$MODEL"|rules FILE|1|model file '.*': line [0-9]+, column 12: a whole number out of range at "fit" > "rows": whole numbers lie between -2147483647 and 2147483647
text_nb_rules_eval.txt|sed 's/"nb_rules":[0-9]*/"nb_rules":"x"/' "$MODEL"|eval FILE TEST|1|model file '.*': "params": parameter 'global_params.nb_rules' must be an integer
text_nb_rules_predict.txt|sed 's/"nb_rules":[0-9]*/"nb_rules":"x"/' "$MODEL"|predict FILE TEST|1|model file '.*': "params": parameter 'global_params.nb_rules' must be an integer
text_nb_rules_rules.txt|sed 's/"nb_rules":[0-9]*/"nb_rules":"x"/' "$MODEL"|rules FILE|1|model file '.*': "params": parameter 'global_params.nb_rules' must be an integer
negative_rows.txt|sed 's/"rows":[0-9]*/"rows":-1/' "$MODEL"|predict FILE TEST|1|model file '.*': "fit" > "rows": not a whole number of at least 0
real_seed.txt|sed 's/"seed":[0-9]*/"seed":42.0/' "$MODEL"|rules FILE|1|model file '.*': "fit" > "seed": not a whole number of at least 0
# parameter files: the limits of inst/limits/params.txt, in the R package's words
many_rules.txt|sed 's/"nb_rules":[0-9]*/"nb_rules":500/' "$PARAMS"|learn TEST -n 1 -p FILE|1|parameter file '.*': parameter 'global_params.nb_rules' must be a whole number between 1 and 100, not 500
one_set.txt|sed '0,/"nb_sets":[0-9]*/s//"nb_sets":1/' "$PARAMS"|learn TEST -n 1 -p FILE|1|parameter file '.*': parameter 'input_vars_params.nb_sets' must be a whole number between 2 and 16, not 1
crossover.txt|sed '0,/"cx_prob":[0-9.]*/s//"cx_prob":1.5/' "$PARAMS"|learn TEST -n 1 -p FILE|1|parameter file '.*': parameter 'rules_params.cx_prob' must be a finite number between 0 and 1, not 1.5
real_rules.txt|sed 's/"nb_rules":[0-9]*/"nb_rules":2.5/' "$PARAMS"|learn TEST -n 1 -p FILE|1|parameter file '.*': parameter 'global_params.nb_rules' must be a whole number between 1 and 100, not 2.5
text_rules.txt|sed 's/"nb_rules":[0-9]*/"nb_rules":"4"/' "$PARAMS"|learn TEST -n 1 -p FILE|1|parameter file '.*': parameter 'global_params.nb_rules' must be a whole number between 1 and 100, not "4"
large_elite.txt|sed '0,/"elite_size":[0-9]*/s//"elite_size":250/' "$PARAMS"|learn TEST -n 1 -p FILE|1|parameter file '.*': parameter 'rules_params.elite_size' \(250\) must not exceed 'rules_params.pop_size' \(200\)
empty_params.txt|:|learn TEST -n 1 -p FILE|1|parameter file '.*': the file is empty; write one with 'vantrel params'
# options
negative_seed|:|learn TEST -n 1 -p PARAMS --seed -1|2|--seed: must be a whole number between 0 and 2147483647 \(see 'vantrel learn --help'\)
TABLE
}

# Runs the tool as run does, killed after 10 seconds: for inputs that must be refused at once.
run_bounded() {
  timeout 10 "$VANTREL" "$@" >"$DIR/out" 2>"$DIR/err"
  status=$?
}

# Runs the tool as run does and writes its peak resident memory in KB to $DIR/rss: GNU time's
# figure where it is installed, else the high-water mark sampled from /proc while it runs.
run_measured() {
  if [[ -x /usr/bin/time ]]; then
    /usr/bin/time -f '%M' -o "$DIR/rss" "$VANTREL" "$@" >"$DIR/out" 2>"$DIR/err"
    status=$?
    tail -n 1 "$DIR/rss" >"$DIR/rss.last" && mv "$DIR/rss.last" "$DIR/rss"
    return
  fi
  "$VANTREL" "$@" >"$DIR/out" 2>"$DIR/err" &
  local pid=$! peak=0 hwm
  while kill -0 "$pid" 2>/dev/null; do
    hwm=$(awk '/^VmHWM:/ { print $2 }' "/proc/$pid/status" 2>/dev/null)
    [[ -n $hwm && $hwm -gt $peak ]] && peak=$hwm
    sleep 0.01
  done
  wait "$pid"
  status=$?
  echo "$peak" >"$DIR/rss"
}

# The data reader holds the cells as doubles, never the text: endless inputs are refused at once,
# and a large file costs about its cells.
case_memory_cap() {
  local nul="line 1, column 1: a NUL byte, so this is not a text file \(the data must be delimited text\)$"
  run_bounded predict "$MODEL" /dev/zero
  check_failure 1 "^vantrel predict: data file '/dev/zero': $nul" "predict from /dev/zero"
  run_bounded predict "$MODEL" - </dev/zero
  check_failure 1 "^vantrel predict: data file \(standard input\): $nul" "predict from standard input of zeros"
  yes 1 | tr -d '\n' | timeout 10 "$VANTREL" predict "$MODEL" - >"$DIR/out" 2>"$DIR/err"
  status=$?
  check_failure 1 "data file \(standard input\): line 1, column 1: a field longer than 65536 bytes" \
    "predict from an endless line"
  # Endless rows without an input of the model: refused on the header.
  { echo "width;spots"; yes "1;2"; } | timeout 10 "$VANTREL" predict "$MODEL" - >"$DIR/out" 2>"$DIR/err"
  status=$?
  check_failure 1 "^vantrel predict: data file \(standard input\): no column 'length', an input of the model$" \
    "predict from endless rows without an input"

  # A model or parameter file of zeros, or past the limit of its size: refused at once.
  local too_big="the file holds more than 67108864 bytes$"
  truncate -s 67108865 "$DIR/over_limit.txt"
  run_bounded rules /dev/zero
  check_failure 1 "^vantrel rules: model file '/dev/zero': $too_big" "rules of /dev/zero"
  run_bounded predict "$DIR/over_limit.txt" "$DATA/cli_test.csv"
  check_failure 1 "^vantrel predict: model file '.*over_limit.txt': $too_big" "predict with a model past the limit"
  run_bounded learn "$DATA/cli_train.csv" -n 1 -p /dev/zero
  check_failure 1 "^vantrel learn: parameter file '/dev/zero': $too_big" "learn with parameters from /dev/zero"
  run_bounded learn "$DATA/cli_train.csv" -n 1 -p - </dev/zero
  check_failure 1 "^vantrel learn: parameter file \(standard input\): $too_big" "learn with parameters of zeros"
  run_bounded learn "$DATA/cli_train.csv" -n 1 -p "$DIR/over_limit.txt"
  check_failure 1 "^vantrel learn: parameter file '.*over_limit.txt': $too_big" "learn with parameters past the limit"
  rm -f "$DIR/over_limit.txt"

  # 300,000 rows of 10 columns: 3,000,000 cells, 23,437 KB as doubles.
  awk 'BEGIN {
    srand(3)
    print "length;width;spots;defect;a;b;c;d;e;f"
    for (i = 0; i < 300000; i++) {
      printf "%.5g;%.5g;%.5g;%d", 10 + 20 * rand(), 1 + 5 * rand(), 9 * rand(), rand() < 0.5
      for (j = 0; j < 6; j++) printf ";%.5g", 100 * rand()
      printf "\n"
    }
  }' >"$DIR/large.csv"
  run_measured predict "$MODEL" "$DATA/cli_test.csv"
  check_success "predict a small file"
  local base
  base=$(cat "$DIR/rss")
  run_measured predict "$MODEL" "$DIR/large.csv"
  check_success "predict a large file"
  [[ $(wc -l <"$DIR/out") -eq 300001 ]] || fail "predict a large file: not a header and 300000 rows"
  # The frame, the copy of its input columns that the prediction takes and the predictions: about
  # twice the cells, also under the sanitizers (their shadow memory is an eighth of it).
  local growth=$(($(cat "$DIR/rss") - base)) cells_kb=23437
  ((growth <= 3 * cells_kb)) ||
    fail "predict of 3,000,000 cells took ${growth} KB more than of 12 rows, over 3 times the cells' $cells_kb KB"
}

# A parameter file written on one line, without spaces, keeps every key.
case_one_line_params() {
  small_params 0.5 1.0 | tr -d ' \n' >"$DIR/one_line.txt"
  small_params 0.5 1.0 >"$DIR/layout.txt"
  run learn "$DATA/cli_train.csv" -n 1 -p "$DIR/one_line.txt" -s 3 --out "$DIR/one_line_model.txt"
  check_success "learn with a one-line parameter file"
  run learn "$DATA/cli_train.csv" -n 1 -p "$DIR/layout.txt" -s 3 --out "$DIR/layout_model.txt"
  check_success "learn with the same parameters laid out"
  same_files "$DIR/one_line_model.txt" "$DIR/layout_model.txt" "one-line and laid-out parameter files"
  grep -q '"nb_rules":3,' "$DIR/one_line_model.txt" || fail "the one-line file lost nb_rules"
}

# The rules as the R package prints them for the same files: the golden texts of its tests.
case_rules() {
  local model
  for model in r_model r_two_classes_model r_regression_model tool_model nested_rules_model; do
    run rules "$R_FIXTURES/$model.txt"
    check_success "rules $model"
    same_files "$DIR/out" "$R_FIXTURES/${model}_rules.txt" "rules of $model"
  done
  grep -q '^  "quantiles":{$' "$MODEL" || fail "learn wrote no quantiles"
  run rules "$MODEL"
  check_success "rules of a fresh model"
  grep -q '^ *[0-9][0-9]*  IF ".*" IS .* THEN "defect" SHOULD BE ' "$DIR/out" || fail "rules: no IF-THEN line"
  usage_error "^vantrel rules: MODEL must be a file" rules -
  printf '{ "fit":{} }\n' >"$DIR/no_system.txt"
  error "^vantrel rules: model file '.*': no \"fuzzy_system\" list" rules "$DIR/no_system.txt"
}

# The model as FCL, FLL and SQL; fuzzylite evaluates the FLL and FCL files as the tool predicts.
case_export() {
  local format
  for format in fcl fll sql; do
    run export "$MODEL" --format $format
    check_success "export --format $format"
  done
  grep -q '^FROM "data" AS t$' "$DIR/out" || fail "export --format sql: no FROM \"data\""
  cp "$DIR/out" "$DIR/lower.sql"
  run export "$MODEL" --format SQL
  check_success "export --format SQL"
  same_files "$DIR/out" "$DIR/lower.sql" "export --format in upper case"
  run export "$MODEL" --format sql --dialect standard --table 'my parts' -o "$DIR/model.sql"
  check_success "export --format sql --dialect standard --table"
  [[ -s $DIR/out ]] && fail "export -o also wrote to standard output"
  grep -q '^FROM "my parts" AS t$' "$DIR/model.sql" || fail "export --table: no FROM \"my parts\""
  grep -q 'E0' "$DIR/model.sql" || fail "export --dialect standard: no floating-point literal"

  usage_error "--dialect applies to --format sql only" export "$MODEL" --format fcl --dialect standard
  usage_error "--table applies to --format sql only" export "$MODEL" --format fll --table x
  usage_error "--format: xml not in \{fcl,fll,sql\}" export "$MODEL" --format xml
  usage_error "^vantrel export: --format is required" export "$MODEL"
  usage_error "^vantrel export: MODEL must be a file" export - --format fcl
  error "^vantrel export: cannot open model file" export "$DIR/missing.txt" --format fcl
  touch "$DIR/a_file"
  error "^vantrel export: cannot write export file '.*a_file/model.fcl'" export "$MODEL" --format fcl -o "$DIR/a_file/model.fcl"

  if ! command -v fuzzylite >/dev/null; then
    fail "the fuzzylite command is missing: install Debian's fuzzylite (make deps)"
    return 0
  fi
  run predict "$MODEL" "$DATA/cli_test.csv" --out "$DIR/predictions.csv"
  check_success "predict"
  for format in fcl fll; do
    run export "$MODEL" --format $format --out "$DIR/model.$format"
    check_success "export --format $format --out"
    # fuzzylite's data: the engine's inputs, by name, from the test file
    local inputs
    if [[ $format == fcl ]]; then
      inputs=$(sed -n '/^VAR_INPUT$/,/^END_VAR$/p' "$DIR/model.fcl" | sed -n 's/^  \(.*\) : REAL;$/\1/p' | tr '\n' ' ')
    else
      inputs=$(sed -n 's/^InputVariable: //p' "$DIR/model.fll" | tr '\n' ' ')
    fi
    awk -F';' -v names="$inputs" 'NR == 1 { n = split(names, want, " "); for (i = 1; i <= NF; i++) at[$i] = i }
      { line = ""; for (k = 1; k <= n; k++) line = line (k > 1 ? " " : "") (NR == 1 ? want[k] : $at[want[k]]); print line }' \
      "$DATA/cli_test.csv" >"$DIR/in.fld"
    fuzzylite -i "$DIR/model.$format" -if $format -of fld -o "$DIR/out.fld" -d "$DIR/in.fld" -decimals 15 >"$DIR/fl.log" 2>&1 ||
      fail "fuzzylite on the $format file: $(cat "$DIR/fl.log")"
    paste -d' ' <(awk 'NR > 1 { print $NF }' "$DIR/out.fld") <(tail -n +2 "$DIR/predictions.csv") |
      awk -v what="$format" '{ d = $1 - $2; if (d < 0) d = -d; if (d > 1e-9) { print what ": fuzzylite " $1 ", predict " $2; bad = 1 } }
        END { exit bad }' >"$DIR/diff" || fail "$(cat "$DIR/diff")"
    [[ $(wc -l <"$DIR/out.fld") -eq 13 ]] || fail "fuzzylite on the $format file: not a header and 12 rows"
  done
}

if [[ $(type -t "case_$CASE") != function ]]; then
  echo "no test case '$CASE'" >&2
  exit 2
fi
rm -rf "$DIR"
mkdir -p "$DIR"
"case_$CASE"
if ((failures > 0)); then
  echo "$CASE: $failures failure(s)" >&2
  exit 1
fi
echo "$CASE: passed"

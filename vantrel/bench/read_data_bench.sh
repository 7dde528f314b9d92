#!/usr/bin/env bash
# Reading a large data file: 'vantrel predict' on a generated numeric CSV of ROWS rows and 20
# columns (about 200 bytes a row), beside R's read.csv and data.table's fread on the same file.
# Prints the wall time and the peak resident memory of each process (GNU time).
#   vantrel/bench/read_data_bench.sh VANTREL WORK_DIR [ROWS] [RUNS]
# ROWS defaults to 1000000 (a 200 MB file); each reader runs RUNS times (default 3), read.csv once.
set -euo pipefail

if [[ $# -lt 2 || $# -gt 4 ]]; then
  echo "usage: $0 VANTREL WORK_DIR [ROWS] [RUNS]" >&2
  exit 2
fi
VANTREL=$(realpath "$1") WORK=$2 ROWS=${3:-1000000} RUNS=${4:-3}
DATA=$(cd "$(dirname "$0")/../tests/data" && pwd)
[[ -x /usr/bin/time ]] || { echo "GNU time (/usr/bin/time) is needed" >&2; exit 2; }
mkdir -p "$WORK"
cd "$WORK"

# The model's inputs are length, width and spots; 17 more columns are read and left aside.
awk -v rows="$ROWS" 'BEGIN {
  srand(7)
  printf "length,width,spots"
  for (j = 4; j <= 20; j++) printf ",x%d", j
  printf "\n"
  for (i = 0; i < rows; i++) {
    printf "%.6g,%.6g,%.6g", 10 + 20 * rand(), 1 + 5 * rand(), 9 * rand()
    for (j = 4; j <= 20; j++) printf ",%.8g", 1000 * rand() - 500
    printf "\n"
  }
}' >data.csv
cat >params.txt <<'EOF'
{
  "global_params":{ "nb_rules":3, "nb_max_var_per_rule":2, "max_generations":2 },
  "input_vars_params":{ "nb_bits_pos":6 },
  "output_vars_params":{ "nb_sets":2, "nb_bits_pos":6 },
  "rules_params":{ "pop_size":10 },
  "mfs_params":{ "pop_size":10 },
  "fitness_params":{ "output_vars_defuzz_thresholds":0.5 }
}
EOF
"$VANTREL" learn "$DATA/cli_train.csv" --outputs 1 --params params.txt --seed 1 --out model.txt
cat >read.R <<'EOF'
args <- commandArgs(TRUE)
d <- if (args[1] == "fread") data.table::fread(args[2], showProgress = FALSE) else read.csv(args[2])
stopifnot(nrow(d) == as.integer(args[3]), ncol(d) == 20L)
EOF

echo "$(wc -c <data.csv) bytes, $ROWS rows x 20 columns"
echo "| reader | wall s | peak RSS MB |"
echo "|---|---|---|"
measure() {
  local what=$1
  shift
  /usr/bin/time -f '%e %M' -o time.txt "$@" >/dev/null
  awk -v what="$what" '{ printf "| %s | %.2f | %.0f |\n", what, $1, $2 / 1024 }' time.txt
}
for ((run = 0; run < RUNS; run++)); do
  measure "vantrel predict" "$VANTREL" predict model.txt data.csv --sep , --out predictions.csv
done
[[ $(wc -l <predictions.csv) -eq $((ROWS + 1)) ]] || { echo "predict: not one line a row" >&2; exit 1; }
measure "Rscript, nothing read" Rscript -e 'invisible(NULL)'
measure "Rscript, read.csv" Rscript read.R read.csv data.csv "$ROWS"
for ((run = 0; run < RUNS; run++)); do
  measure "Rscript, data.table::fread" Rscript read.R fread data.csv "$ROWS"
done

#!/usr/bin/env bash
# Installs, from Debian packages only, what this machine lacks to build and test the project.
set -euo pipefail

packages=(
  g++ make cmake ninja-build pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  r-base-core r-cran-rcpp r-cran-testthat r-cran-codetools r-cran-mass
  r-cran-future r-cran-future.apply r-cran-progressr r-cran-jsonlite r-cran-caret r-cran-roxygen2 libcli11-dev
  r-cran-rpart r-cran-partykit r-cran-ranger r-cran-mlbench r-cran-gclus
  fuzzylite r-cran-rsqlite r-cran-dbi
  clang-14 libclang-rt-14-dev valgrind
)
packages+=("$@")

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done

if ((${#missing[@]} == 0)); then
  echo "deps: everything is installed"
  exit 0
fi

echo "deps: installing ${missing[*]}"
sudo=""
if [[ $(id -u) -ne 0 ]]; then sudo="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y --no-install-recommends "${missing[@]}"

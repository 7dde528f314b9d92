#!/usr/bin/env bash
# Builds the source tarball and runs R CMD check on it offline; fails on any ERROR or WARNING.
set -euo pipefail
build=${1:-_build}
mkdir -p "$build/check/repo/src/contrib"
: > "$build/check/repo/src/contrib/PACKAGES"
repo=$(cd "$build/check/repo" && pwd)
cat > "$build/check/Rprofile" <<EOR
options(repos = c(CRAN = "file://$repo"))
EOR
export R_PROFILE_USER="$(cd "$build/check" && pwd)/Rprofile"
./cleanup
(cd "$build/check" && R CMD build --no-build-vignettes "$OLDPWD" >/dev/null)
tarball=$(ls -t "$build"/check/Rvantrel_*.tar.gz | head -n 1)
(cd "$build/check" && _R_CHECK_FORCE_SUGGESTS_=false R CMD check --no-manual "$(basename "$tarball")" >check.out 2>&1) || true
log="$build/check/Rvantrel.Rcheck/00check.log"
grep -E "^\* checking|WARNING|ERROR|NOTE" "$log" | grep -E "WARNING|ERROR|NOTE" -A3 || true
status=$(grep -E "^Status:" "$log" || echo "Status: unknown")
echo "$status"
if grep -qE "ERROR|WARNING" <<<"$status" || [[ "$status" == "Status: unknown" ]]; then exit 1; fi

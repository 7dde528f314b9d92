#!/usr/bin/env bash
# Runs the C++ tests and the R tests under valgrind. Fails on an invalid read or write, a use of
# uninitialised memory or a definite leak in the package's own code; what valgrind reports about
# R itself (its own leaks, reachable blocks, its own uninitialised reads) is not ours and is ignored.
#   tools/check-memory.sh [build dir]
set -uo pipefail

build=${1:-_build}
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)
generator=()
if command -v ninja >/dev/null 2>&1; then generator=(-G Ninja); fi
status=0

# --- C++ tests: a plain -O1 -g build; sanitizers and valgrind do not mix.
cpp_build=$build/memcheck
cmake -S vantrel -B "$cpp_build" "${generator[@]}" -DCMAKE_BUILD_TYPE=None -DCMAKE_CXX_FLAGS="-O1 -g" >/dev/null &&
  cmake --build "$cpp_build" -j "$jobs" --target vantrel_tests || exit 1
cpp_log=$cpp_build/valgrind.log
echo "check-memory: C++ tests under valgrind (log: $cpp_log)"
valgrind --error-exitcode=99 --leak-check=full --errors-for-leak-kinds=definite --track-origins=yes \
  --log-file="$cpp_log" "$cpp_build/vantrel_tests" --gtest_brief=1 >"$cpp_build/tests.out" 2>&1
case $? in
  0) echo "check-memory: C++ tests clean" ;;
  99) echo "check-memory: valgrind errors in the C++ tests:"; grep -E '^==[0-9]+== ' "$cpp_log" | head -80; status=1 ;;
  *) echo "check-memory: C++ tests failed under valgrind:"; tail -30 "$cpp_build/tests.out"; status=1 ;;
esac

# --- R tests: the package as installed, the whole testthat suite in one R process under valgrind.
r_build=$build/mem
make --no-print-directory BUILD="$r_build" r-install >"$build/mem-install.log" 2>&1 ||
  { echo "check-memory: installing the package failed (log: $build/mem-install.log)"; exit 1; }
r_log=$r_build/valgrind-r.log
echo "check-memory: R tests under valgrind (log: $r_log)"
R_LIBS=$(cd "$r_build/rlib" && pwd) R --vanilla --quiet \
  -d "valgrind --leak-check=full --track-origins=yes --log-file=$r_log" \
  -f tools/run-r-tests.R >"$r_build/r-tests.out" 2>&1
r_status=$?
tail -1 "$r_build/r-tests.out"
if [ "$r_status" -ne 0 ]; then
  echo "check-memory: R tests failed under valgrind (output: $r_build/r-tests.out)"
  status=1
fi

# Frames of the package: the shared library, the library's namespace, the routines, our sources.
sources=$(cd vantrel/src && ls */*.cpp */*.h | xargs -n1 basename; cd ../../src && ls *.cpp *.h 2>/dev/null)
OURS="Rvantrel\\.so|vantrel::|_Rvantrel_|\\(($(echo $sources | sed 's/\./\\./g; s/ /|/g')):[0-9]+\\)"
export OURS
if ! awk '
  function flush() {
    if (head ~ /Invalid (read|write|free)|Mismatched free|uninitialised|definitely lost/ && record ~ ENVIRON["OURS"]) {
      printf "%s\n", record
      found++
    }
    record = ""; head = ""
  }
  { sub(/^==[0-9]+== ?/, "") }
  /^ *$/ { flush(); next }
  { record = record $0 "\n"; if (head == "") head = $0 }
  END { flush(); exit found > 0 }
' "$r_log"; then
  echo "check-memory: valgrind errors in the package code during the R tests (above)"
  status=1
else
  echo "check-memory: R tests clean for the package code"
fi
exit $status

#!/usr/bin/env bash
# The README's test command: builds every target it can (a compile error in one folder does not stop
# the others), runs the tests that were built, then names the folders that did not build.
# Usage: scripts/test.sh <preset> <jobs>
set -uo pipefail
preset=$1
jobs=$2
log=build/$preset/build.log

# The folders whose compile or link failed, from the build log.
failed_folders() {
  # "FAILED: tests/mira/CMakeFiles/test_mira.dir/X.cpp.o" names tests/mira, "FAILED: CMakeFiles/
  # mcast_mira.dir/mira/X.cpp.o" names mira, "FAILED: tests/mira/test_mira" (a link) tests/mira.
  sed -n 's/^FAILED: \(\[code=[0-9]*\] \)\{0,1\}//p' "$log" | awk '{
      out = $1
      if (match(out, /CMakeFiles\/[^\/]*\.dir\//)) {
        pre = substr(out, 1, RSTART - 1); rest = substr(out, RSTART + RLENGTH)
        n = split(rest, p, "/"); dir = ""
        for (i = 1; i < n; i++) dir = dir (dir == "" ? "" : "/") p[i]
        sub(/\/$/, "", pre)
        out = pre (pre != "" && dir != "" ? "/" : "") dir
      } else {
        sub(/\/[^\/]*$/, "", out)
      }
      print out
    }' | sort -u
}

mkdir -p "build/$preset"

cmake --build --preset "$preset" -j "$jobs" -- -k 0 2>&1 | tee "$log"
built=${PIPESTATUS[0]}
# A program that a failed folder blocks would otherwise run as its previous build: remove it, so
# CTest reports its tests as not run. build/<preset>/test-programs.txt (written by CMake) lists each
# program with the object libraries it links.
failed=$(failed_folders)
blocked=
for folder in $failed; do
  case $folder in
    platform/*|state|state/*) pattern='.' ;;        # under everything
    tests/*) pattern="^$folder/" ;;
    *) pattern=" mcast_${folder//\//_}( |$)" ;;
  esac
  blocked="$blocked $(grep -E "$pattern" "build/$preset/test-programs.txt" | cut -d' ' -f1)"
done
blocked=$(printf '%s\n' $blocked | sort -u)
for program in $blocked; do rm -f "build/$preset/$program"; done
ctest --preset "$preset" -j "$jobs"
tested=$?

if [ "$built" -ne 0 ]; then
  echo
  echo "These folders did not compile (see $log):"
  printf '  %s\n' $failed
  [ -n "$blocked" ] && { echo "so these programs were not built and their tests did not run:"; printf '  %s\n' $blocked; }
  exit 1
fi
exit "$tested"

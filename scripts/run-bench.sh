#!/usr/bin/env bash
# Runs every benchmark program of a build folder; each prints its own ratio.
set -euo pipefail
build=$1
found=0
for program in "$build"/bench/*_bench; do
  [ -x "$program" ] || continue
  found=1
  echo "== $(basename "$program")"
  "$program"
done
[ $found -eq 1 ] || echo "no benchmarks"

#!/usr/bin/env bash
# Runs every fuzz target of a build folder for a number of seconds, all at once, each on a copy
# of its committed seed corpus; fails when any target finds a crash.
set -euo pipefail
build=$1 seconds=$2
top=$(cd "$(dirname "$0")/.." && pwd)
work="$build/fuzz-work"
rm -rf "$work" && mkdir -p "$work"
pids=() names=()
for target in "$build"/fuzz/*_fuzz; do
  [ -x "$target" ] || continue
  name=$(basename "$target")
  program="$(cd "$(dirname "$target")" && pwd)/$name"
  mkdir -p "$work/$name/corpus"
  if [ -d "$top/fuzz/corpus/$name" ]; then cp -r "$top/fuzz/corpus/$name/." "$work/$name/corpus/"; fi
  ( cd "$work/$name" && "$program" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -print_final_stats=1 corpus >log 2>&1 ) &
  pids+=($!) names+=("$name")
done
[ ${#pids[@]} -eq 0 ] && { echo "no fuzz targets"; exit 0; }
status=0
for i in "${!pids[@]}"; do
  if wait "${pids[$i]}"; then
    echo "fuzz ${names[$i]}: no finding in ${seconds}s"
  else
    # The finding first (the log's tail is mostly statistics), then the end of the log.
    echo "fuzz ${names[$i]}: FAILED"
    grep -m 1 -A 40 -E '^==[0-9]+==|^ALARM|out-of-memory|deadly signal' "$work/${names[$i]}/log" || true
    echo "..."; tail -n 20 "$work/${names[$i]}/log"; status=1
  fi
done
exit $status

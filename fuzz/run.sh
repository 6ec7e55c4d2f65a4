#!/usr/bin/env bash
# Builds the fuzz preset and runs every fuzz target for N seconds (default
# 60) over its seed corpus in fuzz/corpus/, all at once. New inputs go to
# build-fuzz/corpus/, crashes to build-fuzz/artifacts/<target>/.
#   fuzz/run.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
seconds=${1:-60}
targets=(picture keys term_input line_editor telnet caller_keys drop_file)

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz --target "${targets[@]/#/fuzz_}"

# The picture target needs room for a file past 65,535 bytes.
declare -A max_len=([picture]=65544 [keys]=4096 [term_input]=4096 [line_editor]=4096 [telnet]=4096
  [caller_keys]=4096 [drop_file]=4096)

symbolizer=$(command -v llvm-symbolizer-16 || ls /usr/lib/llvm-16/bin/llvm-symbolizer 2>/dev/null || true)
[ -n "$symbolizer" ] && export ASAN_SYMBOLIZER_PATH=$symbolizer

pids=()
for t in "${targets[@]}"; do
  mkdir -p "build-fuzz/corpus/$t" "build-fuzz/artifacts/$t"
  # Absolute paths: the picture target works in a directory of its own.
  build-fuzz/fuzz/fuzz_$t "$root/build-fuzz/corpus/$t" "$root/fuzz/corpus/$t" \
    -max_total_time="$seconds" -max_len="${max_len[$t]}" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$root/build-fuzz/artifacts/$t/" \
    >"build-fuzz/fuzz_$t.log" 2>&1 &
  pids+=($!)
done

failed=0
for i in "${!targets[@]}"; do
  t=${targets[$i]}
  if wait "${pids[$i]}"; then
    echo "fuzz_$t: clean, $(grep -o 'stat::number_of_executed_units: [0-9]*' "build-fuzz/fuzz_$t.log" | grep -o '[0-9]*$') runs"
  else
    echo "fuzz_$t: FAILED, see build-fuzz/fuzz_$t.log and build-fuzz/artifacts/$t/" >&2
    tail -40 "build-fuzz/fuzz_$t.log" >&2
    failed=1
  fi
done
exit $failed

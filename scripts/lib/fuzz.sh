# The fuzz targets: the sanitizer build that holds them, and a run of each of them.
# Needs scripts/lib/common.sh.

VELLMO_FUZZ_TARGETS=(encoded_words header_date inifile lines conversation readable_message)

# Configures DIR with clang, AddressSanitizer, UndefinedBehaviorSanitizer and the fuzz
# targets (the tests are in it too, but no benchmarks): vellmo_configure_sanitized DIR
vellmo_configure_sanitized() {
  CC=clang CXX=clang++ vellmo_configure "$1" -DVELLMO_SANITIZE=ON -DVELLMO_FUZZ=ON -DVELLMO_BENCH=OFF
}

# Runs every fuzz target of DIR for SECONDS, AT_ONCE of them at a time (as many as the machine
# has cores unless told):
#   vellmo_fuzz_run DIR SECONDS [AT_ONCE]
# What the runs learn stays in DIR/corpus/ for the next run; a crashing input is kept in
# DIR/findings/<target>/ and the function fails.
vellmo_fuzz_run() {
  local dir=$1 seconds=$2 at_once=${3:-$(nproc)}
  fuzz/make-seeds "$dir/seeds"
  mkdir -p "$dir/logs"
  echo "== fuzzing ${VELLMO_FUZZ_TARGETS[*]} for ${seconds} s each"
  local failed=() running=() target entry
  for target in "${VELLMO_FUZZ_TARGETS[@]}"; do
    vellmo_fuzz_one "$dir" "$target" "$seconds" &
    running+=("$!:$target")
    if [ ${#running[@]} -ge "$at_once" ]; then
      entry=${running[0]}
      running=("${running[@]:1}")
      wait "${entry%%:*}" || failed+=("${entry#*:}")
    fi
  done
  for entry in "${running[@]}"; do
    wait "${entry%%:*}" || failed+=("${entry#*:}")
  done
  local runs
  for target in "${VELLMO_FUZZ_TARGETS[@]}"; do
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$dir/logs/$target.log" | grep -o '[0-9]*$' || echo "?")
    echo "   $target: $runs runs, corpus $(ls "$dir/corpus/$target" | wc -l)"
  done
  if [ ${#failed[@]} -gt 0 ]; then
    for target in "${failed[@]}"; do
      echo "!! fuzz_$target found a fault (input in $dir/findings/$target/):" >&2
      tail -n 40 "$dir/logs/$target.log" >&2
    done
    return 1
  fi
}

vellmo_fuzz_one() {
  local dir=$1 target=$2 seconds=$3 maxlen=4096
  case $target in lines | conversation) maxlen=20000 ;; readable_message) maxlen=200000 ;; esac
  mkdir -p "$dir/corpus/$target" "$dir/findings/$target"
  "$dir/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=60 -rss_limit_mb=2048 \
    -max_len="$maxlen" -len_control=10 -report_slow_units=60 -print_final_stats=1 \
    -artifact_prefix="$dir/findings/$target/" \
    "$dir/corpus/$target" "$dir/seeds/$target" >"$dir/logs/$target.log" 2>&1
}

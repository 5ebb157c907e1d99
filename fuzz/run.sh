#!/usr/bin/env bash
# Runs every fuzz harness for a while, side by side, each in a folder of its own on a copy of
# its corpus and on fresh seeds from make_seeds.py:  ./fuzz/run.sh <build dir> [seconds]
# Inputs that fail are left in each harness's folder as crash-*, oom-*, timeout-* or leak-*;
# commit them to tests/data/fuzz/<harness>/ with the fix. Their paths are printed at the end, and
# the run exits with 1 when a harness left one or exited with an error without leaving one;
# slow-unit-* inputs are printed too but fail nothing. Each grown corpus is minimised into
# <folder>/merged; FUZZ_UPDATE_CORPUS=1 puts the minimised corpora in place of the committed ones
# (not those of a harness that failed). FUZZ_HARNESSES="rewrite config" runs only those (an
# unknown name ends the run at once with status 2 and the known names); FUZZ_JOBS sets how many
# run at once. The work folder is made in $TMPDIR (default /tmp).
set -euo pipefail
bin=$(cd "$1" && pwd)
seconds=${2:-60}
here=$(cd "$(dirname "$0")" && pwd)

# Huge allocations come back null, as they may on a real machine, instead of aborting. A
# small quarantine keeps freed blocks from counting as resident.
export ASAN_OPTIONS=allocator_may_return_null=1:quarantine_size_mb=16:detect_leaks=1
export LSAN_OPTIONS=suppressions=$here/lsan.supp
# Resident memory is limited, so that a buffer growing with what a file claims is caught
# however it grows. A single allocation may reach 4 GiB: the reader's frame buffer has the
# declared width, as zero pages that cost nothing until written (under the sanitizer its
# shadow, an eighth of it, is written for a moment).
limits=(-rss_limit_mb=1024 -malloc_limit_mb=4097 -timeout=10)

# harness, its seeds, the longest input
harnesses=("sequence sequence 70000" "rewrite sequence 16384" "show_xml xml 8192"
           "config config 4096")
if [ -n "${FUZZ_HARNESSES:-}" ]; then
  known=()
  for h in "${harnesses[@]}"; do known+=("${h%% *}"); done
  # A mistyped name would run nothing and pass: it is refused before anything runs.
  for name in $FUZZ_HARNESSES; do
    if [[ " ${known[*]} " != *" $name "* ]]; then
      echo "unknown harness in FUZZ_HARNESSES: $name (known: ${known[*]})" >&2
      exit 2
    fi
  done
  chosen=()
  for h in "${harnesses[@]}"; do
    [[ " $FUZZ_HARNESSES " == *" ${h%% *} "* ]] && chosen+=("$h")
  done
  harnesses=("${chosen[@]}")
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/norvex-fuzz-XXXXXX")
python3 "$here/make_seeds.py" "$work/seeds"
jobs=${FUZZ_JOBS:-$(( $(nproc 2>/dev/null || echo 2) / 2 ))}
(( jobs < 1 )) && jobs=1
(( jobs > 4 )) && jobs=4

fuzz_one() {
  local name=$1 seeds=$2 max_len=$3
  local dir="$work/$name"
  mkdir -p "$dir/corpus" "$dir/merged"
  [ -d "$here/corpus/$name" ] && cp -r "$here/corpus/$name/." "$dir/corpus/"
  cd "$dir"
  local status=0
  "$bin/${name}_fuzz" "${limits[@]}" -max_len="$max_len" -max_total_time="$seconds" \
    -print_final_stats=1 corpus "$work/seeds/$seeds" >fuzz.log 2>&1 || status=$?
  echo "$status" >fuzz.status
  status=0
  "$bin/${name}_fuzz" "${limits[@]}" -max_len="$max_len" -merge=1 merged corpus \
    "$work/seeds/$seeds" >merge.log 2>&1 || status=$?
  echo "$status" >merge.status
  echo "$name: $(grep -E '^#[0-9]+' fuzz.log | tail -1)"
  echo "$name: $(ls merged | wc -l) inputs after merging; failures:" \
    "$(ls crash-* oom-* timeout-* leak-* 2>/dev/null | wc -l)"
}

# Prints what the harness left and gives non-zero when it failed.
report_one() {
  local name=$1 dir="$work/$1" failed=0 file run
  for file in "$dir"/crash-* "$dir"/oom-* "$dir"/timeout-* "$dir"/leak-*; do
    [ -e "$file" ] || continue
    echo "$name: failing input $file"
    failed=1
  done
  for file in "$dir"/slow-unit-*; do
    [ -e "$file" ] && echo "$name: slow input $file"
  done
  if (( ! failed )); then
    for run in fuzz merge; do
      local status
      status=$(cat "$dir/$run.status" 2>/dev/null || echo "none")
      if [ "$status" != 0 ]; then
        echo "$name: exited with status $status without leaving an input; see $dir/$run.log"
        failed=1
      fi
    done
  fi
  return "$failed"
}

running=0
for h in "${harnesses[@]}"; do
  # shellcheck disable=SC2086
  fuzz_one $h &
  running=$((running + 1))
  if (( running >= jobs )); then
    wait -n
    running=$((running - 1))
  fi
done
wait

failed=()
for h in "${harnesses[@]}"; do
  name=${h%% *}
  if ! report_one "$name"; then
    failed+=("$name")
  elif [ "${FUZZ_UPDATE_CORPUS:-0}" = 1 ]; then
    rm -rf "${here:?}/corpus/$name"
    cp -r "$work/$name/merged" "$here/corpus/$name"
  fi
done
echo "fuzzing done in $work"
if [ ${#failed[@]} -gt 0 ]; then
  echo "failed: ${failed[*]}"
  exit 1
fi

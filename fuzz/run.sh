#!/usr/bin/env bash
# Runs each fuzz harness for a while on a copy of its corpus: ./fuzz/run.sh <build dir> [seconds]
# Inputs that crash are left in the working folder as crash-* (oom-* for memory beyond the
# limit); commit them to tests/data/fuzz/.
set -euo pipefail
bin=$1
seconds=${2:-60}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d /tmp/norvex-fuzz-XXXXXX)
cp -r "$here/corpus" "$work/corpus"
cd "$work"
# Huge allocations come back null, as they may on a real machine, instead of aborting. A
# small quarantine keeps freed blocks from counting as resident.
export ASAN_OPTIONS=allocator_may_return_null=1:quarantine_size_mb=16:detect_leaks=1
# Resident memory is limited, so that a buffer growing with what a file claims is caught
# however it grows. A single allocation may reach 4 GiB: the reader's frame buffer has the
# declared width, as zero pages that cost nothing until written (under the sanitizer its
# shadow, an eighth of it, is written for a moment).
"$OLDPWD/$bin/sequence_fuzz" -max_total_time="$seconds" -max_len=70000 -timeout=10 \
  -rss_limit_mb=1024 -malloc_limit_mb=4097 corpus
echo "fuzzing done in $work"

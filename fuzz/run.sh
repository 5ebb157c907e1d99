#!/usr/bin/env bash
# Runs each fuzz harness for a while on a copy of its corpus: ./fuzz/run.sh <build dir> [seconds]
# Inputs that crash are left in the working folder as crash-*; commit them to tests/data/fuzz/.
set -euo pipefail
bin=$1
seconds=${2:-60}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d /tmp/norvex-fuzz-XXXXXX)
cp -r "$here/corpus" "$work/corpus"
cd "$work"
# Large allocations come back null, as they may on a real machine, instead of aborting.
export ASAN_OPTIONS=allocator_may_return_null=1:max_allocation_size_mb=64:detect_leaks=1
"$OLDPWD/$bin/sequence_fuzz" -max_total_time="$seconds" -max_len=70000 -timeout=10 corpus
echo "fuzzing done in $work"

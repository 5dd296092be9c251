#!/bin/sh
# Whole-process benchmark of the text report: wall time of
# `corvella --report > /dev/null` against `lscpu` and `lspci -vv` run one
# after the other, the report's peak memory (maximum resident set), the
# shared libraries it maps, and the files it opens (with strace: how many,
# and how many of them more than once).
# Usage: bench/report.sh [BUILD_DIR] [RUNS]   (default build/, 50 runs)
# Not part of the test suite; prints figures and judges nothing.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build}
runs=${2:-50}
bin=$build/corvella
[ -x "$bin" ] || { echo "no $bin: build first" >&2; exit 2; }

if command -v hyperfine >/dev/null 2>&1; then
    hyperfine -N --warmup 5 --runs "$runs" \
        -n 'corvella --report' "$bin --report" \
        -n 'lscpu' 'lscpu' \
        -n 'lspci -vv' 'lspci -vv'
    hyperfine --warmup 5 --runs "$runs" \
        -n 'lscpu + lspci -vv' 'lscpu >/dev/null; lspci -vv >/dev/null'
else
    for cmd in "$bin --report" "lscpu" "lspci -vv"; do
        start=$(date +%s%N)
        i=0
        while [ "$i" -lt "$runs" ]; do $cmd >/dev/null 2>&1; i=$((i + 1)); done
        end=$(date +%s%N)
        echo "$cmd: $(( (end - start) / runs / 1000 )) us per run (mean of $runs)"
    done
fi

# peak memory: the largest maximum resident set over a few runs
peak=0
i=0
while [ "$i" -lt 5 ]; do
    kb=$(/usr/bin/time -f '%M' "$bin" --report 2>&1 >/dev/null | tail -n 1)
    [ "$kb" -gt "$peak" ] && peak=$kb
    i=$((i + 1))
done
echo "corvella --report peak memory: $peak KiB ($(( peak / 1024 )) MiB)"

# the shared libraries the dynamic loader maps for a report
libs=$(LD_DEBUG=files "$bin" --report 2>&1 >/dev/null | grep -c 'generating link map' || true)
echo "corvella --report maps $libs shared libraries"

# the files a report opens, and those it opens more than once
if command -v strace >/dev/null 2>&1; then
    strace -f -qq -e trace=open,openat -e status=successful -o "${TMPDIR:-/tmp}/report-opens.$$" \
        "$bin" --report >/dev/null 2>&1 || true
    sed -n 's/^[0-9 ]*open[at]*([^"]*"\([^"]*\)".*/\1/p' "${TMPDIR:-/tmp}/report-opens.$$" | sort | uniq -c |
        awk '{ n++; if ($1 > 1) { twice++; extra += $1 - 1 } }
             END { printf "corvella --report opens %d files, %d of them more than once (%d opens more)\n", n, twice, extra }'
    rm -f "${TMPDIR:-/tmp}/report-opens.$$"
fi

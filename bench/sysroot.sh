#!/bin/sh
# The text report against lscpu on generated machines of 16, 256, 1024 and
# 4096 logical processors (build/bench/cpu_tree: topology, caches with
# their sharing masks, cpufreq, cpuidle, NUMA nodes, /proc/cpuinfo and
# /proc/stat), both programs timed in one run on the same files.
#
# Run as root (or where `unshare -m` works), each machine's files are
# mounted over /sys/devices/system/cpu, /sys/devices/system/node,
# /proc/cpuinfo and /proc/stat in a mount namespace of the benchmark's own,
# and three programs read them there: `corvella --report`, `lscpu` and
# `lscpu --sysroot TREE`. Elsewhere `fixture_report TREE` stands in for the
# report; it reads through the tests' fixture root, which resolves every
# path part by part, and is slower for that alone.
#
# The programs take turns, one run each per round, so that a change of the
# machine's load meets them alike. Prints per machine the mean wall time
# and processor time (user + system) of each, the report's as a ratio of
# lscpu's, then the growth of the report's time from one size to the next.
# Then the window's tick on each machine (build/bench/bench_tick: a load
# sample and every page's live refresh, and the processor pages' part of
# it), in processor time per tick: with the machine mounted over the real
# paths, else through the fixture root (slower for that alone), and on this
# machine.
# Usage: bench/sysroot.sh [BUILD_DIR] [ROUNDS] [SIZES]   (build/, 10, "16 256 1024 4096")
# Not part of the test suite; prints figures and judges nothing.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build}
rounds=${2:-10}
sizes=${3:-16 256 1024 4096}
for f in "$build/corvella" "$build/bench/cpu_tree" "$build/bench/bench_tick" "$build/tests/fixture_report"; do
    [ -x "$f" ] || { echo "no $f: build first" >&2; exit 2; }
done
command -v hyperfine >/dev/null 2>&1 || { echo "needs hyperfine" >&2; exit 2; }
command -v lscpu >/dev/null 2>&1 || { echo "needs lscpu" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM

mounted=no
if [ "$(id -u)" = 0 ] && unshare -m true 2>/dev/null; then mounted=yes; fi

# ROUNDS runs of each command, taking turns; all rows in one CSV file.
cat >"$work/rounds.sh" <<'EOF'
#!/bin/sh
set -eu
csv=$1; rounds=$2; shift 2
: >"$csv"
i=0
while [ "$i" -lt "$rounds" ]; do
    hyperfine -N --style none --runs 1 --export-csv "$csv.one" "$@" >/dev/null 2>&1
    tail -n +2 "$csv.one" >>"$csv"
    i=$((i + 1))
done
EOF
# Inside the namespace: the tree mounted over the real paths, then the rounds.
cat >"$work/inside.sh" <<'EOF'
#!/bin/sh
set -eu
tree=$1; shift
mount --bind "$tree/sys/devices/system/cpu" /sys/devices/system/cpu
mount --bind "$tree/sys/devices/system/node" /sys/devices/system/node
mount --bind "$tree/proc/cpuinfo" /proc/cpuinfo
mount --bind "$tree/proc/stat" /proc/stat
exec "$@"
EOF
chmod +x "$work/rounds.sh" "$work/inside.sh"

# mean wall time and mean user + system time of command NAME, in seconds
wall() { awk -F, -v n="$2" '$1 == n { s += $2; k++ } END { print s / k }' "$1"; }
cpu() { awk -F, -v n="$2" '$1 == n { s += $5 + $6; k++ } END { print s / k }' "$1"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
ms() { awk -v a="$1" 'BEGIN { printf "%.1f", a * 1000 }'; }

echo "machines mounted over the real paths: $mounted; $rounds rounds; times in ms, wall / processor"
if [ "$mounted" = yes ]; then
    printf '%6s %15s %15s %15s %14s %14s\n' CPUs report lscpu "lscpu --sysroot" "report/lscpu" "report/sysroot"
else
    printf '%6s %15s %15s %14s\n' CPUs fixture_report "lscpu --sysroot" "report/sysroot"
fi
prev=""
growth=""
ticks=""
# processor time per tick, in ms, of the benchmark NAME in the CSV of bench_tick
tick_ms() { awk -F, -v n="\"$2\"" '$1 == n { printf "%.3f", $4 / 1000 }' "$1"; }
for n in $sizes; do
    tree="$work/tree$n"
    "$build/bench/cpu_tree" "$tree" "$n"
    csv="$work/$n.csv"
    if [ "$mounted" = yes ]; then
        unshare -m "$work/inside.sh" "$tree" "$work/rounds.sh" "$csv" "$rounds" \
            -n report "$build/corvella --report" -n lscpu "lscpu" -n sysroot "lscpu --sysroot $tree"
        r=$(wall "$csv" report); l=$(wall "$csv" lscpu); s=$(wall "$csv" sysroot)
        rc=$(cpu "$csv" report); lc=$(cpu "$csv" lscpu); sc=$(cpu "$csv" sysroot)
        printf '%6s %15s %15s %15s %14s %14s\n' "$n" "$(ms "$r") / $(ms "$rc")" "$(ms "$l") / $(ms "$lc")" \
            "$(ms "$s") / $(ms "$sc")" "$(ratio "$r" "$l") / $(ratio "$rc" "$lc")" "$(ratio "$r" "$s") / $(ratio "$rc" "$sc")"
        unshare -m "$work/inside.sh" "$tree" "$build/bench/bench_tick" --benchmark_filter=ThisMachine \
            --benchmark_min_time=0.5 --benchmark_format=csv >"$work/tick$n.csv" 2>/dev/null
        ticks="$ticks$(printf '%6s %12s %16s' "$n" "$(tick_ms "$work/tick$n.csv" BM_TickThisMachine)" \
            "$(tick_ms "$work/tick$n.csv" BM_ProcessorTickThisMachine)")
"
    else
        "$work/rounds.sh" "$csv" "$rounds" -n report "$build/tests/fixture_report $tree" -n sysroot "lscpu --sysroot $tree"
        r=$(wall "$csv" report); s=$(wall "$csv" sysroot)
        rc=$(cpu "$csv" report); sc=$(cpu "$csv" sysroot)
        printf '%6s %15s %15s %14s\n' "$n" "$(ms "$r") / $(ms "$rc")" "$(ms "$s") / $(ms "$sc")" \
            "$(ratio "$r" "$s") / $(ratio "$rc" "$sc")"
        "$build/bench/bench_tick" "--benchmark_filter=Tick/$n\$" --benchmark_min_time=0.5 \
            --benchmark_format=csv >"$work/tick$n.csv" 2>/dev/null
        ticks="$ticks$(printf '%6s %12s %16s' "$n" "$(tick_ms "$work/tick$n.csv" "BM_Tick/$n")" \
            "$(tick_ms "$work/tick$n.csv" "BM_ProcessorTick/$n")")
"
    fi
    if [ -n "$prev" ]; then growth="$growth  ${prev%%:*}->$n: $(ratio "$r" "${prev#*:}")x"; fi
    prev="$n:$r"
    rm -rf "$tree"
done
echo "growth of the report's wall time:$growth"
if [ "$mounted" = yes ]; then how="mounted over the real paths"; else how="through the fixture root"; fi
echo "one tick, processor time in ms (the machines $how):"
printf '%6s %12s %16s\n' CPUs "all pages" "processor pages"
printf '%s' "$ticks"
"$build/bench/bench_tick" --benchmark_filter=ThisMachine --benchmark_min_time=0.5 \
    --benchmark_format=csv >"$work/tick_here.csv" 2>/dev/null
printf '%6s %12s %16s\n' here "$(tick_ms "$work/tick_here.csv" BM_TickThisMachine)" \
    "$(tick_ms "$work/tick_here.csv" BM_ProcessorTickThisMachine)"

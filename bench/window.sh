#!/bin/sh
# Whole-process benchmark of the window on a virtual X server of its own:
#   - time from start to the window being mapped, and to its first painted
#     frame (the window's pixels read back until they show more than a flat
#     background);
#   - steady processor use over SECONDS with the banner animating and the
#     tick running (user + system time of the process, in % of one core),
#     and what the X server spent drawing for it meanwhile;
#   - peak memory (maximum resident set) at the end.
# Usage: bench/window.sh [BUILD_DIR] [SECONDS] [RUNS]   (build/, 30 s, 5 start-ups)
# Not part of the test suite; prints figures and judges nothing.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build}
seconds=${2:-30}
runs=${3:-5}
bin=$build/corvella
[ -x "$bin" ] || { echo "no $bin: build first" >&2; exit 2; }
for tool in Xvfb xwininfo xwd; do
    command -v "$tool" >/dev/null 2>&1 || { echo "needs $tool (scripts/install-deps)" >&2; exit 2; }
done

work=$(mktemp -d)
xvfb_pid=""
app_pid=""
cleanup() {
    [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT INT TERM
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 1 100); do
    [ -s "$work/display" ] && break
    sleep 0.1
done
[ -s "$work/display" ] || { cat "$work/xvfb.log" >&2; echo "Xvfb did not start" >&2; exit 1; }
DISPLAY=":$(head -n 1 "$work/display")"
export DISPLAY
unset WAYLAND_DISPLAY
# Settings of its own, so a stored geometry or theme does not count.
XDG_CONFIG_HOME=$work/config
export XDG_CONFIG_HOME
GSETTINGS_BACKEND=memory
export GSETTINGS_BACKEND

# The system's Python, without site packages: it starts in a few ms, so the
# pixels are read back often enough to time the first frame.
py=/usr/bin/python3
[ -x "$py" ] || py=python3

now_ms() { echo $(( $(date +%s%N) / 1000000 )); }

# Exit status 0 once the window's pixels show a painted frame.
cat >"$work/painted.py" <<'EOF'
import struct, sys
data = open(sys.argv[1], "rb").read()
if len(data) < 100:
    sys.exit(1)
header_size, = struct.unpack(">I", data[0:4])
width, height = struct.unpack(">II", data[16:24])
bpp, = struct.unpack(">I", data[44:48])
line, = struct.unpack(">I", data[48:52])
ncolors, = struct.unpack(">I", data[76:80])
pixels = data[header_size + 12 * ncolors:]
step = max(1, bpp // 8)
seen = set()
for y in range(0, height, max(1, height // 40)):
    row = pixels[y * line:(y + 1) * line]
    for x in range(0, width * step, step * max(1, width // 40)):
        seen.add(row[x:x + step])
sys.exit(0 if len(seen) > 8 else 1)
EOF

window_id() {
    xwininfo -name Corvella 2>/dev/null | sed -n 's/^xwininfo: Window id: \(0x[0-9a-f]*\).*/\1/p'
}

echo "start-up ($runs runs):"
i=0
while [ "$i" -lt "$runs" ]; do
    rm -rf "$XDG_CONFIG_HOME"
    t0=$(now_ms)
    "$bin" >/dev/null 2>&1 &
    app_pid=$!
    mapped=""
    painted=""
    while [ -z "$painted" ]; do
        if [ "$(( $(now_ms) - t0 ))" -gt 20000 ]; then echo "  no frame after 20 s" >&2; exit 1; fi
        id=$(window_id)
        if [ -n "$id" ] && xwininfo -id "$id" 2>/dev/null | grep -q 'IsViewable'; then
            [ -z "$mapped" ] && mapped=$(( $(now_ms) - t0 ))
            if xwd -silent -id "$id" -out "$work/shot.xwd" 2>/dev/null && "$py" -S "$work/painted.py" "$work/shot.xwd"; then
                painted=$(( $(now_ms) - t0 ))
            fi
        fi
    done
    echo "  run $((i + 1)): mapped after $mapped ms, first painted frame by $painted ms"
    if [ "$((i + 1))" -lt "$runs" ]; then
        kill "$app_pid"
        wait "$app_pid" 2>/dev/null || true
        app_pid=""
    fi
    i=$((i + 1))
done

# Steady state: the last window keeps running.
sleep 3
tck=$(getconf CLK_TCK)
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
share() {
    awk -v c="$1" -v t="$2" -v h="$tck" \
        'BEGIN { printf "%.2f %% of one core (%d ticks of 1/%d s)", 100 * c / h / (t / 1000), c, h }'
}
c0=$(cpu_ticks "$app_pid")
x0=$(cpu_ticks "$xvfb_pid")
t0=$(now_ms)
sleep "$seconds"
c1=$(cpu_ticks "$app_pid")
x1=$(cpu_ticks "$xvfb_pid")
t1=$(now_ms)
echo "steady processor use over $(( (t1 - t0) / 1000 )) s: $(share $((c1 - c0)) $((t1 - t0)))"
echo "  the X server meanwhile: $(share $((x1 - x0)) $((t1 - t0)))"
hwm=$(awk '/^VmHWM/ { print $2 }' "/proc/$app_pid/status")
rss=$(awk '/^VmRSS/ { print $2 }' "/proc/$app_pid/status")
echo "memory: peak $hwm KiB ($(( hwm / 1024 )) MiB), now $rss KiB"

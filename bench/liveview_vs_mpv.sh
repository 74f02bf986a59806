#!/usr/bin/env bash
# CPU of the live view showing a simulated RTSP camera (720 x 480 H.264, 30
# pictures/s) in a 1920 x 1080 view, its aspect kept and smoothly scaled,
# against mpv --vo=x11 showing the same stream at the same size. Each player
# gets a virtual X server of its own, whose CPU counts with the player's. The
# two are measured one after the other, alternately, in the same run; the
# ratio is the live view's CPU over mpv's, summed over the rounds.
#   bench/liveview_vs_mpv.sh [BUILD_DIR] [SECONDS] [ROUNDS]
# Needs tavolin-liveview, tavolin-camsim and the RTSP and decoder plug-ins
# built in BUILD_DIR (default build/default), and Xvfb and mpv (Debian 12:
# apt-get install xvfb mpv). Only 127.0.0.1 is used.
set -euo pipefail

build=${1:-build/default}
seconds=${2:-15}
rounds=${3:-2}
warmup=4
user=viewer
password=s3cret
export TAVOLIN_LOOPBACK_ONLY=1
unset WAYLAND_DISPLAY

source "$(dirname "$0")/bench_session.sh"
bench_needs_programs tavolin-liveview tavolin-camsim
bench_needs_commands Xvfb mpv

stop() {
  kill "$@" 2>/dev/null || true
  for pid in "$@"; do wait "$pid" 2>/dev/null || true; done
}

# Runs a player in an X server of its own for warmup + seconds; leaves the
# processor seconds per second of video of the two over the last `seconds`
# in $rate. A player that ends by itself (wait) is waited for, so that it
# reports; the other (kill) is stopped.
measure() {
  local ending=$1 log=$2 start end player
  shift 2
  start_x
  "$@" >"$log" 2>&1 &
  player=$!
  pids+=("$player")
  sleep "$warmup"
  start=$(cpu_seconds "$player" "$xserver")
  sleep "$seconds"
  end=$(cpu_seconds "$player" "$xserver")
  rate=$(echo "$start $end $seconds" | awk '{ printf "%.4f", ($2 - $1) / $3 }')
  [[ $ending == wait ]] && wait "$player" 2>/dev/null || true
  stop "$player" "$xserver"
}

# The simulated camera in its own process, serving a pre-encoded loop so that
# its encoder does not compete with the players.
port=18654
while (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; do port=$((port + 1)); done
"$build/bin/tavolin-camsim" --rtsp --port "$port" --size 720x480 --frame-rate 30 --pre-encoded 10 --no-audio \
  --user "$user" --password "$password" --write-settings "$work/Tavolin.txt" >"$work/camsim.log" 2>&1 </dev/null &
pids+=($!)
for _ in $(seq 100); do [[ -s $work/Tavolin.txt ]] && break; sleep 0.1; done
[[ -s $work/Tavolin.txt ]] || { echo "the simulated camera did not start" >&2; cat "$work/camsim.log" >&2; exit 1; }
url="rtsp://$user:$password@127.0.0.1:$port/h264"

total_ms=$(((warmup + seconds + 1) * 1000))
live_sum=0
mpv_sum=0
echo "720x480 H.264 at 30 pictures/s shown at 1920x1080 (aspect kept), $seconds s measured after $warmup s,"
echo "player and its X server together, in processor seconds per second of video:"
for round in $(seq "$rounds"); do
  measure wait "$work/liveview.log" "$build/bin/tavolin-liveview" --settings "$work/Tavolin.txt" --camera 1 \
    --run "$total_ms"
  live=$rate
  pictures=$(grep -o '[0-9]* pictures handed over.*' "$work/liveview.log" | tail -1 || true)

  measure kill "$work/mpv.log" mpv --no-config --vo=x11 --no-audio --rtsp-transport=tcp --no-border \
    --geometry=1920x1080+0+0 --term-status-msg='dropped ${frame-drop-count}' "$url"
  mpv_cpu=$rate
  drops=$(tr '\r' '\n' <"$work/mpv.log" | grep -o 'dropped [0-9]*' | tail -1 || true)

  echo "round $round: tavolin-liveview $live (${pictures:-no picture count}); mpv $mpv_cpu (${drops:-dropped unknown})"
  live_sum=$(echo "$live_sum $live" | awk '{ print $1 + $2 }')
  mpv_sum=$(echo "$mpv_sum $mpv_cpu" | awk '{ print $1 + $2 }')
done
echo "$live_sum $mpv_sum" | awk '{ printf "ratio live view / mpv: %.2f\n", $1 / $2 }'

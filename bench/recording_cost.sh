#!/usr/bin/env bash
# What recording a 1920 x 1080 H.264 camera (25 pictures/s, 4 Mbit/s, a
# pre-encoded loop so the simulator's encoder competes with nobody) costs
# the viewer's process, in the same run:
#   1. processor seconds per second while watching it, while watching it and
#      recording its stream (tapped, pre-roll and writer thread included),
#      and while watching it and recording a second, undecoded stream of it;
#      rounds take turns, the medians of the differences are the figures
#      (target: recording at most 0.02 cpu s/s above watching);
#   2. the pre-roll buffer of a camera left armed for PREROLL_SECONDS
#      (600 by default): once with the default 32 MB bound, which the 10 s
#      of this camera stay well below, and once bounded to 1 MB, which it
#      has to keep by dropping whole groups of pictures.
#   bench/recording_cost.sh [BUILD_DIR] [SECONDS] [ROUNDS] [PREROLL_SECONDS]
# Needs tavolin-camsim and recorder_bench built in BUILD_DIR (default
# build/default) and ffmpeg. Only 127.0.0.1 is used.
set -euo pipefail

build=${1:-build/default}
seconds=${2:-15}
rounds=${3:-5}
preroll_seconds=${4:-600}
export TAVOLIN_LOOPBACK_ONLY=1
user=viewer
password=s3cret

source "$(dirname "$0")/bench_session.sh"
bench_needs_programs tavolin-camsim recorder_bench
bench_needs_commands ffmpeg

port=18754
"$build/bin/tavolin-camsim" --rtsp --port "$port" --user "$user" --password "$password" --size 1920x1080 \
  --frame-rate 25 --bitrate 4000 --pre-encoded 8 --no-audio >"$work/camsim.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do
  (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
  sleep 0.1
done
url="rtsp://127.0.0.1:$port/h264"
# The loop is encoded when its first client comes: wait for a picture.
timeout 300 ffmpeg -v error -rtsp_transport tcp -i "rtsp://$user:$password@127.0.0.1:$port/h264" -frames:v 1 \
  -f null - </dev/null

echo "== processor time, 1920x1080 H.264 25/s, $rounds rounds of $seconds s each"
"$build/bin/recorder_bench" cpu "$url" "$user" "$password" "$seconds" "$rounds" "$work"

echo "== pre-roll buffer over $preroll_seconds s, the two bounds side by side"
"$build/bin/recorder_bench" preroll "$url" "$user" "$password" "$preroll_seconds" 32 "$work" >"$work/32.txt" &
default_run=$!
"$build/bin/recorder_bench" preroll "$url" "$user" "$password" "$preroll_seconds" 1 "$work" >"$work/1.txt" &
small_run=$!
status=0
wait "$default_run" || status=1
wait "$small_run" || status=1
echo "-- 32 MB bound"; cat "$work/32.txt"
echo "-- 1 MB bound"; cat "$work/1.txt"
exit "$status"

#!/usr/bin/env bash
# The stream client on a simulated RTSP camera against ffmpeg on the same
# stream, in the same run, one after the other:
#   1. first picture (connect to first rendered picture) for 1280 x 720 H.264
#      at 25 pictures/s, against ffmpeg's quickest first decoded picture;
#   2. processor seconds per second of video for 1280 x 720 H.264 and H.265 at
#      25 pictures/s and 2 Mbit/s, against single-threaded ffmpeg decoding and
#      converting to 32-bit pictures (compared per picture);
#   3. 1920 x 1080 H.265 at 30 pictures/s: pictures rendered against those
#      sent.
# The processor-time cameras serve a pre-encoded loop, so that the
# simulator's encoder does not compete with the clients measured.
#   bench/rtsp_vs_ffmpeg.sh [BUILD_DIR] [SECONDS] [RUNS]
# Needs tavolin-camsim and ostrel_rtsp_bench built in BUILD_DIR (default
# build/default) and ffmpeg. Only 127.0.0.1 is used.
set -euo pipefail

build=${1:-build/default}
seconds=${2:-20}
runs=${3:-7}
export TAVOLIN_LOOPBACK_ONLY=1
user=viewer
password=s3cret

source "$(dirname "$0")/bench_session.sh"
bench_needs_programs tavolin-camsim ostrel_rtsp_bench
bench_needs_commands ffmpeg
camera=

# A port nothing listens on.
free_port() {
  local port
  for port in $(seq 18554 18654); do
    if ! (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then echo "$port"; return; fi
  done
  return 1
}

# Starts the simulated camera with the given options; leaves its port in $port.
start_camera() {
  [[ -n $camera ]] && { kill "$camera" 2>/dev/null; wait "$camera" 2>/dev/null || true; }
  port=$(free_port)
  "$build/bin/tavolin-camsim" --rtsp --port "$port" --user "$user" --password "$password" "$@" \
    >"$work/camsim.log" 2>&1 &
  camera=$!
  pids+=("$camera")
  for _ in $(seq 100); do
    (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && return
    sleep 0.1
  done
  echo "the simulated camera did not start" >&2
  cat "$work/camsim.log" >&2
  exit 1
}

median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

echo "== first picture, 1280x720 H.264 25/s, $runs runs each, alternating"
start_camera --size 1280x720 --frame-rate 25 --bitrate 2000
url="rtsp://127.0.0.1:$port/h264"
secret_url="rtsp://$user:$password@127.0.0.1:$port/h264"
ours=()
theirs=()
hung=0
for _ in $(seq "$runs"); do
  ours+=("$("$build/bin/ostrel_rtsp_bench" first-picture "$url" "$user" "$password" 1 |
    awk '{ print $4 }')")
  start=$(date +%s%N)
  # ffmpeg with so small a probe now and then never shows a picture; such a
  # run is counted apart instead of entering the median.
  if timeout 10 ffmpeg -v quiet -rtsp_transport tcp -fflags nobuffer -flags low_delay -probesize 32 \
    -analyzeduration 0 -i "$secret_url" -frames:v 1 -f null - </dev/null; then
    theirs+=("$(( ($(date +%s%N) - start) / 1000000 ))")
  else
    hung=$((hung + 1))
  fi
done
ours_ms=$(printf '%s\n' "${ours[@]}" | median)
theirs_ms=$(printf '%s\n' "${theirs[@]}" | median)
echo "stream client: median $ours_ms ms (${ours[*]})"
echo "ffmpeg:        median $theirs_ms ms (${theirs[*]}); $hung of $runs runs showed no picture within 10 s"
awk -v a="$ours_ms" -v b="$theirs_ms" \
  'BEGIN { printf "ratio %.2f, difference %+.0f ms (target: at most ffmpeg + 150 ms and at most 500 ms)\n", a / b, a - b }'

# Reads one picture with a generous wait, so that a pre-encoded loop is
# ready before anything is measured.
prime() {
  timeout 180 ffmpeg -v error -rtsp_transport tcp -i "$1" -frames:v 1 -f null - </dev/null
}

# The last picture count ffmpeg reported in its progress file.
frames_so_far() { awk -F= '$1 == "frame" { n = $2 } END { print n + 0 }' "$1"; }

# ffmpeg on the stream: processor seconds per second and pictures per second
# over the measured span (after 2 s of start-up, as for the stream client).
ffmpeg_cpu() {
  local progress=$work/progress.txt
  : >"$progress"
  ffmpeg -v fatal -progress "$progress" -stats_period 0.2 -threads 1 -rtsp_transport tcp -i "$1" \
    -vf scale=1280:720 -pix_fmt bgra -t $((seconds + 4)) -f null - </dev/null &
  local pid=$! start end first last begun ended
  sleep 2
  start=$(cpu_seconds "$pid"); first=$(frames_so_far "$progress"); begun=$(date +%s%N)
  sleep "$seconds"
  end=$(cpu_seconds "$pid"); last=$(frames_so_far "$progress"); ended=$(date +%s%N)
  wait "$pid" || true
  awk -v a="$start" -v b="$end" -v f="$first" -v l="$last" -v t0="$begun" -v t1="$ended" \
    'BEGIN { span = (t1 - t0) / 1e9; printf "%.4f %.2f\n", (b - a) / span, (l - f) / span }'
}

# The camera serves a pre-encoded loop so that its encoder does not take the
# processor from the clients being measured.
for codec in h264 h265; do
  echo "== processor time per second of video, 1280x720 $codec 25/s 2 Mbit/s, $seconds s each"
  start_camera --size 1280x720 --frame-rate 25 --bitrate 2000 --pre-encoded 4 --no-audio
  prime "rtsp://$user:$password@127.0.0.1:$port/$codec"
  line=$("$build/bin/ostrel_rtsp_bench" cpu "rtsp://127.0.0.1:$port/$codec" "$user" "$password" "$seconds" 1280 720)
  read -r ours_cpu ours_rate < <(awk '{ print $2, $13 }' <<<"$line" | tr -d '(')
  read -r theirs_cpu theirs_rate < <(ffmpeg_cpu "rtsp://$user:$password@127.0.0.1:$port/$codec")
  echo "stream client:     $line"
  echo "ffmpeg -threads 1: cpu $theirs_cpu s per s, $theirs_rate pictures/s"
  # Per picture, so a camera that fell behind does not flatter either side.
  awk -v a="$ours_cpu" -v ar="$ours_rate" -v b="$theirs_cpu" -v br="$theirs_rate" \
    'BEGIN { printf "ratio %.2f per picture (%.2f per second; target: at most 1.1)\n", (a / ar) / (b / br), a / b }'
done

echo "== 1920x1080 H.265 30/s (pre-encoded loop), $seconds s"
start_camera --size 1920x1080 --frame-rate 30 --bitrate 4000 --pre-encoded 4 --no-audio
prime "rtsp://$user:$password@127.0.0.1:$port/h265"
line=$("$build/bin/ostrel_rtsp_bench" cpu "rtsp://127.0.0.1:$port/h265" "$user" "$password" "$seconds" 1920 1080)
echo "stream client: $line"
# The camera sends 30 pictures a second; ffmpeg's rate on the same loop
# (which, after its start-up, catches up on what queued) only for reference.
read -r _ theirs_rate < <(ffmpeg_cpu "rtsp://$user:$password@127.0.0.1:$port/h265")
echo "ffmpeg on the same loop: $theirs_rate pictures/s"
awk -v line="$line" 'BEGIN { split(line, f, " "); sent = 30 * f[11];
  printf "rendered/sent %.3f, %d of %d pictures dropped (target: none)\n", f[8] / sent, sent - f[8], sent }'

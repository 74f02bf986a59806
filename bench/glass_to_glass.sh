#!/usr/bin/env bash
# Glass to glass: how old the picture on the screen is, for one simulated
# 1920 x 1080 H.264 camera at 25 pictures/s over RTSP whose pictures carry
# their capture time (tavolin-camsim --time-strip). Each player shows the
# stream full screen in an X server of its own; screen_strip_age grabs the
# screen ten times a second and reads the time off the picture. Measured one
# after the other in the same run: tavolin-liveview, mpv --profile=low-latency
# and ffplay -fflags nobuffer -flags low_delay, then tavolin-watch --latency
# for the age at decode. Each gets a camera of its own, which reports its
# encoding delay at the end (capture to the encoded picture at the RTP
# payloader: drawing, queueing, x264); the live view's age less that is
# what the network, the stream client and the screen add. Last, the live view on a camera whose clock runs
# 0.1 % fast, for SKEW_SECONDS, with the median per minute: its growth is
# the last minute's median less the first's.
#   bench/glass_to_glass.sh [BUILD_DIR] [SECONDS] [SKEW_SECONDS]   (0 skips a part)
# Needs tavolin-liveview, tavolin-camsim, tavolin-watch and screen_strip_age
# built in BUILD_DIR (default build/default) and Xvfb; installs mpv and
# ffmpeg from Debian when missing. Only 127.0.0.1 is used.
set -euo pipefail

build=${1:-build/default}
seconds=${2:-60}
skew_seconds=${3:-300}
clock_rate=${CLOCK_RATE:-1.001} # CLOCK_RATE=1 gives the same run without drift, for comparison
warmup=5
user=viewer
password=s3cret
export TAVOLIN_LOOPBACK_ONLY=1
unset WAYLAND_DISPLAY

source "$(dirname "$0")/bench_session.sh"
bench_needs_programs tavolin-liveview tavolin-camsim tavolin-watch screen_strip_age
for program in mpv ffplay; do
  if ! command -v "$program" >/dev/null; then
    package=$program
    [[ $program == ffplay ]] && package=ffmpeg
    echo "installing $package from Debian" >&2
    apt-get install -y -q "$package" >/dev/null
  fi
done
bench_needs_commands Xvfb mpv ffplay

stop() {
  kill "$@" 2>/dev/null || true
  for pid in "$@"; do wait "$pid" 2>/dev/null || true; done
}

# Starts a camera (its log's name in $1, extra tavolin-camsim arguments
# after it) on a free port and writes its settings file; leaves its process
# id in $camera and its URL in $url.
start_camera() {
  local log=$work/$1.camsim.log
  shift
  port=18754
  while (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; do port=$((port + 1)); done
  rm -f "$work/Tavolin.txt"
  "$build/bin/tavolin-camsim" --rtsp --port "$port" --size 1920x1080 --frame-rate 25 --bitrate 4000 --no-audio \
    --time-strip --encoding-delay --user "$user" --password "$password" --write-settings "$work/Tavolin.txt" "$@" \
    >"$log" 2>&1 </dev/null &
  camera=$!
  pids+=("$camera")
  for _ in $(seq 100); do [[ -s $work/Tavolin.txt ]] && break; sleep 0.1; done
  [[ -s $work/Tavolin.txt ]] || { echo "the simulated camera did not start" >&2; cat "$log" >&2; exit 1; }
  url="rtsp://$user:$password@127.0.0.1:$port/h264"
}

# Runs a player (its command in $@) in an X server of its own, waits for
# its picture, reads the screen for $1 seconds (per-minute lines for long
# runs) into $work/$2.ages and stops it.
measure() {
  local span=$1 name=$2 player
  shift 2
  start_x
  "$@" >"$work/$name.log" 2>&1 </dev/null &
  player=$!
  pids+=("$player")
  sleep "$warmup"
  "$build/bin/screen_strip_age" --drawn 1920x1080 --seconds "$span" --window-seconds 60 >"$work/$name.ages" 2>&1 ||
    true
  stop "$player" "$xserver"
}

# A camera's encoding delay, as it printed it when stopped: the whole line,
# or its median alone.
encoding() { sed -n 's/^encoding delay: \(.*\) pictures.*/\1 pictures/p' "$work/$1.camsim.log"; }
encoding_median() { sed -n 's/^encoding delay: median \([0-9.]*\) ms.*/\1/p' "$work/$1.camsim.log"; }

figure() { grep '^whole run' "$work/$1.ages" | sed 's/^whole run: //' || echo "no figure (see $work/$1.ages)"; }
median_of() { grep '^whole run' "$work/$1.ages" | sed -n 's/.*median \(-\?[0-9]*\) ms.*/\1/p'; }

if ((seconds > 0)); then
  run_ms=$(((warmup + seconds + 2) * 1000))
  start_camera liveview
  measure "$seconds" liveview "$build/bin/tavolin-liveview" --settings "$work/Tavolin.txt" --camera 1 --run "$run_ms"
  stop "$camera"
  start_camera mpv
  measure "$seconds" mpv mpv --no-config --profile=low-latency --vo=x11 --no-audio --rtsp-transport=tcp --no-border \
    --geometry=1920x1080+0+0 "$url"
  stop "$camera"
  start_camera ffplay
  measure "$seconds" ffplay ffplay -hide_banner -loglevel error -fflags nobuffer -flags low_delay -rtsp_transport tcp \
    -an -noborder -left 0 -top 0 -x 1920 -y 1080 "$url"
  stop "$camera"
  start_camera watch
  "$build/bin/tavolin-watch" --url "$url" --latency --seconds "$seconds" >"$work/watch.log" 2>&1 || true
  stop "$camera"

  echo "1920x1080 H.264 at 25 pictures/s over RTSP (127.0.0.1), age of the picture on the screen over $seconds s:"
  echo "  tavolin-liveview: $(figure liveview) ($(head -1 "$work/liveview.ages"))"
  echo "  mpv low-latency:  $(figure mpv)"
  echo "  ffplay nobuffer:  $(figure ffplay)"
  echo "  tavolin-watch, age at decode: $(grep '^whole run' "$work/watch.log" | sed 's/^whole run: age at decode: //')"
  echo "  the simulator's encoding delay (capture to the encoded picture at the RTP payloader), each player's camera:"
  for name in liveview mpv ffplay watch; do echo "    $name: $(encoding "$name")"; done
  live=$(median_of liveview)
  mpv_median=$(median_of mpv)
  ffplay_median=$(median_of ffplay)
  if [[ -n $live && -n $mpv_median && -n $ffplay_median ]]; then
    echo "$live $mpv_median $ffplay_median" |
      awk '{ best = $2 < $3 ? $2 : $3; printf "  live view median over the better player'"'"'s: %.2f\n", $1 / best }'
  fi
  live_encoding=$(encoding_median liveview)
  if [[ -n $live && -n $live_encoding ]]; then
    echo "$live $live_encoding" |
      awk '{ printf "  live view median less its camera'"'"'s median encoding delay: %.1f ms\n", $1 - $2 }'
  fi
fi

if ((skew_seconds > 0)); then
  start_camera skew --clock-rate "$clock_rate"
  # A little longer, so that the last minute's window closes.
  measure "$((skew_seconds + 3))" skew "$build/bin/tavolin-liveview" --settings "$work/Tavolin.txt" --camera 1 \
    --run $(((warmup + skew_seconds + 5) * 1000))
  stop "$camera"
  echo "tavolin-liveview with the camera's clock rate at $clock_rate, $skew_seconds s, median per minute:"
  grep '^window' "$work/skew.ages" | sed 's/^/  /'
  echo "  $(figure skew)"
  echo "  the simulator's encoding delay over the run: $(encoding skew)"
  grep '^window' "$work/skew.ages" | sed -n 's/.*median \(-\?[0-9]*\) ms.*/\1/p' |
    awk 'NR == 1 { first = $1 } { last = $1 } END { if (NR > 1) printf "  growth, last minute less the first: %d ms\n", last - first }'
fi

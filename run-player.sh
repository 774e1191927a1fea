#!/usr/bin/env bash
# Installs what is missing, builds the suite and starts Ostrana Player on a demo recording.
# Without a display it runs under Xvfb, saves a shot of the whole screen to build/screenshot.png and exits.
source "$(dirname "$0")/scripts/common.sh"
ostrana_install_packages
ostrana_build
bin=$OSTRANA_BUILD_DIR/bin
args=()
if [ -x "$bin/mkrecording" ]; then
  mkdir -p "$OSTRANA_BUILD_DIR/demo"
  demo=$OSTRANA_BUILD_DIR/demo/demo.mp4
  [ -f "$demo" ] || "$bin/mkrecording" --demo "$demo"
  args+=("$demo")
fi
if [ -n "${DISPLAY:-}" ]; then
  exec "$bin/OstranaPlayer" "${args[@]}"
fi
shot=$OSTRANA_BUILD_DIR/screenshot.png
xvfb-run -a -s "-screen 0 1280x800x24" bash -c '
  "$0" "${@:2}" & pid=$!
  sleep 6
  ffmpeg -y -loglevel error -f x11grab -video_size 1280x800 -i "$DISPLAY" -frames:v 1 "$1"
  kill $pid 2>/dev/null; wait $pid 2>/dev/null; true' "$bin/OstranaPlayer" "$shot" "${args[@]}"
echo "No display: the player ran under Xvfb; a shot of the whole 1280x800 screen is in $shot"

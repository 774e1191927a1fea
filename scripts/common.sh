# Set-up shared by run-player.sh and run-tests.sh: packages, configure, build.
# Sourced, not run. Honours OSTRANA_BUILD_DIR (default build) and OSTRANA_SANITIZE (ON/OFF).
set -euo pipefail

OSTRANA_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
OSTRANA_BUILD_DIR=${OSTRANA_BUILD_DIR:-$OSTRANA_ROOT/build}
case "$OSTRANA_BUILD_DIR" in /*) ;; *) OSTRANA_BUILD_DIR=$OSTRANA_ROOT/$OSTRANA_BUILD_DIR ;; esac
OSTRANA_SANITIZE=${OSTRANA_SANITIZE:-OFF}

# The compiler cache keys paths relative to the checkout, so a fresh clone in another folder (CI,
# a second work tree) reuses what an earlier build compiled.
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$OSTRANA_ROOT}
export CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}

# Libraries and tools the suite builds and runs with (Debian 12).
OSTRANA_PACKAGES=(
  build-essential cmake pkg-config ccache
  qtbase5-dev qtmultimedia5-dev libqt5svg5-dev
  libavformat-dev libavcodec-dev libavdevice-dev libswscale-dev libswresample-dev libavutil-dev
  libtinyxml-dev libssl-dev libxcb1-dev
  libgstrtspserver-1.0-dev gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-bad
  libmicrohttpd-dev fonts-liberation fonts-noto-cjk qttranslations5-l10n
  ffmpeg gstreamer1.0-tools xvfb xauth
  gstreamer1.0-plugins-ugly
  clang libclang-rt-14-dev clang-format lld
)

ostrana_install_packages() {
  local missing=()
  local p
  for p in "${OSTRANA_PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$p")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  echo "Installing: ${missing[*]}"
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

OSTRANA_WERROR=${OSTRANA_WERROR:-OFF}

# Runs a step and says how long it took, so a slow CI run shows which of its legs grew.
ostrana_timed() {
  local name=$1 start=$SECONDS
  shift
  "$@"
  echo "== $name: $((SECONDS - start)) s"
}

ostrana_build() {
  cmake -S "$OSTRANA_ROOT" -B "$OSTRANA_BUILD_DIR" -DOSTRANA_SANITIZE="$OSTRANA_SANITIZE" \
    -DOSTRANA_WERROR="$OSTRANA_WERROR" "$@"
  cmake --build "$OSTRANA_BUILD_DIR" -j "$(nproc)"
}

# The byte parsers' libFuzzer targets need clang; they get a small build of their own (only the
# fuzz targets) and run a short time under the label "fuzz", starting from the corpus the main
# build's replay suites wrote as they ran (a suite that has not run has its replay built here).
ostrana_fuzz() {
  [ "${OSTRANA_SKIP_FUZZ:-0}" = 1 ] && { echo "fuzz leg skipped (OSTRANA_SKIP_FUZZ=1)"; return 0; }
  command -v clang++ >/dev/null 2>&1 || { echo "clang++ missing: fuzz targets not run"; return 0; }
  local dir=$OSTRANA_BUILD_DIR-fuzz
  # Line tables are all a crash report needs of the debug information, at a fraction of the build.
  CC=clang CXX=clang++ cmake -S "$OSTRANA_ROOT" -B "$dir" -DOSTRANA_BENCH=OFF \
    -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" \
    -DOSTRANA_FUZZ_CORPUS_FROM="$OSTRANA_BUILD_DIR" \
    -DOSTRANA_FUZZ_SECONDS="${OSTRANA_FUZZ_SECONDS:-20}" >/dev/null
  local targets
  targets=$(cmake --build "$dir" --target help | sed -n 's/^\.\.\. \(fuzz_[A-Za-z0-9_]*\).*/\1/p')
  [ -n "$targets" ] || return 0
  # shellcheck disable=SC2086
  ostrana_timed "fuzz build" cmake --build "$dir" -j "$(nproc)" --target $targets
  # Each target fuzzes on one core for its fixed time: run them side by side.
  (cd "$dir" && ctest --output-on-failure -j "$(nproc)" -L fuzz -E '^tst_')
}

# Every tracked C++ file must already be in the committed .clang-format style.
ostrana_format_check() {
  command -v clang-format >/dev/null 2>&1 || { echo "clang-format missing: format not checked"; return 0; }
  local files
  files=$(cd "$OSTRANA_ROOT" && git ls-files '*.cpp' '*.h' 2>/dev/null) || true
  [ -n "$files" ] || return 0
  # shellcheck disable=SC2086
  (cd "$OSTRANA_ROOT" && clang-format --dry-run -Werror $files)
  echo "format check: $(echo "$files" | wc -l) files in style"
}

# The threaded libraries' suites under ThreadSanitizer, in a build of their own that makes only the
# targets those suites need. Suppressions name races inside Qt, FFmpeg (and its encoders), GLib and
# GStreamer only
# (tests/tsan.supp).
OSTRANA_TSAN_SUITES=(tst_vidarun tst_vidrmedia tst_vidrsound tst_torreclient tst_fisheyeengine tst_orbiscope
  tst_remuxa tst_publish_file tst_publish_stream tst_publish_rtsp tst_flumino_publish tst_hlstorreserver
  tst_clipwright tst_jointra tst_jointra_merge tst_snippra)
ostrana_tsan() {
  [ "${OSTRANA_SKIP_TSAN:-0}" = 1 ] && { echo "ThreadSanitizer leg skipped (OSTRANA_SKIP_TSAN=1)"; return 0; }
  local dir=$OSTRANA_BUILD_DIR-tsan
  cmake -S "$OSTRANA_ROOT" -B "$dir" -DOSTRANA_TSAN=ON -DOSTRANA_BENCH=OFF \
    -DOSTRANA_WERROR="$OSTRANA_WERROR" >/dev/null
  ostrana_timed "ThreadSanitizer build" cmake --build "$dir" -j "$(nproc)" --target "${OSTRANA_TSAN_SUITES[@]}"
  local re
  re="^($(IFS='|'; echo "${OSTRANA_TSAN_SUITES[*]}"))\$"
  # G_SLICE: see tests/tsan.supp.
  ostrana_timed "ThreadSanitizer tests" env -C "$dir" G_SLICE=always-malloc \
    TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$OSTRANA_ROOT/tests/tsan.supp" \
    ctest --output-on-failure --no-tests=error -j "$(nproc)" -R "$re"
}

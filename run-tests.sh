#!/usr/bin/env bash
# Installs what is missing, builds the suite and runs every test.
source "$(dirname "$0")/scripts/common.sh"
ostrana_install_packages
ostrana_timed build ostrana_build
export QT_QPA_PLATFORM=offscreen
# Qt and fontconfig keep process-lifetime caches that LeakSanitizer would report.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
run_suites() { (cd "$OSTRANA_BUILD_DIR" && ctest --output-on-failure --no-tests=error -j "$(nproc)" "$@"); }
ostrana_timed tests run_suites "$@"
ostrana_timed fuzz ostrana_fuzz

#!/usr/bin/env bash
# Builds, tests and starts the tool; installs the Debian packages it needs when they are missing.
# Everything is built in the checkout; the tool starts in the folder this is called from, which
# is its working folder (Config.txt, Models.csv, FSEQ_LOG.txt and the dimmed sequences).
#   ./build.sh run     build the tool and start it
#   ./build.sh test    build everything with the sanitizers and run every test (headless)
#   ./build.sh build   build what ./build.sh test runs (both presets) without running anything
#   ./build.sh bench [copy|rewrite|load [ARGS]]
#                      build and run the copy, rewrite and load benchmarks (or one, with its
#                      arguments); the rewrite and load benches also run the program in a real
#                      X server: the one DISPLAY names, or an Xvfb they start and end
#   ./build.sh fuzz    build the fuzz harnesses with clang and run each for a short while
set -euo pipefail
checkout=$(cd "$(dirname "$0")" && pwd)

packages=(cmake g++ make pkg-config libzstd-dev libtinyxml2-dev libgtest-dev libgmock-dev
          qt6-base-dev qt6-base-private-dev)

install_missing() {
  local missing=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing missing packages: ${missing[*]}"
  local sudo=()
  [ "$(id -u)" -ne 0 ] && sudo=(sudo)
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends \
    "${missing[@]}"
}

jobs=$(nproc 2>/dev/null || echo 2)

build_preset() {
  (cd "$checkout" && cmake --preset "$1" >/dev/null && cmake --build --preset "$1" -j "$jobs")
}

cmd=${1:-}
if [ "$cmd" != run ]; then cd "$checkout"; fi
case "$cmd" in
  test)
    install_missing "${packages[@]}" python3  # the fuzz runner's test makes its seeds with it
    build_preset test
    build_preset release  # one test starts the tool through "./build.sh run"
    export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
    ctest --preset test -j "$jobs"
    ;;
  build)
    install_missing "${packages[@]}"
    build_preset test
    build_preset release  # one test starts the tool through "./build.sh run"
    ;;
  run)
    install_missing "${packages[@]}"
    build_preset release
    exec "$checkout/build/release/tool/Norvex_Dimming"
    ;;
  bench)
    # The real window's runs: a virtual X server, and XTest to press the button through it.
    install_missing "${packages[@]}" xvfb libx11-dev libxtst-dev
    build_preset bench
    export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}  # the benches' own in-process dialog
    case "${2:-}" in
      copy | rewrite | load) exec "./build/bench/bench/$2_bench" "${@:3}" ;;
      "") ;;
      *) echo "usage: $0 bench [copy|rewrite|load [ARGS]]" >&2; exit 2 ;;
    esac
    ./build/bench/bench/copy_bench
    ./build/bench/bench/rewrite_bench
    ./build/bench/bench/load_bench
    ;;
  fuzz)
    # The sanitizer runtime that goes with the installed clang, whichever version it is.
    install_missing "${packages[@]}" clang libclang-rt-dev python3
    build_preset fuzz
    ./fuzz/run.sh build/fuzz/fuzz "${@:2}"
    ;;
  *)
    echo "usage: $0 run|test|build|bench|fuzz" >&2
    exit 2
    ;;
esac

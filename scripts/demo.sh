#!/usr/bin/env bash
# Builds the SDK and the orvica tool in Release and shows them at work on a
# simulated Tavrel camera: the camera list, its information, a few seconds of
# preview with the frame rate, and one frame saved in each of the seven file
# formats into demo-out/, each checked with the standard image tools.
set -euo pipefail
cd "$(dirname "$0")/.."

# The image tools are only for checking the files the demo writes.
scripts/install-deps.sh file imagemagick pngcheck libtiff-tools libjpeg-turbo-progs
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DORVICA_BUILD_TESTS=OFF
cmake --build build/release -j "$(nproc)"

orvica=build/release/tools/orvica
out=demo-out
export ORVICA_SIM=${ORVICA_SIM:-3020}
# The SDK remembers each camera's settings; keep the demo's away from the
# user's own.
XDG_CONFIG_HOME=$(mktemp -d)
export XDG_CONFIG_HOME
trap 'rm -rf "$XDG_CONFIG_HOME"' EXIT

step() { printf '\n$ %s\n' "$*"; "$@"; }

step "$orvica" list
step "$orvica" info
step "$orvica" preview --seconds 3 --bits 24
rm -rf "$out"
mkdir -p "$out"
step "$orvica" snap --bits 24 --format all -o "$out/tavrel-%f.%e" | tee "$out/.snap.txt"

# The raw file has no header: its geometry comes from the snap report.
read -r width height < <(sed -n 's/^Camera [0-9]*: \([0-9]*\) x \([0-9]*\), .*/\1 \2/p' "$out/.snap.txt")
stride=$(sed -n 's/^Raw files: .*, \([0-9]*\) bytes per row.*/\1/p' "$out/.snap.txt")
rm -f "$out/.snap.txt"

printf '\nChecking the files\n'
have() { command -v "$1" >/dev/null 2>&1; }
check() {  # check LABEL COMMAND...: runs a checker quietly, shows its verdict
  local label=$1
  shift
  if "$@" >/dev/null 2>"$out/.check.err"; then
    printf '  %-28s ok\n' "$label"
  else
    printf '  %-28s FAILED\n' "$label"
    sed 's/^/    /' "$out/.check.err"
    rm -f "$out/.check.err"
    exit 1
  fi
  rm -f "$out/.check.err"
}
for path in "$out"/tavrel-*; do
  name=${path##*/}
  if have file; then
    printf '  %-28s %s\n' "file $name" "$(file -b "$path" | cut -c1-60)"
  fi
  case "$name" in
    *.raw)
      check "size of $name" test "$(stat -c %s "$path")" -eq $((height * stride))
      # Rows of a full-size 24-bit frame need no padding: plain BGR bytes.
      if have identify && [ "$stride" -eq $((width * 3)) ]; then
        check "identify $name" identify -size "${width}x${height}" -depth 8 "bgr:$path"
      fi ;;
    *) have identify && check "identify $name" identify "$path" ;;
  esac
  case "$name" in
    *.png) have pngcheck && check "pngcheck $name" pngcheck "$path" ;;
    *.tif) have tiffinfo && check "tiffinfo $name" tiffinfo "$path" ;;
    *.jpg) have djpeg && check "djpeg $name" djpeg -outfile /dev/null "$path" ;;
  esac
done

printf '\nThe demo wrote:\n'
for path in "$out"/tavrel-*; do
  printf '  %s\n' "$(realpath "$path")"
done

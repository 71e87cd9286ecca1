#!/usr/bin/env bash
# Runs the orvica tool as a user would and checks exit statuses, messages and
# the files it writes.
# Usage: tool_test.sh CASE PATH-TO-ORVICA
set -uo pipefail

case_name=$1
orvica=$2

work=$(mktemp -d "${TMPDIR:-/tmp}/orvica-tool-${case_name}.XXXXXX")
trap 'rm -rf "$work"' EXIT
# Settings the SDK keeps per camera go to a folder of this test's own, and
# the simulated cameras of parallel tests never share a device table.
export XDG_CONFIG_HOME=$work/config
export ORVICA_SIM_NAMESPACE="orvica-tool-${case_name}-$$"
export ORVICA_SIM=${ORVICA_SIM-3020}

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# run EXPECTED-STATUS ARGS...: runs the tool, keeps its output in $out/$err.
run() {
  local expected=$1
  shift
  "$orvica" "$@" >"$work/out" 2>"$work/err"
  status=$?
  out=$(cat "$work/out")
  err=$(cat "$work/err")
  if [ "$status" -ne "$expected" ]; then
    fail "orvica $* exited $status, expected $expected"
    sed 's/^/  stdout: /' "$work/out" >&2
    sed 's/^/  stderr: /' "$work/err" >&2
    return 1
  fi
  return 0
}

expect_text() {  # expect_text WHERE TEXT CONTEXT
  case "$1" in
    *"$2"*) ;;
    *) fail "$3: '$2' missing in: $1" ;;
  esac
}

file_size() { stat -c %s "$1"; }
magic() { head -c "$2" "$1" | od -An -tx1 | tr -d ' \n'; }

# The geometry line of orvica snap: "Camera 0: W x H, B bits per pixel".
snap_geometry() {
  read -r width height bits < <(sed -n 's/^Camera [0-9]*: \([0-9]*\) x \([0-9]*\), \([0-9]*\) bits per pixel$/\1 \2 \3/p' "$work/out")
  stride=$(( (width * bits / 8 + 3) / 4 * 4 ))
}

case "$case_name" in
no_camera)
  # Without ORVICA_SIM (or with it empty) there is no camera: every command
  # that needs one fails and says how to plug in a simulated camera.
  for sim in unset empty; do
    for command in list info snap "preview --seconds 1" "reg read fpga 16"; do
      if [ "$sim" = unset ]; then
        env -u ORVICA_SIM "$orvica" $command >"$work/out" 2>"$work/err"
      else
        ORVICA_SIM= "$orvica" $command >"$work/out" 2>"$work/err"
      fi
      status=$?
      [ "$status" -eq 3 ] || fail "orvica $command with ORVICA_SIM $sim exited $status, expected 3"
      expect_text "$(cat "$work/err")" "no camera attached" "orvica $command with ORVICA_SIM $sim"
      expect_text "$(cat "$work/err")" "ORVICA_SIM=3020" "orvica $command with ORVICA_SIM $sim"
    done
  done
  ;;

help)
  for args in "--help" "help" "--version" "help snap" "list --help" "info --help" "snap --help" \
              "preview --help" "reg --help" "snap -h"; do
    run 0 $args && [ -n "$out" ] || fail "orvica $args printed nothing"
  done
  run 0 snap --help && expect_text "$out" "--format" "snap help"
  run 0 reg --help && expect_text "$out" "eeprom" "reg help"
  run 2 && expect_text "$err" "Usage: orvica" "no command"
  ;;

usage)
  # Wrong command lines: status 2, a message, and no camera touched.
  while IFS='|' read -r args message; do
    [ -z "$args" ] && continue
    eval "set -- $args"
    if run 2 "$@"; then
      expect_text "$err" "$message" "orvica $args"
      expect_text "$err" "--help" "orvica $args"
    fi
  done <<'CASES'
frob|unknown command 'frob'
--bogus list|unknown option '--bogus'
--device x list|--device must be a number
-d 99 list|--device must be between 0 and 31
list extra|unexpected argument 'extra'
snap -n x|--frames must be a number
snap -n 0|--frames must be between 1
snap -n 2x|--frames must be a number
snap --frames|--frames needs a value
snap --bits 12|--bits must be 8, 16, 24, 32, 48 or 64
snap --bits 0x|--bits must be a number
snap --window 1,2,3|--window takes four numbers
snap --window 0,0,0,10|window width must be between 1
snap --window 0,-1,10,10|window top must be between 0
snap --subsample 3|--subsample must be between 0 and 2
snap --exposure nan|--exposure must be a number
snap --exposure -5|--exposure must be between
snap --exposure 1e400|--exposure must be a number
snap --gain 99999999999|--gain must be between
snap --gain 18446744073709551616|--gain '18446744073709551616' is too large
snap --mirror x|--mirror must be h, v, hv or none
snap --format gif|unknown image format 'gif'
snap --format png,|unknown image format ''
snap -o ''|the output file pattern is empty
snap -o 'x%q.png'|unknown placeholder '%q'
snap -o 'x%'|unknown placeholder '%'
snap -o 'x%123d'|unknown placeholder
snap -n 2 -o fixed.png|needs %d
snap --format jpg70,jpg20 -o 'same-%d.jpg'|add %f
snap --help=yes|--help takes no value
preview --seconds -1|--seconds must be between
preview --seconds abc|--seconds must be a number
preview --seconds 0|--seconds must be between
reg|say read or write
reg peek fpga 1|unknown action 'peek'
reg read|read takes a target and an address
reg read nowhere 1|unknown register target 'nowhere'
reg read fpga 256|address must be between 0 and 255
reg read fpga 0x|address must be a number
reg read fpga 250 --count 10|runs past the last address
reg read eeprom 0x1000|address must be between 0 and 4095
reg write sensor 1|write takes a target, an address and a value
reg write fpga 1 0x10000|value must be between 0 and 65535
reg write eeprom 1 256|value must be between 0 and 255
reg write fpga 1 2 --count 3|--count goes with read
CASES
  ;;

list)
  run 0 list || exit 1
  expect_text "$out" "OrvicaTavrel-Vexa_01" "orvica list"
  expect_text "$out" "0x3020" "orvica list"
  [ "$(grep -c 'Vexa_' <<<"$out")" -eq 1 ] || fail "orvica list with one camera: $out"
  ORVICA_SIM=3020,3020 ORVICA_SIM_NAMESPACE="$ORVICA_SIM_NAMESPACE-two" run 0 list || exit 1
  expect_text "$out" "OrvicaTavrel-Vexa_02" "orvica list with two cameras"
  [ "$(grep -c 'Vexa_' <<<"$out")" -eq 2 ] || fail "orvica list with two cameras: $out"
  # --device picks the second one, before or after the command name.
  for args in "--device 1 info" "info -d 1"; do
    ORVICA_SIM=3020,3020 ORVICA_SIM_NAMESPACE="$ORVICA_SIM_NAMESPACE-two" run 0 $args &&
      expect_text "$out" "Camera 1: OrvicaTavrel-Vexa_02" "orvica $args with two cameras"
  done
  # A camera of another model is not one of ours.
  ORVICA_SIM=3030 ORVICA_SIM_NAMESPACE="$ORVICA_SIM_NAMESPACE-other" run 3 list &&
    expect_text "$err" "try ORVICA_SIM=3020" "orvica list with another model"
  # A camera number beyond the list is refused before anything is opened.
  run 3 --device 1 info && expect_text "$err" "no camera number 1" "orvica --device 1 info"
  ;;

info)
  run 0 info || exit 1
  expect_text "$out" "4608 x 3288" "orvica info"
  expect_text "$out" "0x3020" "orvica info"
  expect_text "$out" "FPGA firmware" "orvica info"
  ;;

snap)
  # One frame in every format: each file exists under the pattern's name with
  # the size or signature of its format.
  mkdir -p "$work/shots"
  run 0 snap --bits 24 --subsample 2 --format all -o "$work/shots/frame-%f.%e" || exit 1
  snap_geometry
  [ "${width:-0}" -gt 0 ] && [ "${bits:-0}" -eq 24 ] || fail "snap geometry line missing: $out"
  for name in frame-bmp.bmp frame-raw.raw frame-jpg100.jpg frame-jpg70.jpg frame-jpg20.jpg frame-png.png \
              frame-tif.tif; do
    [ -s "$work/shots/$name" ] || fail "snap did not write $name"
    expect_text "$out" "$work/shots/$name" "snap output lists $name"
  done
  [ "$(file_size "$work/shots/frame-bmp.bmp")" -eq $((54 + height * stride)) ] || fail "24-bit BMP size"
  [ "$(file_size "$work/shots/frame-raw.raw")" -eq $((height * stride)) ] || fail "raw size"
  [ "$(magic "$work/shots/frame-bmp.bmp" 2)" = 424d ] || fail "BMP signature"
  [ "$(magic "$work/shots/frame-jpg70.jpg" 3)" = ffd8ff ] || fail "JPEG signature"
  [ "$(magic "$work/shots/frame-png.png" 8)" = 89504e470d0a1a0a ] || fail "PNG signature"
  case "$(magic "$work/shots/frame-tif.tif" 4)" in
    49492a00 | 4d4d002a) ;;
    *) fail "TIFF signature" ;;
  esac

  # Several frames through the frame-number placeholder; a window whose
  # 16-bit raw file has a known size.
  run 0 snap -n 2 --bits 16 --subsample 0 --window 0,0,640,480 --format raw -o "$work/shots/n%02d.raw" || exit 1
  for n in 00 01; do
    [ "$(file_size "$work/shots/n$n.raw" 2>/dev/null || echo 0)" -eq 614400 ] || fail "16-bit 640 x 480 raw frame $n"
  done

  # A window the sensor cannot read out (odd width): the camera's error code
  # is named, and nothing is saved.
  run 1 snap --window 101,33,641,479 -o "$work/shots/odd.png" &&
    expect_text "$err" "error 7 (capture geometry rejected)" "snap with an odd window"
  [ ! -e "$work/shots/odd.png" ] || fail "snap with an odd window saved a file"

  # A folder that does not exist: the message names it and nothing is left.
  run 1 snap --format bmp -o "$work/missing/frame.bmp" &&
    expect_text "$err" "$work/missing" "snap into a missing folder"
  [ ! -e "$work/missing" ] || fail "snap created the missing folder"
  ;;

preview)
  run 0 preview --seconds 1.5 --subsample 2 || exit 1
  frames=$(sed -n 's/^Received \([0-9]*\) frames.*/\1/p' <<<"$out")
  [ "${frames:-0}" -gt 0 ] || fail "preview received no frame: $out"
  expect_text "$out" "fps" "preview"
  expect_text "$out" "dropped" "preview"
  ;;

reg)
  run 0 reg read fpga 16 && expect_text "$out" "fpga 0x10 = 0x" "reg read fpga"
  run 0 reg read fpga 16 --count 2 && [ "$(grep -c '^fpga' <<<"$out")" -eq 2 ] || fail "reg read --count 2: $out"
  run 0 reg read sensor 0x3000 && expect_text "$out" "sensor 0x3000 = 0x" "reg read sensor"
  run 0 reg write eeprom 0x200 0x5A && expect_text "$out" "eeprom 0x0200 <- 0x5A" "reg write eeprom"
  run 0 reg read eeprom 0x200 && expect_text "$out" "eeprom 0x0200 = 0x" "reg read eeprom"
  ;;

*)
  echo "unknown case $case_name" >&2
  exit 2
  ;;
esac

if [ "$failures" -ne 0 ]; then
  echo "$case_name: $failures check(s) failed" >&2
  exit 1
fi
echo "$case_name: passed"

#!/usr/bin/env bash
# End-to-end: a person walks through a setup's wizard under Wine. The pages
# are found by their captions and driven with real input (xdotool: mouse
# clicks, typed text, keys); what the pages wrote into variables is read
# back from the state file the script saves after its wizard loop.
#   wizard_e2e.sh KOXSTUB.EXE KOX.LIB KOXBUILD.EXE KOX_RUN.EXE WORK_FOLDER
# Needs a display (scripts/with-display.sh) and xdotool.
set -euo pipefail
stub=$1 lib=$2 koxbuild=$3 runner=$4 work=$5
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../scripts/wine-env.sh"
fixtures=$here/fixtures/wizard

failures=0
fail() { echo "FAILED: $*" >&2; failures=$((failures + 1)); }
check() {  # check WHAT ACTUAL EXPECTED
  if [ "$2" = "$3" ]; then echo "ok: $1"; else fail "$1: got '$2', expected '$3'"; fi
}
winpath() { local p=${1//\//\\}; echo "Z:$p"; }
# koxbuild: the Windows build under Wine, or a Linux build given by path.
build_tool() { if [[ $koxbuild == *.exe ]]; then "$KOX_WINE" "$koxbuild" "$@"; else "$koxbuild" "$@"; fi; }
tool_path() { if [[ $koxbuild == *.exe ]]; then winpath "$1"; else echo "$1"; fi; }

# The setup: forms converted by koxbuild, archived, built into setup.exe.
rm -rf "$work"
mkdir -p "$work/res" "$work/setup"
for form in "$fixtures"/*.dfm.txt; do
  name=$(basename "${form%.txt}")
  build_tool form "$(tool_path "$form")" -o "$(tool_path "$work/res/$name")" >/dev/null
  cp "${form%.txt}.koxf" "$work/res/$name.koxf"
done
cp "$fixtures/license.txt" "$work/res/"
(cd "$work/res" && 7zz a -t7z -bso0 -bsp0 "$work/setup.7z" .)
echo "not read by this script" >"$work/setup.msi"
build_tool build "$(tool_path "$fixtures/wizard.src")" -o "$(tool_path "$work/setup/setup.exe")" \
  --stub "$(tool_path "$stub")" --lib "$(tool_path "$lib")" --res "$(tool_path "$work/setup.7z")" \
  --msi "$(tool_path "$work/setup.msi")" >/dev/null

# Waits until a visible window's caption matches; prints its id.
wait_window() {
  local pattern=$1 id
  for _ in $(seq 100); do
    id=$(xdotool search --onlyvisible --name "$pattern" 2>/dev/null | head -n 1 || true)
    if [ -n "$id" ]; then
      sleep 0.4  # let the page finish drawing
      echo "$id"
      return 0
    fi
    sleep 0.2
  done
  fail "no window '$pattern' appeared (the screen: $work/failure.png)"
  import -window root "$work/failure.png" 2>/dev/null || true
  return 1
}
visible() { [ -n "$(xdotool search --onlyvisible --name "$1" 2>/dev/null || true)" ]; }

# Pages are 496 x 360 client pixels; the frame Wine draws lies around them.
client_click() {  # client_click WINDOW X Y
  local window=$1 x=$2 y=$3 width height
  eval "$(xdotool getwindowgeometry --shell "$window")"
  local border=$(((WIDTH - 496) / 2))
  local caption=$((HEIGHT - 360 - border))
  xdotool mousemove --window "$window" $((border + x)) $((caption + y)) click 1
  sleep 0.3
}
# Clicks a navigation button and waits for the page it leads to; a click
# that the page missed (the first one after start-up can be) is repeated once.
go() {  # go WINDOW X Y PATTERN
  local window=$1 x=$2 y=$3 pattern=$4
  for attempt in 1 2; do
    client_click "$window" "$x" "$y"
    for _ in $(seq 20); do
      visible "$pattern" && { wait_window "$pattern"; return 0; }
      sleep 0.2
    done
  done
  wait_window "$pattern"
}
keys() {  # keys WINDOW KEY...
  local window=$1
  shift
  xdotool windowfocus "$window" 2>/dev/null || true
  xdotool key --delay 80 "$@"
  sleep 0.3
}
# A region of a page as pixels, to see whether a text there changed.
region() {  # region WINDOW X Y W H
  local window=$1 x=$2 y=$3 w=$4 h=$5
  eval "$(xdotool getwindowgeometry --shell "$window")"
  local border=$(((WIDTH - 496) / 2))
  local caption=$((HEIGHT - 360 - border))
  import -window root -crop "${w}x${h}+$((X + border + x))+$((Y + caption + y))" rgb:- | md5sum
}

NEXT="353 338" BACK="277 338" CANCEL="442 338"
title='Wizard Test'

run_setup() {  # run_setup [NAME=VALUE ...]
  rm -f "$work/setup/state.dat" "$work/exit.txt"
  ("$KOX_WINE" "$runner" "$(winpath "$work/setup/setup.exe")" "$@" >"$work/exit.txt" 2>/dev/null) &
  setup_pid=$!
}
exit_code() {
  wait "$setup_pid" || true
  sed -n 's/^exit code: //p' "$work/exit.txt" | tr -d '\r'
}
state_value() {  # the value after a name line in the state file
  tr -d '\r' <"$work/setup/state.dat" | awk -v name="$1" 'found { print; exit } $0 == name { found = 1 }'
}
selection_of() {  # the selection line of a component
  local lines names count index
  mapfile -t lines < <(tr -d '\r' <"$work/setup/state.dat")
  for ((index = 0; index < ${#lines[@]}; index++)); do
    [ "${lines[index]}" = "\$" ] && break
  done
  count=$index
  for ((index = 0; index < count; index++)); do
    if [ "${lines[index]}" = "$1" ]; then echo "${lines[count + 1 + index]}"; return; fi
  done
}

echo "== a walk through every page"
run_setup
page=$(wait_window "^Welcome - $title")
keys "$page" alt+F4
sleep 1
visible "^Welcome - $title" && echo "ok: Alt+F4 leaves the waiting page open" || fail "Alt+F4 closed the welcome page"
page=$(go "$page" $NEXT "^License Agreement - $title")
client_click "$page" $NEXT  # disabled until the licence is accepted
sleep 1
visible "^Destination Folder" && fail "Next worked before the licence was accepted" || echo "ok: Next waits for the licence"
client_click "$page" 28 260  # "I accept"
page=$(go "$page" $NEXT "^Destination Folder - $title")
client_click "$page" 437 110  # Browse...
browser=$(wait_window "^Browse for Folder")
keys "$browser" Down Return  # the folder after the target's nearest existing folder
sleep 0.5
visible "^Browse for Folder" && fail "the folder browser stayed open"
client_click "$page" 120 180  # the organisation edit
keys "$page" End shift+Home
xdotool type --delay 60 "Brantwick Testing"
sleep 0.3
page=$(go "$page" $NEXT "^Custom Setup - $title")
before=$(region "$page" 150 264 200 16)
client_click "$page" 150 240  # the feature tree, below its last node
keys "$page" End Menu
sleep 0.5
keys "$page" u  # "Entire feature will be &unavailable"
sleep 0.5
after=$(region "$page" 150 264 200 16)
[ "$before" != "$after" ] && echo "ok: the required space changed" || fail "the required-space text did not change"
page=$(go "$page" $NEXT "^Ready to Install - $title")
page=$(go "$page" $BACK "^Custom Setup - $title")
visible "^Ready to Install" && fail "Back left the ready page on screen"
page=$(go "$page" $NEXT "^Ready to Install - $title")
client_click "$page" $CANCEL
box=$(wait_window "^$title - Velmora Wizard\$")
keys "$box" n  # No: the wizard stays
sleep 0.5
visible "^Ready to Install - $title" && echo "ok: No keeps the page" || fail "No left the page"
page=$(go "$page" $NEXT "^Completed - $title")  # Install
client_click "$page" $NEXT  # Finish
check "exit code" "$(exit_code)" "0"
target=$(state_value TARGETDIR)
case "$target" in
  "C:\\Program Files\\Wizard Test") fail "browsing did not change TARGETDIR" ;;
  C:\\*\\"Wizard Test") echo "ok: TARGETDIR from the folder browser ($target)" ;;
  *) fail "TARGETDIR is '$target'" ;;
esac
check "COMPANY" "$(state_value COMPANY)" "Brantwick Testing"
check "LICENSE" "$(state_value LICENSE)" "TRUE"
check "RESULT" "$(state_value RESULT)" "NEXT"
check "Docs" "$(selection_of Docs)" "FALSE"
check "Program\\Core" "$(selection_of 'Program\Core')" "TRUE"

echo "== cancel on the first page"
run_setup
page=$(wait_window "^Welcome - $title")
client_click "$page" $CANCEL
box=$(wait_window "^$title - Velmora Wizard\$")
keys "$box" y
check "exit code" "$(exit_code)" "7"
check "RESULT" "$(state_value RESULT)" "CANCEL"

echo "== a progress page over a long search, cancelled"
run_setup MODE=progress
page=$(wait_window "^Installing - $title")
sleep 1.5
first=$(region "$page" 20 80 456 60)
sleep 2.2
second=$(region "$page" 20 80 456 60)
[ "$first" != "$second" ] && echo "ok: the page follows the search" || fail "the progress page did not change"
client_click "$page" $CANCEL
box=$(wait_window "^$title - Velmora Wizard\$")
cancelled_at=$(date +%s)
keys "$box" y
# The wait may report the cancel in a box of its own ("Setup cancelled"): it is answered.
for _ in $(seq 100); do
  kill -0 "$setup_pid" 2>/dev/null || break
  for id in $(xdotool search --onlyvisible --name 'Velmora Wizard$' 2>/dev/null || true); do
    [[ $(xdotool getwindowname "$id" 2>/dev/null) == Installing* ]] || keys "$id" Return
  done
  sleep 0.2
done
took=$(($(date +%s) - cancelled_at))
[ "$took" -lt 15 ] && echo "ok: the search stopped ${took}s after the cancel" || fail "the search went on ${took}s after the cancel"
check "exit code" "$(exit_code)" "8"
check "ABORTEDONERROR" "$(state_value ABORTEDONERROR)" "TRUE"

[ "$failures" -eq 0 ] && echo "wizard end-to-end: all passed" || echo "wizard end-to-end: $failures failed"
[ "$failures" -eq 0 ]

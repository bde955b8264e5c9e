#!/usr/bin/env bash
# Walks through the demo setup's wizard as a person would (run inside
# scripts/with-display.sh; used by scripts/demo.sh):
#   drive-demo.sh KOX_RUN.EXE SETUP.EXE LOG_SWITCH [PHOTO_FOLDER]
# With a photo folder every page is photographed into it as NN-name.png.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/wine-env.sh"
runner=$1 setup=$2 log=$3 photos=${4:-}

"$KOX_WINE" "$runner" "$setup" "$log" &
setup_pid=$!
caption='^Velmora Demo Setup - Velmora Wizard$'
shown=()

# Waits for a page window not seen before (all demo pages share one caption).
next_page() {  # [tries of 0.2 s, default 150]; with a count, returns 1 when none came
  local id known
  for _ in $(seq "${1:-150}"); do
    for id in $(xdotool search --onlyvisible --name "$caption" 2>/dev/null || true); do
      known=0
      for seen in "${shown[@]}"; do [ "$seen" = "$id" ] && known=1; done
      if [ "$known" = 0 ]; then
        shown+=("$id")
        sleep 0.5
        page=$id
        return 0
      fi
    done
    sleep 0.2
  done
  [ -n "${1:-}" ] && return 1
  echo "drive-demo: no new page appeared" >&2
  kill "$setup_pid" 2>/dev/null || true
  exit 1
}
photo() {  # photo NN-name
  [ -z "$photos" ] && return 0
  import -window "$page" "$photos/$1.png"
  echo "drive-demo: $photos/$1.png"
}
# Pages are 496 x 360 client pixels inside the frame Wine draws.
click() {
  local WIDTH HEIGHT X Y SCREEN WINDOW
  eval "$(xdotool getwindowgeometry --shell "$page")"
  local border=$(((WIDTH - 496) / 2))
  xdotool mousemove --window "$page" $((border + $1)) $((HEIGHT - 360 - border + $2)) click 1
  sleep 0.4
}
keys() {
  xdotool windowfocus "$page" 2>/dev/null || true
  xdotool key --delay 100 "$@"
  sleep 0.4
}
NEXT="353 338"

next_page; photo 01-welcome; click $NEXT
next_page; click 28 266; photo 02-license; click $NEXT
next_page
click 120 172; xdotool type --delay 50 "Ada Lovelace"
click 360 172; xdotool type --delay 50 "Brantwick"
photo 03-destination; click $NEXT
next_page
click 150 240   # the feature tree: its plug-ins will be installed too
keys Home Down Menu
keys e
click 150 100
photo 04-components; click $NEXT
next_page; photo 05-ready; click $NEXT
# The installation may end before its progress page can be photographed: the
# page after "ready" is taken at once, and when no other page follows, it was
# the finish page already.
next_page; photo 06-progress 2>/dev/null || echo "drive-demo: the progress page was gone before its photograph"
if next_page 100; then
  photo 07-finish
elif [ -n "$photos" ]; then
  [ -e "$photos/06-progress.png" ] && mv "$photos/06-progress.png" "$photos/07-finish.png"
  echo "drive-demo: the installation ended before its progress page could be photographed"
fi
click $NEXT
wait "$setup_pid"

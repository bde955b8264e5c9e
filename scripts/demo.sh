#!/usr/bin/env bash
# Builds the demo setup from examples/demo and performs the typical run under
# Wine: installs the product (files, a registry value and a shortcut, through
# Windows Installer), shows what was installed and where, runs the setup again
# (maintenance), then removes the product and shows that nothing is left.
#   scripts/demo.sh [--silent | --gui]
# Without --silent the wizard runs on a private display and is walked through
# as a person would (scripts/drive-demo.sh, with xdotool); --gui also
# photographs every page into demo-out/NN-name.png.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
silent=
gui=
[ "${1:-}" = "--silent" ] && silent=/s
[ "${1:-}" = "--gui" ] && gui=1

if [ "$(id -u)" = 0 ]; then scripts/bootstrap.sh; else scripts/wine-prefix.sh ensure; fi
# KOX_DEMO_BUILT=1: the deliverables in out/ are current (scripts/build.sh ran).
[ "${KOX_DEMO_BUILT:-0}" = 1 ] || scripts/build.sh >/dev/null
source scripts/wine-env.sh
if [ "$KOX_WINE32_OK" = 1 ]; then arch=win32; else
  arch=win64
  echo "demo: this machine cannot run 32-bit programs; using the x86_64 build of the engine" >&2
fi

out=$root/demo-out
rm -rf "$out"
mkdir -p "$out"
# koxbuild makes the engine with its package, the archive and the installer
# database (authored from the recorded commands of the script).
out/host/koxbuild build examples/demo/setup.src -o "$out/setup.exe" \
  --stub "out/$arch/koxstub.exe" --lib "out/$arch/kox.lib" \
  --res-dir examples/demo/files --author-msi examples/demo/files
# The media's source marker: a file named after the product code.
product=$(sed -n 's/^product-code = //p' examples/demo/setup.src)
mkdir -p "$out/data"
echo > "$out/data/$product"
echo "== built $out:"
ls -l "$out"

runner=$(find "build/$arch/tests/e2e" -name kox_run.exe | head -n 1)
winout="Z:${out//\//\\}"
export KOX_WINEPREFIX=${KOX_WINE_ROOT:-/var/tmp/kox-wine}/win64-display
drive_c=$KOX_WINEPREFIX/drive_c
target="$drive_c/Program Files/Velmora Demo"
wine_in() { scripts/with-display.sh "$KOX_WINE" "$@"; }
registry() {  # prints what the product wrote into the registry (both views); false when nothing
  local view root found=1
  for view in 32 64; do
    if wine_in reg query 'HKCU\Software\Brantwick\Velmora Demo' /reg:$view 2>/dev/null | tr -d '\r' \
         | grep -i installpath; then found=0; break; fi
  done
  for root in HKLM HKCU; do
    for view in 32 64; do
      if wine_in reg query "$root\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Velmora Demo" \
           /reg:$view 2>/dev/null | tr -d '\r' | grep -E 'Publisher|Contact|DisplayVersion|UninstallString'; then
        found=0; break 2
      fi
    done
  done
  return $found
}
show_installed() {
  echo "-- the script's report"; tr -d '\r' < "$out/report.txt"; echo
  echo "-- files in C:\\Program Files\\Velmora Demo"; ls -l "$target" 2>/dev/null || echo "(none)"
  echo "-- registry (the product's value and its uninstall entry)"; registry || echo "(none)"
  echo "-- the engine cache"; ls "$drive_c/ProgramData/$(sed -n 's/^revision-code = //p' examples/demo/setup.src)" 2>/dev/null || echo "(none)"
}

if registry >/dev/null 2>&1; then
  echo "== an earlier demo left the product installed: removing it first"
  scripts/with-display.sh "$KOX_WINE" "$runner" "$winout\\setup.exe" /s REMOVE=TRUE MODIFY=FALSE
fi
rm -f "$out/report.txt"
echo "== first run: installation ($( [ -n "$silent" ] && echo silent || echo "through the wizard"))"
if [ -n "$silent" ]; then
  scripts/with-display.sh "$KOX_WINE" "$runner" "$winout\\setup.exe" $silent "/l=$winout\\trace.log"
else
  KOX_PRIVATE_DISPLAY=1 scripts/with-display.sh scripts/drive-demo.sh "$runner" "$winout\\setup.exe" \
    "/l=$winout\\trace.log" "${gui:+$out}"
fi
show_installed
echo "== trace log of the first run (its start)"
# UTF-16LE; Wine's msi.dll writes its own lines in 8-bit text over the start
# of the file, so those are shown as they are.
python3 - "$out/trace.log" <<'PY' | head -n 40
import sys
data = open(sys.argv[1], "rb").read()
cut = 0
if not data.startswith(b"\xff\xfe"):
    cut = next((i + 2 for i in range(0, len(data) - 1, 2) if data[i:i + 2] == b"\n\x00"), 0)
    sys.stdout.write(data[:cut].decode("latin-1"))
sys.stdout.write(data[cut:].decode("utf-16-le", "replace").replace("\r", ""))
PY

rm -f "$out/report.txt"
echo "== second run: maintenance (silent)"
scripts/with-display.sh "$KOX_WINE" "$runner" "$winout\\setup.exe" /s "/l=$winout\\trace2.log"
show_installed

rm -f "$out/report.txt"
echo "== third run: removal (silent, as the uninstall entry starts it)"
scripts/with-display.sh "$KOX_WINE" "$runner" "$winout\\setup.exe" /s "/l=$winout\\trace3.log" REMOVE=TRUE MODIFY=FALSE
show_installed
left=0
[ -e "$target/readme.txt" ] && left=1
revision=$(sed -n 's/^revision-code = //p' examples/demo/setup.src)
[ -e "$drive_c/ProgramData/$revision" ] && { echo "the engine cache $revision is still there"; left=1; }
if registry >/dev/null 2>&1; then left=1; fi
if [ "$left" = 0 ]; then echo "== removed: nothing of the product is left behind"; else echo "== something was left behind" >&2; exit 1; fi

#!/usr/bin/env bash
# Silent install of a 2,000-file product under Wine: the engine's "Apply
# Changes" against msiexec /i /qn with the same properties on the same
# database, in the same run. Prints both times and their ratio (target: the
# engine at most 1.15 times msiexec's time). The product's files lie beside
# the setup in its data folder (koxbuild --media data): the engine's run reads
# them there; msiexec, given the database as shipped, reads its cabinet.
#   bench/msi/install_bench.sh BUILD_DIR [FILES]
# BUILD_DIR is a Windows build tree with koxstub, kox.lib and the host
# koxbuild (built by the msi tests: BUILD_DIR/host-koxbuild).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "$1" && pwd)
files=${2:-2000}
source "$root/scripts/wine-env.sh"
koxbuild=$build/host-koxbuild/tools/koxbuild/koxbuild
stub=$build/engine/startup/koxstub.exe
lib=$(find "$build" -name kox.lib -path '*bin*' | head -n 1)
work=$(mktemp -d /tmp/kox-msi-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
winpath() { local p=${1//\//\\}; echo "Z:$p"; }

# The product: one "Install Files" command over FILES small files.
mkdir -p "$work/media/bin" "$work/setup" "$work/res"
printf 'Velmora Bench\r\n' >"$work/res/about.txt"
for ((i = 0; i < files; i++)); do printf 'file %d\r\n' "$i" >"$work/media/bin/file$i.txt"; done
cat >"$work/setup.src" <<SRC
[setup]
title = Velmora Bench
product-code = {7B1E2C40-5A61-4D2E-9F30-1C2D3E4F5AB0}
revision-code = {7B1E2C40-5A61-4D2E-9F30-1C2D3E4F5BB0}
publisher = Brantwick
version = 1.0

[script]
command = Install Files
media = bin\\
param = *.txt
param =
param = \$TARGETDIR\$

command = Apply Changes
param = Progress
param = RESULT
param = TRUE
param = FALSE
SRC
"$koxbuild" build "$work/setup.src" -o "$work/setup/setup.exe" --stub "$stub" --lib "$lib" \
  --res-dir "$work/res" --author-msi "$work/media" --media data >/dev/null
target=$(winpath "$work/target")

seconds() { local start=$EPOCHREALTIME; "$@" >/dev/null 2>&1 || true; echo "$EPOCHREALTIME - $start" | bc; }
installed() { [ -f "$work/target/file$((files - 1)).txt" ]; }

product={7B1E2C40-5A61-4D2E-9F30-1C2D3E4F5AB0}
remove() {  # not timed: the product off the machine again
  "$KOX_WINE" msiexec /x "$product" /qn >/dev/null 2>&1 || true
  rm -rf "$work/target"
}
engine_run() {
  local took
  took=$(seconds "$KOX_WINE" "$(winpath "$work/setup/setup.exe")" /s "TARGETDIR=$target\\")
  installed || { echo "bench: the engine did not install the product" >&2; exit 1; }
  echo "$took"
}
msiexec_run() {
  local took
  took=$(seconds "$KOX_WINE" msiexec /i "$(winpath "$work/setup/setup.msi")" /qn ALLUSERS=1 ADDLOCAL=ALL REBOOT=R \
         "SRCDIR=$(winpath "$work/setup/data")\\" "${properties[@]}")
  installed || { echo "bench: msiexec did not install the product" >&2; exit 1; }
  echo "$took"
}
smaller() { if (($(echo "$1 < $2" | bc))); then echo "$1"; else echo "$2"; fi; }

# The engine's first install gives the run properties msiexec gets too.
remove
first=$(engine_run)
cache=$(find "$WINEPREFIX" -path '*{7B1E2C40-5A61-4D2E-9F30-1C2D3E4F5BB0}/setup.par' 2>/dev/null | head -n 1)
properties=()
if [ -n "$cache" ]; then
  mapfile -t lines < <(tr -d '\r' <"$cache")
  for ((i = 0; i + 1 < ${#lines[@]}; i += 2)); do properties+=("${lines[i]}=${lines[i + 1]}"); done
fi
remove
# msiexec on the same database and the same media, with the same properties.
# The first installation of a session is slow for either (caches, the
# installer's own first-use work): both are timed in alternating rounds and
# the best of each counts.
engine=$first
msi=$(msiexec_run)
remove
for round in 1 2 3; do
  engine=$(smaller "$engine" "$(engine_run)")
  remove
  msi=$(smaller "$msi" "$(msiexec_run)")
  remove
done

echo "files: $files"
echo "engine (setup.exe /s, Apply Changes), best of 4: ${engine}s"
echo "msiexec /i /qn, best of 4:                       ${msi}s"
echo "ratio: $(echo "scale=3; $engine / $msi" | bc) (target: at most 1.15)"

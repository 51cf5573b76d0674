#!/bin/sh
# Starts the workstation on a virtual X display, as a user starts it, with
# folders of its own, and waits (at most 60 s) until its main window is mapped
# and the DICOM toolkit configuration of a fresh install exists; then ends it.
#   program-window-test.sh <program> <scratch folder> <window caption> [unwritable-settings]
# With unwritable-settings the common settings folder holds the files of an
# earlier start, a receiving-service settings file among them that loading
# would write back, and nothing can be written there (as root: a small
# memory file system of the program's own, full; else a folder and files
# without write permission).
set -u
program="$1"
scratch="$2"
caption="$3"
mode="${4:-}"
rm -rf "$scratch"
mkdir -p "$scratch/common" "$scratch/config" "$scratch/runtime" "$scratch/tmp"
chmod 700 "$scratch/runtime"
export VELM_COMMON_DIR="$scratch/common" XDG_CONFIG_HOME="$scratch/config" XDG_RUNTIME_DIR="$scratch/runtime"
export TMPDIR="$scratch/tmp"
# The real display, not the offscreen one the widget tests use.
unset QT_QPA_PLATFORM

if [ "$mode" = unwritable-settings ]; then
  settings="$scratch/common/Config"
  mkdir -p "$settings"
  printf '[Network]\nListenPort = 104\n[Storage_SCP_Service_List]\nServices = STANDARD_MR\n' >"$settings/merge.ini"
  # Titles lose the characters they cannot hold when loaded: "MY AE!" is
  # written back as MYAE.
  printf '[ReceptorSettings]\nAETitle=MY AE!\nquillPort=65431\n' >"$settings/Receptor.ini"
  if [ "$(id -u)" = 0 ] && command -v unshare >/dev/null; then
    cp -a "$settings" "$scratch/seed"
    unshare --mount --propagation private sh -c \
      'set -e; mount -t tmpfs -o size=1m velmconf "$0"; cp -a "$1"/. "$0"/;
       dd if=/dev/zero of="$0/filler" bs=4k 2>/dev/null || true; shift; exec "$@"' \
      "$settings" "$scratch/seed" "$program" >"$scratch/output.txt" 2>&1 &
  else
    chmod 444 "$settings"/*.ini
    chmod 555 "$settings"
    "$program" >"$scratch/output.txt" 2>&1 &
  fi
else
  "$program" >"$scratch/output.txt" 2>&1 &
fi
pid=$!
mapped=""
i=0
while [ $i -lt 600 ]; do
  id=$(xwininfo -root -tree 2>/dev/null | grep -F "\"$caption\"" | awk '{print $1}' | head -n 1)
  if [ -n "$id" ] && xwininfo -id "$id" 2>/dev/null | grep -q "Map State: IsViewable" &&
    [ -f "$scratch/common/Config/merge.ini" ]; then
    mapped=yes
    break
  fi
  if ! kill -0 "$pid" 2>/dev/null; then
    echo "the program ended before its window showed:"
    cat "$scratch/output.txt"
    exit 1
  fi
  sleep 0.1
  i=$((i + 1))
done
kill "$pid" 2>/dev/null
wait "$pid" 2>/dev/null
[ "$mode" = unwritable-settings ] && [ "$(id -u)" != 0 ] && chmod -R u+w "$scratch/common/Config"
if [ -z "$mapped" ]; then
  echo "no mapped window \"$caption\" (or no merge.ini) within 60 s; windows:"
  xwininfo -root -tree 2>/dev/null | head -n 40
  echo "the program's output:"
  cat "$scratch/output.txt"
  exit 1
fi
echo "main window \"$caption\" mapped, merge.ini written"

#!/bin/sh
# Starts the workstation on a virtual X display, as a user starts it, on a
# folder of one series (-ipath); waits (at most 60 s) until its main window is
# mapped, then takes a picture of it and checks that the image window's
# picture area (the top left of the frame, below menu and tool bars) is not
# one uniform colour, as the empty frame is.
#   program-series-test.sh <program> <scratch folder> <window caption> <series folder>
set -u
program="$1"
scratch="$2"
caption="$3"
series="$4"
rm -rf "$scratch"
mkdir -p "$scratch/common" "$scratch/config" "$scratch/runtime" "$scratch/tmp"
chmod 700 "$scratch/runtime"
export VELM_COMMON_DIR="$scratch/common" XDG_CONFIG_HOME="$scratch/config" XDG_RUNTIME_DIR="$scratch/runtime"
export TMPDIR="$scratch/tmp"
unset QT_QPA_PLATFORM

"$program" -ipath "$series" >"$scratch/output.txt" 2>&1 &
pid=$!
id=""
i=0
while [ $i -lt 600 ]; do
  id=$(xwininfo -root -tree 2>/dev/null | grep -F "\"$caption\"" | awk '{print $1}' | head -n 1)
  if [ -n "$id" ] && xwininfo -id "$id" 2>/dev/null | grep -q "Map State: IsViewable"; then
    break
  fi
  id=""
  if ! kill -0 "$pid" 2>/dev/null; then
    echo "the program ended before its window showed:"
    cat "$scratch/output.txt"
    exit 1
  fi
  sleep 0.1
  i=$((i + 1))
done
if [ -z "$id" ]; then
  echo "no mapped window \"$caption\" within 60 s"
  kill "$pid" 2>/dev/null
  exit 1
fi
# The series loads at the first activation; give the picture time to show.
spread=0
i=0
while [ $i -lt 100 ]; do
  sleep 0.2
  import -window "$id" "$scratch/main.png" 2>/dev/null || continue
  spread=$(convert "$scratch/main.png" -crop 200x200+20+110 +repage -colorspace Gray \
    -format "%[fx:standard_deviation>0.01?1:0]" info: 2>/dev/null)
  [ "$spread" = 1 ] && break
  i=$((i + 1))
done
kill "$pid" 2>/dev/null
wait "$pid" 2>/dev/null
if [ "$spread" != 1 ]; then
  echo "the picture area of the main window is uniform: no image window shows the series"
  cat "$scratch/output.txt"
  exit 1
fi
echo "main window \"$caption\" shows an image window of $series"

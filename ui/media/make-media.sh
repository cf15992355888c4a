#!/usr/bin/env bash
# Regenerates the page's sounds and fireplace picture into ui/public/.
# Deterministic: the same files come out on every run. The outputs are
# committed, so building the page needs none of these tools.
# Needs Debian's lame, gifsicle and python3 with numpy, scipy and PIL
# (all listed in scripts/install-deps).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
public=$here/../public
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python=/usr/bin/python3 # Debian's interpreter, which has numpy, scipy and PIL

"$python" "$here/sounds.py" "$work"

# encode: name, lame options, frame count. -t leaves out the info frame, and
# lame writes no tag block unless asked, so each file starts with audio.
encode() {
  local name=$1 frames=$2
  shift 2
  lame -S -t --cbr -m j -q 0 --noreplaygain "$@" "$work/$name.wav" "$work/$name.mp3"
  "$python" "$here/mp3_trim.py" "$work/$name.mp3" "$public/$name.mp3" "$frames"
}
encode fireplace 24130 -b 256
encode work_end 1300 -b 256
encode break_end 295 -b 160

"$python" "$here/fireplace_gif.py" "$work/frames.gif"
# Frames after the first keep only the pixels that change, with the rest transparent.
gifsicle --optimize=2 --loopcount=forever --delay=4 "$work/frames.gif" -o "$public/fireplace.gif"

# The pictures of the flat painting path, derived from the committed fireplace.gif.
"$python" "$here/fireplace_layers.py" "$public/fireplace.gif" "$work" "$here/../src/fireplace-layers.css"
cp "$work/fireplace-still.png" "$work/fireplace-still-blur.png" "$work/fireplace-layers.png" "$public/"

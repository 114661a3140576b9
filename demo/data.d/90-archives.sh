#!/usr/bin/env bash
# Runs last, so that it packs what every other step wrote: the picture, sound-effect and voice
# folders become archives named like the folders (the music stays loose). A file where a folder
# is expected is read as an archive, so "pic/bg/x.pgx" reaches the member with or without the
# archive keys of "config.cfg", which this step writes: the archives, the loose scenario and
# music folders, and the extra data folder "append" ("archive/add"), whose "alias" file adds it
# to the "pic" prefix.
# Usage: 90-archives.sh <output folder> <work folder> <demo folder>; $VDATA is the data tool.
set -euo pipefail
out=$1
work=$2
: "${VDATA:?the data tool}"

# Loose parts at the top serve runs without archive keys; with them "parts" leads into the
# picture archive, so the archive holds them as well.
if [ -d "$out/parts" ]; then
  mkdir -p "$out/pic/parts"
  cp -rn "$out/parts/." "$out/pic/parts/"
fi
keys=""
: >"$out/.archives"
for name in pic se voice; do
  [ -d "$out/$name" ] || continue
  "$VDATA" pack "$out/$name" "$work/$name.arc"
  rm -rf "${out:?}/$name"
  mv "$work/$name.arc" "$out/$name"
  echo "$name" >>"$out/.archives"
  keys+="$name=$name"$'\n'
done
mkdir -p "$out/append" "$out/save" "$out/savestream"
printf 'pic' >"$out/append/alias"
keys+="scenario=scenario"$'\n'"music=music"$'\n'"add=append"$'\n'

# The [archive] section is replaced; the rest of an existing file (module folder, window
# position) stays. The program finds its modules beside itself, so a new file names none.
cfg="$out/config.cfg"
{
  if [ -f "$cfg" ]; then
    tr -d '\r' <"$cfg" | awk '/^\[/ { skip = (tolower($0) == "[archive]") } !skip'
  fi
  printf '[archive]\n%s' "$keys"
} | sed 's/$/\r/' >"$cfg.tmp"
mv "$cfg.tmp" "$cfg"

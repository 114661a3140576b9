#!/usr/bin/env bash
# vdata_test.sh <vdata> <module folder>: the data tool end to end. Packs a folder, reads every
# member back, reaches into a nested archive through a pipe, round-trips LZSS and the sealed
# container, dumps a state-database block, sets a WAV's loop cue and wraps it as Ogg Vorbis,
# packs pictures and a character picture file, and checks that damaged input and wrong arguments
# give one line and a non-zero exit.
set -euo pipefail
vdata=$1
export VESK_MODULE_DIR=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

fail() { echo "FAIL: $*" >&2; exit 1; }
# Runs a command that must fail: non-zero exit, exactly one line on stderr, nothing on stdout.
refuses() {
  local out err rc=0
  out=$("$@" 2>err.txt) || rc=$?
  [ "$rc" -ne 0 ] || fail "succeeded: $*"
  [ -z "$out" ] || fail "wrote output: $*"
  [ "$(wc -l < err.txt)" -eq 1 ] || fail "not one error line: $*: $(cat err.txt)"
}

mkdir -p src/bg/sub src/snd inner/deep
head -c 300001 /dev/urandom > src/snd/long.ogg
printf 'hello' > src/bg/a.txt
printf '' > src/bg/sub/empty
printf 'deep data' > inner/deep/x.bin
"$vdata" pack inner src/inner.v2

"$vdata" pack src data.v2
listing=$("$vdata" list data.v2)
for f in bg/a.txt bg/sub/empty snd/long.ogg inner.v2; do
  upper=$(printf '%s' "$f" | tr a-z A-Z)
  grep -q " $upper\$" <<<"$listing" || fail "not listed: $f"
  "$vdata" extract data.v2 "$f" out.bin
  cmp -s out.bin "src/$f" || fail "differs: $f"
done
[ "$("$vdata" extract data.v2 inner.v2 - | "$vdata" extract - deep/x.bin)" = "deep data" ] || fail "nested"

"$vdata" lzss-pack src/snd/long.ogg packed
"$vdata" lzss-unpack 300001 packed unpacked
cmp -s unpacked src/snd/long.ogg || fail "lzss"
"$vdata" lzss-unpack 0 < packed | cmp -s - src/snd/long.ogg || fail "lzss counted"
"$vdata" seal src/snd/long.ogg sealed
"$vdata" unseal sealed | cmp -s - src/snd/long.ogg || fail "seal"

# A state-database block: the root with v = 5 and the child n holding s = "hello".
le() { local v=$(( $1 & 0xFFFFFFFF )) i; for i in 0 8 16 24; do printf "\\x$(printf %02x $(( (v >> i) & 255 )))"; done; }
{ printf CDBD; for v in 4 103 13  0 0 -1 -1 0 0  1 0 0 1 0 4  3 0 0 -1 0 0  5 0 2 16 4 9; do le "$v"; done
  printf '\0v\0n\0s\0'; le 5; le 5; printf hello; } > block
printf '+/\n      - v=5\n      +/n\n            - s="hello"\n' > block.txt
"$vdata" dump block dumped.txt
cmp -s dumped.txt block.txt || fail "dump"
"$vdata" dump < block | cmp -s - block.txt || fail "dump from standard input"

# A WAV gets a "loop" cue, then becomes Ogg Vorbis in a WAV (format tag 0x7656) keeping it.
{ printf RIFF; le $((36 + 16000)); printf 'WAVEfmt '; le 16; printf '\x01\x00\x01\x00'; le 8000; le 16000
  printf '\x02\x00\x10\x00data'; le 16000; head -c 16000 /dev/urandom; } > noise.wav
"$vdata" wav-loop 4000 noise.wav looped.wav
grep -q labl looped.wav && grep -q loop looped.wav || fail "wav-loop"
"$vdata" wav-vorbis 0.3 < looped.wav > vorbis.wav
[ "$(head -c 22 vorbis.wav | tail -c 2 | od -An -tx1 | tr -d ' ')" = "5676" ] || fail "vorbis format tag"
grep -q OggS vorbis.wav && grep -q loop vorbis.wav || fail "wav-vorbis"
refuses "$vdata" wav-loop 8000 noise.wav past.wav
refuses "$vdata" wav-vorbis 2 noise.wav loud.wav
refuses "$vdata" wav-vorbis 0.3 vorbis.wav twice.wav
refuses "$vdata" wav-loop 10 src/bg/a.txt not.wav

head -c 1000 data.v2 > cut.v2
refuses "$vdata" list cut.v2
refuses "$vdata" extract data.v2 nosuch
refuses "$vdata" lzss-unpack 300002 packed
refuses "$vdata" lzss-unpack twelve packed
head -c 100 sealed > cut.sealed
refuses "$vdata" unseal cut.sealed
refuses "$vdata" dump src/bg/a.txt
refuses "$vdata" pack nosuchfolder x.v2
refuses "$vdata" list missing.v2
refuses "$vdata" frobnicate
refuses "$vdata" pack src
refuses "$vdata" dump block out extra
refuses "$vdata" -k nonsense list data.v2
refuses "$vdata" -k '{00000000-0000-0000-0000-000000000001}' list data.v2
# Pictures: a raw .pgx of 2 x 2 pixels with alpha made by hand, to PNG; the PNG and a layout
# description packed into a .pgx; that unpacked and packed again gives the same file.
{ printf 'PGX\x1a'; printf '\x01\x00\x01\x00'; le 2; le 2; le 0; le 16
  printf '\x10\x20\x30\xff\x40\x50\x60\x80\x70\x80\x90\x00\xa0\xb0\xc0\x01'; } > raw.pgx
"$vdata" pgx-unpack raw.pgx raw.png
cat > layout.json <<'JSON'
{"cells": {"num": 2, "width": 1, "height": 2},
 "layers": {"%text": [{"rect": [0, 0, 2, 1], "option": "左"}]}}
JSON
"$vdata" pgx-pack raw.png packed.pgx layout.json
"$vdata" pgx-unpack packed.pgx back.png back.json
"$vdata" pgx-pack back.png - back.json | cmp -s - packed.pgx || fail "pgx round trip"
grep -q '"option": "左"' back.json || fail "layout description: $(cat back.json)"
"$vdata" pgx-pack raw.png plain.pgx
"$vdata" pgx-unpack plain.pgx - | "$vdata" pgx-pack - - | cmp -s - plain.pgx || fail "pgx without layout"
echo '{"cells": {"num": 2}}' > bad.json
refuses "$vdata" pgx-pack raw.png x.pgx bad.json
refuses "$vdata" pgx-pack layout.json x.pgx
refuses "$vdata" pgx-unpack plain.pgx x.png x.json
head -c 30 packed.pgx > cut.pgx
refuses "$vdata" pgx-unpack cut.pgx x.png
# A character picture file from its description: the layer pictures become members, the
# description the "info" block.
mkdir -p chara/pic
cp raw.png chara/pic/body.png
cat > chara/stand.json <<'JSON'
{"rect": [0, 0, 2, 2], "faces": {"1": 0},
 "bases": {"0": {"cloth": {"制服": ["body"]}, "face": {"1": ["body"]}}},
 "layers": {"body": {"file": "pic/body.png", "rect": [0, 0, 2, 2], "option": "eye"}}}
JSON
"$vdata" stx-pack chara/stand.json stand.stx
"$vdata" extract stand.stx body.png | cmp -s - raw.png || fail "stx-pack member"
"$vdata" extract stand.stx info | "$vdata" dump | grep -q 'filename="body.png"' ||
  fail "stx-pack info: $("$vdata" extract stand.stx info | "$vdata" dump)"
echo '{"rect": [0, 0, 2, 2], "layers": {"body": {"file": "pic/none.png"}}}' > chara/bad.json
refuses "$vdata" stx-pack chara/bad.json x.stx
# The project's tables: the table database and each listed scenario table, compiled.
mkdir -p project
printf '%%filename%%,%%macro%%\r\nopening,\r\n' > project/_project.csv
printf '%%line%%,%%seq%%,%%text%%\r\n1,@opening,\r\n2,,hello\r\n' > project/opening.csv
"$vdata" pack-tables project tables.v2
[ "$("$vdata" list tables.v2 | awk '{print $2}' | tr '\n' ' ')" = "OPENING TABLEDATA " ] || fail "pack-tables members"
"$vdata" extract tables.v2 tabledata | "$vdata" dump | grep -q 'files="opening"' ||
  fail "pack-tables database: $("$vdata" extract tables.v2 tabledata | "$vdata" dump)"
"$vdata" extract tables.v2 opening | head -c 4 | grep -q '^BCS' || fail "pack-tables compiled table"
printf 'gone,\r\n' >> project/_project.csv
refuses "$vdata" pack-tables project x.v2
refuses "$vdata" pack-tables nosuchfolder x.v2
# The debugging link: nothing listens at the socket, or the request is not understood.
refuses "$vdata" -s "$work/none.sock" link-send from opening 2
refuses "$vdata" -s "$work/none.sock" link-send this project/opening.csv
refuses "$vdata" link-send sideways x
[ ! -e x.v2 ] && [ ! -e x.pgx ] && [ ! -e x.png ] && [ ! -e x.stx ] || fail "left a file behind"
echo "vdata: all checks passed"

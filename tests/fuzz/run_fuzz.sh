#!/usr/bin/env bash
# run_fuzz.sh <fuzzer> <seed corpus folder> <seconds>
set -euo pipefail
fuzzer=$1 seeds=$2 seconds=$3
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$seeds"
exec_args=(-max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 -print_final_stats=0)
"$fuzzer" "${exec_args[@]}" "$scratch" "$seeds" 2>"$scratch.log" || { tail -50 "$scratch.log"; rm -f "$scratch.log"; exit 1; }
tail -1 "$scratch.log"; rm -f "$scratch.log"

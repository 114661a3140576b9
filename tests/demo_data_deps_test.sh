#!/usr/bin/env bash
# Checks that the demo data's build step depends on everything it is made from, so that a change
# of any of them builds the data again: every file under demo/, the list of those files (a removed
# one changes it), and each tool given. Hidden files are inputs too, but an editor's may appear
# after the build, so they are not required here.
# Usage: demo_data_deps_test.sh <build folder> <demo folder> <stamp> <tool>...; the build uses Ninja
# ($NINJA, else ninja).
set -euo pipefail
ninja=${NINJA:-ninja}
build=$(realpath "$1")
demo=$(realpath "$2")
stamp=$(realpath -m "$3")
shift 3
tools=()
for f in "$@"; do tools+=("$(realpath -m "$f")"); done
cd "$build"
rel=$(realpath -m --relative-to="$build" "$stamp")
[[ $rel == ../* ]] && rel=$stamp
fail=0
# The inputs of a build edge's output, as written in the build (relative to it when inside).
inputs_of() {
  "$ninja" -t query "$1" | awk '/^  input:/ { on = 1; next } /^  outputs:/ { on = 0 }
                               on { sub(/^ +(\|\| |\| )?/, ""); print }'
}
if ! "$ninja" -t query "$rel" >/dev/null; then
  echo "the demo data has no stamp $rel in the build" >&2
  exit 1
fi
inputs=$(inputs_of "$rel" | xargs -r -d '\n' realpath -m | sort -u)
needed=$({ find "$demo" -type f -not -name ".*" -print0 | xargs -r -0 realpath
           realpath -m "$build/demo/demo_sources.txt" "${tools[@]}"; } | sort -u)
while read -r f; do
  echo "not an input of the demo data: $f" >&2
  fail=1
done < <(comm -13 <(echo "$inputs") <(echo "$needed"))
# The target builds the stamp (through the build's own aliases of the target).
reached=0
todo=(demo_data)
for _ in 1 2 3 4; do
  next=()
  for t in "${todo[@]}"; do
    while read -r f; do
      if [ "$f" = "$rel" ]; then reached=1; fi
      next+=("$f")
    done < <(inputs_of "$t" 2>/dev/null | grep -v '^/' || true)
  done
  [ $reached = 1 ] || [ ${#next[@]} = 0 ] && break
  todo=("${next[@]}")
done
if [ $reached = 0 ]; then
  echo "the target demo_data does not build $rel" >&2
  fail=1
fi
exit $fail

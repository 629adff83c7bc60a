#!/usr/bin/env bash
# The includes of src/ against the layer map in HACKING.md: each folder's row names the folders
# (`input`) and single headers (`records/fields.h`) it may include besides itself. Prints every
# include that runs against the map and exits 1; exits 1 as well when the table cannot be read.
#
#   layer_map.sh SOURCE_DIR
set -euo pipefail
src=$(cd "$1" && pwd)
map="$src/HACKING.md"
[ -f "$map" ] || { echo "layer map: no $map" >&2; exit 1; }

# The rows: "| `src/FOLDER/` | what it is | may include |", as FOLDER<TAB>ALLOWED (the backticked
# names of the last column, blank-separated; <...> system headers left out).
rows=$(awk -F'|' '
  /^## / { inmap = ($0 ~ /^## Layer map/) }
  inmap && $2 ~ /`src\/[a-z_]+\/`/ {
    folder = $2; gsub(/[ `]/, "", folder); sub(/^src\//, "", folder); sub(/\/$/, "", folder)
    allowed = ""; rest = $4
    while (match(rest, /`[^`]+`/)) {
      name = substr(rest, RSTART + 1, RLENGTH - 2); rest = substr(rest, RSTART + RLENGTH)
      if (name !~ /^</) allowed = allowed " " name
    }
    print folder "\t" allowed
  }' "$map")
[ -n "$rows" ] || { echo "layer map: no table of src/ folders under '## Layer map' in $map" >&2; exit 1; }

declare -A may
while IFS=$'\t' read -r folder allowed; do may[$folder]="$allowed"; done <<<"$rows"

status=0
while IFS= read -r file; do
  rel=${file#"$src/src/"}
  folder=${rel%%/*}
  if [ -z "${may[$folder]+set}" ]; then
    echo "layer map: src/$folder/ has no row in HACKING.md's layer map ($rel)" >&2
    status=1
    continue
  fi
  while IFS= read -r inc; do
    [[ "$inc" == */* ]] || continue  # beside the file: its own folder
    top=${inc%%/*}
    ok=0
    [ "$top" = "$folder" ] && ok=1
    for a in ${may[$folder]}; do
      [ "$a" = "$top" ] || [ "$a" = "$inc" ] && ok=1
    done
    if [ "$ok" -eq 0 ]; then
      echo "layer map: src/$rel includes \"$inc\", which src/$folder/ may not (HACKING.md: ${may[$folder]# })" >&2
      status=1
    fi
  done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file")
done < <(find "$src/src" -name '*.h' -o -name '*.cpp' | sort)
[ "$status" -eq 0 ] && echo "layer map: every include of src/ follows HACKING.md"
exit "$status"

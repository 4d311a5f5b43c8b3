#!/usr/bin/env bash
# Two bakes of the same sources give the same bytes, and the same bytes as
# the build's own bake: no time, path or run-dependent data in the files.
#   check_reproducible.sh SKINBAKE MANIFEST SVG_DIR BAKED
set -euo pipefail
skinbake=$1 manifest=$2 svg=$3 baked=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$skinbake" --manifest "$manifest" --svg "$svg" --out "$work/a"
"$skinbake" --manifest "$manifest" --svg "$svg" --out "$work/b"
diff -r "$work/a" "$work/b"
diff -r "$work/a" "$baked"
echo "two bakes and the build's bake are byte-identical ($(find "$work/a" -type f | wc -l) files)"

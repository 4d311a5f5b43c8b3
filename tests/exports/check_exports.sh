#!/usr/bin/env bash
# check_exports.sh LIBRARY EXPORT_LIST [NEEDED...]
# The library's defined dynamic symbols must equal the export list exactly,
# and each NEEDED library must appear among its DT_NEEDED entries.
set -euo pipefail
lib=$1; list=$2; shift 2
want=$(grep -E '^[A-Za-z_]' "$list" | sort -u)
have=$(nm -D --defined-only "$lib" | awk '{print $3}' | sed 's/@.*//' | grep -v '^$' | sort -u)
if [ "$want" != "$have" ]; then
  echo "export mismatch for $lib"
  diff <(echo "$want") <(echo "$have") || true
  exit 1
fi
for need in "$@"; do
  if ! readelf -d "$lib" | grep -q "(NEEDED).*\[$need\]"; then
    echo "$lib does not list $need as NEEDED"
    exit 1
  fi
done
echo "$(basename "$lib"): $(echo "$want" | wc -l) exports match"

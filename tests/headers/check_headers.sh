#!/usr/bin/env bash
# check_headers.sh INCLUDE_DIR CC[,CC...] CXX[,CXX...]
# Compiles each header of INCLUDE_DIR alone as C99, C11 and C17 with each C
# compiler and as C++17 and C++20 with each C++ compiler, with -Wall -Wextra
# -pedantic -Werror; prints what fails.
set -uo pipefail
include=$1
IFS=',' read -r -a ccs <<< "$2"
IFS=',' read -r -a cxxs <<< "$3"
failed=0
count=0
compile() {  # compiler language standard header
  local out
  if ! out=$(printf '#include <%s>\n' "$4" |
             "$1" -fsyntax-only -std="$3" -Wall -Wextra -pedantic -Werror -I"$include" -x "$2" - 2>&1); then
    echo "FAIL: <$4> as $3 with $1:"
    echo "$out" | head -20
    failed=$((failed + 1))
  fi
  count=$((count + 1))
}
for path in "$include"/*.h; do
  header=$(basename "$path")
  for cc in $(printf '%s\n' "${ccs[@]}" | sort -u); do
    for std in c99 c11 c17; do compile "$cc" c "$std" "$header"; done
  done
  for cxx in $(printf '%s\n' "${cxxs[@]}" | sort -u); do
    for std in c++17 c++20; do compile "$cxx" c++ "$std" "$header"; done
  done
done
echo "headers: $count compiles, $failed failed"
[ "$failed" -eq 0 ]

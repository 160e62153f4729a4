#!/bin/sh
# Writes the expected output of the Free Pascal programs (programs/NAME.pas -> NAME.expected)
# from what fpc's build of each prints: fpc in Delphi mode is the oracle of these tests, and
# pascal_fpc_NAME checks again that fpc still agrees. Without arguments, every program.
#   tests/pascal/fpc_expected.sh [programs/NAME.pas ...]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
[ $# -gt 0 ] || set -- "$here"/programs/*.pas
for prog in "$@"; do
  name=$(basename "$prog" .pas)
  dir=$(cd "$(dirname "$prog")" && pwd)
  mkdir -p "$work/$name"
  if ! fpc -Mdelphi -O1 "-FE$work/$name" "-o$work/$name/$name" "$dir/$name.pas" >"$work/$name.log" 2>&1; then
    cat "$work/$name.log" >&2
    echo "fpc could not compile $prog" >&2
    exit 1
  fi
  (cd "$work" && "$work/$name/$name" >"$dir/$name.expected" 2>&1 </dev/null) || true
  echo "$dir/$name.expected"
done

#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# The bash completion of dravik-cli as bash loads and runs it: what it
# offers after each kind of word. zsh and fish check their files' syntax
# where they are installed.
#
#   completions.sh COMPLETIONS_DIR
set -uo pipefail
dir=$1
failures=0

# shellcheck source=/dev/null
source "$dir/dravik-cli.bash"
if [[ $(complete -p dravik-cli) == *"-F _dravik_cli"* ]]; then
  echo "ok: complete -p dravik-cli names _dravik_cli"
else
  echo "FAIL: complete -p dravik-cli: $(complete -p dravik-cli 2>&1)"
  failures=$((failures + 1))
fi

# expect OFFERED WORD...: what the completion offers for the words typed, the
# last the one being completed (sorted, one space between).
expect() {
  local wanted=$1
  shift
  COMP_WORDS=("$@")
  COMP_CWORD=$(($# - 1))
  COMPREPLY=()
  _dravik_cli
  local offered
  offered=$(printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort | paste -sd ' ')
  if [[ $offered == "$wanted" ]]; then
    echo "ok: '$*' offers '$offered'"
  else
    echo "FAIL: '$*' offers '$offered', expected '$wanted'"
    failures=$((failures + 1))
  fi
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
mkdir forms
touch Form1.wxf FORM2.WXF notes.txt

expect "help list merge reorder sort" dravik-cli ""
expect "reorder" dravik-cli re
expect "--help --version -h" dravik-cli -
expect "--check --color --color= --diff --exclude --help --quiet --stdout --verbose -h -j -q -v" dravik-cli sort -
expect "--check --color --color= --diff --exclude --help --order --quiet --stdout --verbose -h -j -q -v" \
  dravik-cli reorder -
expect "--exclude --help --json --sorted -h" dravik-cli list --json -
expect "always auto never" dravik-cli sort --diff --color =
expect "always" dravik-cli sort --diff --color = al
expect "help list merge reorder sort" dravik-cli help ""
# Forms and directories for FILE; any file for LIST and for merge.
expect "FORM2.WXF Form1.wxf forms" dravik-cli sort ""
expect "FORM2.WXF Form1.wxf forms notes.txt" dravik-cli reorder --order ""
expect "notes.txt" dravik-cli reorder --order = no
expect "FORM2.WXF Form1.wxf forms notes.txt" dravik-cli merge ""

for shell in zsh fish; do
  if command -v "$shell" >/dev/null; then
    file=$dir/$([[ $shell == zsh ]] && echo _dravik-cli || echo dravik-cli.fish)
    if "$shell" -n "$file"; then
      echo "ok: $shell -n $file"
    else
      echo "FAIL: $shell -n $file"
      failures=$((failures + 1))
    fi
  fi
done

[[ $failures -eq 0 ]]

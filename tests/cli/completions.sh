#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# The completions of dravik-cli as each shell loads and runs them: what
# bash offers after each kind of word (through the function its `complete`
# names, called as bash calls it), and the file names zsh and fish offer,
# where they are installed. Names with blanks stay one word.
#
#   completions.sh COMPLETIONS_DIR
set -uo pipefail
dir=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
failures=0

# shellcheck source=/dev/null
source "$dir/dravik-cli.bash"
if [[ $(complete -p dravik-cli) == *"-F _dravik_cli"* ]]; then
  echo "ok: complete -p dravik-cli names _dravik_cli"
else
  echo "FAIL: complete -p dravik-cli: $(complete -p dravik-cli 2>&1)"
  failures=$((failures + 1))
fi

function=$(complete -p dravik-cli | sed -n 's/.*-F \([^ ]*\).*/\1/p')

# expect OFFERED WORD...: what the completion offers for the words typed, as
# bash has split them into COMP_WORDS (an escaped blank stays in its word),
# the last the one being completed; sorted, "|" between.
expect() {
  local wanted=$1
  shift
  COMP_WORDS=("$@")
  COMP_CWORD=$(($# - 1))
  COMP_LINE="$*"
  COMP_POINT=${#COMP_LINE}
  COMPREPLY=()
  "$function" dravik-cli "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
  local offered
  offered=$(printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort | paste -sd '|')
  if [[ $offered == "$wanted" ]]; then
    echo "ok: '$*' offers '$offered'"
  else
    echo "FAIL: '$*' offers '$offered', expected '$wanted'"
    failures=$((failures + 1))
  fi
}

# expect_shell SHELL OFFERED COMMAND_LINE: the file names SHELL offers at the
# end of the line (fish and zsh; sorted, "|" between).
expect_shell() {
  local shell=$1 wanted=$2 line=$3 offered
  if [[ $shell == fish ]]; then
    offered=$(fish --no-config -c "source '$dir/dravik-cli.fish'; complete -C '$line'" |
      cut -f1 | LC_ALL=C sort | paste -sd '|')
  else
    offered=$(zsh -f "$here/completions.zsh" "$dir" "$line" | LC_ALL=C sort | paste -sd '|')
  fi
  if [[ $offered == "$wanted" ]]; then
    echo "ok: $shell '$line' offers '$offered'"
  else
    echo "FAIL: $shell '$line' offers '$offered', expected '$wanted'"
    failures=$((failures + 1))
  fi
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
mkdir forms 'Program Files'
touch Form1.wxf FORM2.WXF notes.txt 'My Form.wxf' 'Program Files/Form3.wxf' 'Program Files/x.txt'

expect "help|list|merge|reorder|sort" dravik-cli ""
expect "reorder" dravik-cli re
expect "--help|--version|-h" dravik-cli -
expect "--check|--color|--color=|--diff|--exclude|--help|--quiet|--stdout|--verbose|-h|-j|-q|-v" \
  dravik-cli sort -
expect "--check|--color|--color=|--diff|--exclude|--help|--order|--quiet|--stdout|--verbose|-h|-j|-q|-v" \
  dravik-cli reorder -
expect "--exclude|--help|--json|--sorted|-h" dravik-cli list --json -
expect "always|auto|never" dravik-cli sort --diff --color =
expect "always" dravik-cli sort --diff --color = al
expect "help|list|merge|reorder|sort" dravik-cli help ""
# Forms and directories for FILE; any file for LIST and for merge; nothing
# for a pattern or a count.
expect "FORM2.WXF|Form1.wxf|My Form.wxf|Program Files|forms" dravik-cli sort ""
expect "FORM2.WXF|Form1.wxf|My Form.wxf|Program Files|forms|notes.txt" dravik-cli reorder --order ""
expect "notes.txt" dravik-cli reorder --order = no
expect "FORM2.WXF|Form1.wxf|My Form.wxf|Program Files|forms|notes.txt" dravik-cli merge ""
expect "" dravik-cli sort --exclude ""
expect "" dravik-cli sort -j ""
# Blanks: each name one word, however the word typed so far is quoted.
expect "My Form.wxf" dravik-cli sort My
expect "My Form.wxf" dravik-cli sort 'My\ F'
expect "My Form.wxf" dravik-cli sort "'My F"
expect "My Form.wxf" dravik-cli sort '"My F'
expect "Program Files" dravik-cli list Pro
expect "Program Files/Form3.wxf" dravik-cli sort 'Program\ Files/'
expect "Program Files/Form3.wxf|Program Files/x.txt" dravik-cli merge 'Program\ Files/'

for shell in zsh fish; do
  if command -v "$shell" >/dev/null; then
    file=$dir/$([[ $shell == zsh ]] && echo _dravik-cli || echo dravik-cli.fish)
    if "$shell" -n "$file"; then
      echo "ok: $shell -n $file"
    else
      echo "FAIL: $shell -n $file"
      failures=$((failures + 1))
    fi
    expect_shell "$shell" "FORM2.WXF|Form1.wxf|My Form.wxf|Program Files/|forms/" "dravik-cli sort "
    expect_shell "$shell" "Program Files/Form3.wxf" "dravik-cli list Program\\ Files/"
    expect_shell "$shell" "FORM2.WXF|Form1.wxf|My Form.wxf|Program Files/|forms/|notes.txt" \
      "dravik-cli merge "
  else
    echo "skipped: no $shell"
  fi
done

[[ $failures -eq 0 ]]

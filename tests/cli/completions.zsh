#!/usr/bin/env zsh
# SPDX-License-Identifier: BSD-2-Clause
# What zsh's completion offers at the end of a command line, with the
# completion function of COMPLETIONS_DIR loaded by compinit, in the current
# directory: an interactive zsh on a pseudo-terminal is sent the line and a
# key that completes, and every match added is printed (a folder with "/"
# after it), one a line.
#
#   completions.zsh COMPLETIONS_DIR LINE
emulate -L zsh
dir=$1
line=$2
zmodload zsh/zpty || exit 1

zpty -b completion zsh -f -i
zpty -w completion "PROMPT='' RPROMPT=''; fpath=(${(q)dir} \$fpath)"
zpty -w completion 'autoload -Uz compinit && compinit -u -D'
# Each match as the completion adds it, unquoted: the calls that only
# gather matches for their caller (-O, -A, -D) pass through untouched.
zpty -w completion 'compadd() {
  if (( ${@[(I)-[OAD]]} )); then builtin compadd "$@"; return; fi
  local -a found before prefix
  builtin compadd -A found "$@"
  zparseopts -E P:=before p:=prefix
  local match
  for match in $found; do
    match=${before[2]}${prefix[2]}$match
    match=${(Q)match}
    [[ -d $match ]] && match+=/
    print -r -- "MAT""CH:$match" >/dev/tty
  done
  builtin compadd "$@"
}'
# Completion, then a mark (its echo differs from it), on one key.
zpty -w completion 'complete-and-mark() {
  zle complete-word
  print -r -- "COMPLETION""DONE" >/dev/tty
}'
zpty -w completion 'zle -N complete-and-mark; bindkey "^X^T" complete-and-mark'
zpty -w -n completion "$line"$'\C-x\C-t'
zpty -r completion output '*COMPLETIONDONE*'
zpty -d completion

typeset -aU matches
for row in ${(f)output//$'\r'/}; do
  [[ $row == *MATCH:* ]] && matches+=(${row##*MATCH:})
done
print -rl -- $matches

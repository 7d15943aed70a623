#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# dravik-cli and dravik-cli.exe (under Wine) answer the same fixtures with
# the same bytes: standard output, standard error, exit status and, for
# sort, every file left in the directory (the sorted file and its .bak).
#
#   same-bytes-on-windows.sh LINUX_CLI WINDOWS_CLI WINE_RUNNER SOURCE_DIR
#
# Exits 77 (skipped) when the Linux program has not been built.
set -uo pipefail

linux_cli=$1
windows_cli=$2
runner=$3
source_dir=$4

if [[ ! -x "$linux_cli" ]]; then
  echo "no Linux dravik-cli at $linux_cli (build the dev preset first): skipped"
  exit 77
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

commands=("list" "list --json" "list --sorted --json" "sort --stdout" "sort --check" "sort --diff"
          "sort")

# Runs one command on one fixture on both sides; prints what differs.
compare() {
  local fixture=$1 case_dir=$2
  local index=0
  for command in "${commands[@]}"; do
    local base="$case_dir/$index"
    index=$((index + 1))
    for side in linux windows; do
      mkdir -p "$base/$side"
      cp "$fixture" "$base/$side/form.wxf"
      # shellcheck disable=SC2086  # the command is words on purpose
      if [[ $side == linux ]]; then
        (cd "$base/$side" && "$linux_cli" $command form.wxf) >"$base/$side.out" 2>"$base/$side.err"
      else
        (cd "$base/$side" && "$runner" "$windows_cli" $command form.wxf) \
          >"$base/$side.out" 2>"$base/$side.err"
      fi
      echo $? >"$base/$side.status"
    done
    for part in out err status; do
      if ! cmp -s "$base/linux.$part" "$base/windows.$part"; then
        echo "DIFFERENT $part: dravik-cli $command $(basename "$fixture")"
        diff <(od -c "$base/linux.$part") <(od -c "$base/windows.$part") | head -10
      fi
    done
    if ! diff -r "$base/linux" "$base/windows" >/dev/null; then
      echo "DIFFERENT files: dravik-cli $command $(basename "$fixture")"
      diff -r "$base/linux" "$base/windows" | head -10
    fi
  done
}

fixtures=("$source_dir"/tests/fixtures/*.wxf "$source_dir"/tests/fixtures/cli/*.wxf
          "$source_dir"/tests/fuzz/corpus/*.wxf)
number=0
for fixture in "${fixtures[@]}"; do
  number=$((number + 1))
  compare "$fixture" "$work/$number" >"$work/$number.report" &
  # Wine starts slowly; a few fixtures at a time keep the run short.
  if (( number % 8 == 0 )); then wait; fi
done
wait

cat "$work"/*.report >"$work/all"
if [[ -s "$work/all" ]]; then
  cat "$work/all"
  exit 1
fi
echo "${#fixtures[@]} fixtures x ${#commands[@]} commands: the same bytes from both programs"

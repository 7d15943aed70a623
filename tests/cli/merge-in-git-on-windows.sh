#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# The table of real git merges of CliTest (the Linux build's test program,
# which runs git), with dravik-cli.exe under Wine as the merge driver that
# git runs: the same rows, the same bytes in the working file, the same
# exit of git.
#
#   merge-in-git-on-windows.sh LINUX_CLI_TEST WINDOWS_CLI WINE_RUNNER
#
# Exits 77 (skipped) when the Linux test program has not been built.
set -uo pipefail

test_program=$1
windows_cli=$2
runner=$3

if [[ ! -x "$test_program" ]]; then
  echo "no Linux CliTest at $test_program (build the dev preset first): skipped"
  exit 77
fi

driver_dir=$(mktemp -d)
trap 'rm -rf "$driver_dir"' EXIT
# The dravik-cli that git finds on PATH: the Windows program.
printf '#!/bin/sh\nexec "%s" "%s" "$@"\n' "$runner" "$windows_cli" >"$driver_dir/dravik-cli"
chmod +x "$driver_dir/dravik-cli"
DRAVIK_MERGE_CLI_DIR=$driver_dir "$test_program" --gtest_filter='Forms/GitMergeTest.*'

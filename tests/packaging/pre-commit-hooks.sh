#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# The hooks of .pre-commit-hooks.yaml as a project using the pre-commit
# framework runs them: pre-commit try-repo, offline (language: system needs
# no download), with the dravik-cli of this build on PATH.
#
# usage: pre-commit-hooks.sh SOURCE_DIR CLI_DIR
# Exit 77 (skipped) where pre-commit or git is missing.
set -euo pipefail
source_dir=$1
cli_dir=$2
fixtures="$source_dir/tests/packaging"

for tool in pre-commit git; do
  if ! command -v "$tool" >/dev/null; then
    echo "$tool is not installed: skipped"
    exit 77
  fi
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export PATH="$cli_dir:$PATH"
export PRE_COMMIT_HOME="$work/cache"
export GIT_CONFIG_NOSYSTEM=1 GIT_CONFIG_GLOBAL=/dev/null
export GIT_AUTHOR_NAME=test GIT_AUTHOR_EMAIL=test@test.invalid
export GIT_COMMITTER_NAME=test GIT_COMMITTER_EMAIL=test@test.invalid

# try-repo wants a git repository of hooks; a copy holding only the hooks
# file works from any copy of the sources, with or without git.
mkdir "$work/hooks"
cp "$source_dir/.pre-commit-hooks.yaml" "$work/hooks/"
git -C "$work/hooks" init -q
git -C "$work/hooks" add .pre-commit-hooks.yaml
git -C "$work/hooks" commit -qm hooks

# A project with forms, sorted and not, under names of either letter case.
project="$work/project"
mkdir "$project"
cp "$fixtures/sorted.wxf" "$project/Sorted.wxf"
cp "$fixtures/unsorted.wxf" "$project/Unsorted.wxf"
cp "$fixtures/unsorted.wxf" "$project/UNSORTED.WXF"
cp "$fixtures/unsorted.wxf" "$project/unsorted-form.txt"
cp "$fixtures/unsorted.wxf" "$project/ToSort.wxf"
cp "$fixtures/no-functions.wxf" "$project/About.wxf"
git -C "$project" init -q
git -C "$project" add .
git -C "$project" commit -qm forms

failures=0
# expect HOOK STATUS FILE...: pre-commit's exit status for the hook on FILEs.
expect() {
  local hook=$1 expected=$2
  shift 2
  local status=0
  (cd "$project" && pre-commit try-repo "$work/hooks" "$hook" --files "$@") >"$work/output" 2>&1 ||
    status=$?
  if [[ $status -eq $expected ]]; then
    echo "ok: $hook on $* exits $status"
  else
    echo "FAIL: $hook on $* exits $status, expected $expected:"
    cat "$work/output"
    failures=$((failures + 1))
  fi
}

expect dravik-check 0 Sorted.wxf
# A form without code has nothing to sort.
expect dravik-check 0 About.wxf
expect dravik-sort 0 About.wxf
expect dravik-check 1 Unsorted.wxf
expect dravik-check 1 Sorted.wxf UNSORTED.WXF
# Not a form by its name: the hook does not run on it.
expect dravik-check 0 unsorted-form.txt

# dravik-sort sorts the form; pre-commit fails the commit because a hook
# changed a file, and the old bytes stay in the backup.
expect dravik-sort 1 ToSort.wxf
if cmp -s "$project/ToSort.wxf" "$fixtures/sorted.wxf" &&
  cmp -s "$project/ToSort.bak" "$fixtures/unsorted.wxf"; then
  echo "ok: dravik-sort sorted the form and kept the old one as .bak"
else
  echo "FAIL: after dravik-sort the form is not sorted, or its .bak is not the old form"
  failures=$((failures + 1))
fi
expect dravik-check 0 ToSort.wxf

# On a form that is sorted already it changes nothing and leaves no .bak.
expect dravik-sort 0 Sorted.wxf
if [[ -e "$project/Sorted.bak" ]]; then
  echo "FAIL: dravik-sort on a sorted form left Sorted.bak"
  failures=$((failures + 1))
fi

# README's own example, as written there, in a project of its own, its
# URL a fresh clone of this repository (what a reader has, not this
# working tree): its rev must be a commit of the clone that holds these
# hooks.
readme_config=$(awk '/^    repos:$/,/^$/' "$source_dir/README.md" | sed -e 's/^    //' -e '/^$/d')
rev=$(sed -n 's/^ *rev: *\([^ ]*\).*/\1/p' <<<"$readme_config")
# A copy without git, or a shallow clone, lacks the history a reader's
# clone has.
if ! git -C "$source_dir" rev-parse --git-dir >/dev/null 2>&1 ||
  [[ $(git -C "$source_dir" rev-parse --is-shallow-repository) == true ]]; then
  echo "skipped: README's example wants a whole git clone of the sources"
  [[ $failures -eq 0 ]]
  exit
fi
clone="$work/clone"
git clone -q "$source_dir" "$clone"
if ! git -C "$clone" cat-file -e "$rev^{commit}" 2>/dev/null; then
  echo "FAIL: README's pre-commit example names rev '$rev', which is no commit of a clone"
  failures=$((failures + 1))
elif ! git -C "$clone" show "$rev:.pre-commit-hooks.yaml" | cmp -s - "$source_dir/.pre-commit-hooks.yaml"; then
  echo "FAIL: README's rev $rev holds other hooks than .pre-commit-hooks.yaml;" \
    "name the newest commit that changed them"
  failures=$((failures + 1))
fi
readme_project="$work/readme-project"
mkdir "$readme_project"
cp "$fixtures/sorted.wxf" "$readme_project/Form1.wxf"
cp "$fixtures/no-functions.wxf" "$readme_project/About.wxf"
sed "s|URL-OF-THE-DRAVIK-REPOSITORY|$clone|" <<<"$readme_config" \
  >"$readme_project/.pre-commit-config.yaml"
git -C "$readme_project" init -q
git -C "$readme_project" add .
git -C "$readme_project" commit -qm forms
# run_readme STATUS: pre-commit run over every file of that project.
run_readme() {
  local expected=$1 status=0
  (cd "$readme_project" && pre-commit run --all-files) >"$work/output" 2>&1 || status=$?
  if [[ $status -eq $expected ]]; then
    echo "ok: README's example exits $status"
  else
    echo "FAIL: README's example exits $status, expected $expected:"
    cat "$work/output"
    failures=$((failures + 1))
  fi
}
run_readme 0
cp "$fixtures/unsorted.wxf" "$readme_project/Form2.wxf"
git -C "$readme_project" add Form2.wxf
run_readme 1
# pre-commit autoupdate moves the pin to the clone's newest commit, as
# README says.
(cd "$readme_project" && pre-commit autoupdate) >"$work/output" 2>&1 || true
updated=$(sed -n 's/^ *rev: *\([^ ]*\).*/\1/p' "$readme_project/.pre-commit-config.yaml")
if [[ $updated == "$(git -C "$clone" rev-parse HEAD)" ]]; then
  echo "ok: pre-commit autoupdate pins the newest commit"
else
  echo "FAIL: pre-commit autoupdate left rev '$updated':"
  cat "$work/output"
  failures=$((failures + 1))
fi

[[ $failures -eq 0 ]]

#!/usr/bin/env bash
# The helpers themselves: a script that makes no check must not pass.
. "$(dirname "$0")/lib.sh" "$1"
lib=$(dirname "$0")/lib.sh

run_script() {  # run_script BODY: a script on lib.sh; prints its exit status
  bash -c ". '$lib' '$VESTRAL_BIN'; $1" >"$E2E_DIR/.out" 2>&1
  echo $?
}

check_eq "a script that checked nothing fails" 1 "$(run_script 'finish')"
check "and says why" grep -q "not ok - the script made no check" "$E2E_DIR/.out"
check_eq "a script whose checks passed passes" 0 "$(run_script 'check_eq same 1 1; finish')"
check_eq "a script with a failed check fails" 1 "$(run_script 'check_eq differ 1 2; finish')"
finish

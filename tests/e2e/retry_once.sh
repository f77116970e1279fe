#!/usr/bin/env bash
# Runs an end-to-end script; on a failure runs it once more. Only for the
# real fax loops: two soft modems negotiate in real time, and on a loaded
# machine a session can fail the way a real line does.
script=$1
shift
bash "$script" "$@"
status=$?
if [ "$status" -ne 0 ]; then
  echo "# a real fax session failed; once more"
  bash "$script" "$@"
  status=$?
fi
exit "$status"

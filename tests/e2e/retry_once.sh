#!/usr/bin/env bash
# Runs an end-to-end script; on a failure runs it once more. Only for what
# runs in real time outside the program: the fax loops (two soft modems
# negotiate, and on a loaded machine a session can fail the way a real
# line does) and the terminals in real windows on a virtual display (a
# window that maps late). A fault of the program fails both runs.
script=$1
shift
bash "$script" "$@"
status=$?
if [ "$status" -ne 0 ]; then
  echo "# a real-time session failed; once more"
  bash "$script" "$@"
  status=$?
fi
exit "$status"

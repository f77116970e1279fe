#!/usr/bin/env bash
# The real binary against a full disk (a file size limit) and a directory
# it may not write, run as an unprivileged user: a clear report, status 1,
# and the terminal restored.
. "$(dirname "$0")/lib.sh" "$1"
command -v prlimit >/dev/null || { echo "SKIP: prlimit is not installed"; exit 77; }

E2E_PREFIX="prlimit --fsize=1000 --" start 80 25
wait_for "Press Enter to Continue" || true
keys Enter
check "disk full: the report" wait_for "Disk full" 5
sleep 1  # keys typed before the closing prompt are discarded
keys Enter
check_eq "disk full: status 1" 1 "$(wait_exit)"
sleep 0.2
check_eq "disk full: stty the same after" "$(cat "$E2E_DIR/.stty-before")" "$(cat "$E2E_DIR/.stty-after")"
check_eq "disk full: the settings file made before is whole" 10 "$(stat -c %s "$E2E_DIR/VESTRAL.CFG")"

if [ "$(id -u)" = 0 ] && command -v setpriv >/dev/null; then
  rm -f "$E2E_DIR"/*.DAT "$E2E_DIR"/VESTRAL.CFG
  chmod 0555 "$E2E_DIR"
  chmod o+rx "$(dirname "$VESTRAL_BIN")" 2>/dev/null
  E2E_PREFIX="setpriv --reuid=65534 --regid=65534 --clear-groups --" start 80 25
  if wait_for "Press Enter to Continue" 5; then
    keys Enter
    check "no permission: a report" bash -c "sleep 1; tmux -L '$E2E_SOCKET' capture-pane -p | grep -qE 'Permission denied|Path/File access error'"
    keys Enter
    check_eq "no permission: status 1" 1 "$(wait_exit)"
    check "no permission: nothing created" test ! -e "$E2E_DIR/VESTRAL.CFG"
  else
    echo "skip - the unprivileged user cannot run the binary here"
  fi
  chmod 0755 "$E2E_DIR"
else
  echo "skip - no permission test: not root or no setpriv (a non-root user is refused by chmod alone)"
fi
finish

#!/usr/bin/env bash
# The real binary against a full disk (a file size limit) and a directory
# it may not write, run as an unprivileged user: a clear report, status 1,
# and the terminal restored.
. "$(dirname "$0")/lib.sh" "$1"
command -v prlimit >/dev/null || { echo "not ok - prlimit (util-linux) is not installed"; exit 1; }

E2E_PREFIX="prlimit --fsize=1000 --" start 80 25
await "Press Enter to Continue"
keys Enter
step "disk full: the report" wait_for "Disk full" 5
# Keys typed before the closing prompt's short pause are discarded.
check "disk full: a key ends it" press_until_exit Enter
check_eq "disk full: status 1" 1 "$(wait_exit)"
check_eq "disk full: stty the same after" "$(cat "$E2E_DIR/.stty-before")" "$(cat "$E2E_DIR/.stty-after")"
check_eq "disk full: the settings file made before is whole" 10 "$(stat -c %s "$E2E_DIR/VESTRAL.CFG")"

# A directory it may not write: root is never refused, so as root the
# program runs as nobody; any other user is refused by the mode alone.
rm -f "$E2E_DIR"/*.DAT "$E2E_DIR"/VESTRAL.CFG
chmod 0555 "$E2E_DIR"
if [ "$(id -u)" = 0 ]; then
  command -v setpriv >/dev/null || { echo "not ok - setpriv (util-linux) is not installed"; exit 1; }
  chmod o+rx "$(dirname "$VESTRAL_BIN")" 2>/dev/null
  E2E_PREFIX="setpriv --reuid=65534 --regid=65534 --clear-groups --" start 80 25
else
  start 80 25
fi
await "Press Enter to Continue" 5
keys Enter
permission_report() { screen | grep -qE 'Permission denied|Path/File access error'; }
check "no permission: a report" wait_until 5 permission_report
check "no permission: a key ends it" press_until_exit Enter
check_eq "no permission: status 1" 1 "$(wait_exit)"
check "no permission: nothing created" test ! -e "$E2E_DIR/VESTRAL.CFG"
chmod 0755 "$E2E_DIR"
finish

#!/usr/bin/env bash
# SIGTERM, SIGHUP and SIGKILL at random moments of a session of edits:
# every edit confirmed before the signal is on disk, the phone book is never
# torn, and after the catchable ones the terminal is as before. Closing the
# terminal under the program ends it without spinning.
. "$(dirname "$0")/lib.sh" "$1"
RANDOM=9   # the same moments on every run

record_name() {  # record_name N: the first 25 bytes of record N
  dd if="$E2E_DIR/FAXNAMES.DAT" bs=48 skip=$(($1 - 1)) count=1 2>/dev/null | cut -c1-25
}

for sig in TERM HUP KILL TERM HUP KILL; do
  rm -f "$E2E_DIR"/*.DAT "$E2E_DIR"/VESTRAL.CFG
  start 80 25
  await "Press Enter to Continue"
  keys Enter
  await "Current Location:"
  confirmed=0
  edits=$((1 + RANDOM % 4))
  for ((n = 1; n <= edits; n++)); do
    keys e; await "Enter Record # to Edit" 3
    type_text "$n"; keys Enter
    await "Name   :" 3
    type_text "Edit$sig$n"; keys Enter; keys Enter; keys Enter
    # Confirmed once the page shows the new name.
    wait_for "Edit$sig$n" 3 && confirmed=$n
  done
  # One more edit under way when the signal comes, at a random moment.
  keys e; type_text "9"; keys Enter; type_text "Half"
  sleep "0.0$((RANDOM % 10))"
  pid=$(vestral_pid)
  kill -"$sig" "$pid"
  status=$(wait_exit 5)
  check "$sig after $confirmed edits: the program ended" test "$status" != "still running"
  size=$(stat -c %s "$E2E_DIR/FAXNAMES.DAT")
  check_eq "$sig: phone book whole" 9600 "$size"
  for ((n = 1; n <= confirmed; n++)); do
    check_eq "$sig: edit $n on disk" "$(printf '%-25s' "Edit$sig$n")" "$(record_name "$n")"
  done
  check "$sig: record 9 old or new, never torn" \
    bash -c "r=\$(dd if='$E2E_DIR/FAXNAMES.DAT' bs=48 skip=8 count=1 2>/dev/null); [ \"\$r\" = \"\$(printf '%48s' '')\" ] || [[ \$r == Half* ]]"
  if [ "$sig" != KILL ]; then
    check_eq "$sig: stty the same after" "$(cat "$E2E_DIR/.stty-before")" "$(cat "$E2E_DIR/.stty-after")"
  fi
done

# The terminal closed under the program: it ends, and does not spin.
start 80 25
await "Press Enter to Continue"
keys Enter
await "Current Location:"
pid=$(vestral_pid)
tmux -L "$E2E_SOCKET" kill-server
gone=no
ended() { ! kill -0 "$pid" 2>/dev/null; }
wait_until 2 ended && gone=yes
if [ $gone = no ]; then
  ps -o pid,stat,time,cmd -p "$pid"
  kill -KILL "$pid" 2>/dev/null
fi
check_eq "terminal closed: the program ended within 2 s" yes "$gone"
finish

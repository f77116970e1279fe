#!/usr/bin/env bash
# kill -9 around the settings write on leaving setup: VESTRAL.CFG always
# holds either the old or the new settings, and the next start reads it.
. "$(dirname "$0")/lib.sh" "$1"

printf '"D0","",""\r\n' > "$E2E_DIR/VESTRAL.CFG"
previous=0
for i in 1 2 3 4 5 6 7 8; do
  start 80 25
  await "Press Enter"
  keys Enter
  await "Current Location:" 5
  keys F2
  await "VESTRAL Utility Setup Menu" 5
  keys a BSpace BSpace BSpace BSpace
  type_text "D$i"
  keys Enter
  settle
  keys F2
  # Somewhere between before and after the write.
  sleep "0.0$((RANDOM % 6))"
  kill -KILL "$(vestral_pid)" 2>/dev/null
  wait_exit 5 >/dev/null
  content=$(od -An -c "$E2E_DIR/VESTRAL.CFG" | tr -s ' ' | tr -d '\n')
  old=$(printf '"D%s","",""\r\n' "$previous" | od -An -c | tr -s ' ' | tr -d '\n')
  new=$(printf '"D%s","",""\r\n' "$i" | od -An -c | tr -s ' ' | tr -d '\n')
  if [ "$content" == "$new" ]; then
    previous=$i
    check "run $i: the new settings, whole" true
  else
    check_eq "run $i: the old settings, whole" "$old" "$content"
  fi
done
# The file that is left reads: the next start reaches the main screen.
start 80 25
await "Press Enter"
keys Enter
check "the next start reads it" wait_for "Current Location:" 5
keys q
check_eq "exit" 0 "$(wait_exit)"
finish

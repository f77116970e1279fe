#!/usr/bin/env bash
# The terminal at its edges: storms of Ctrl-Z / fg before SIGTERM, SIGHUP or
# SIGINT leave the modes as they were; a hang-up while the F1 shell runs
# reaches the shell and ends the program; with standard output redirected
# nothing lands in the file; the shell's message is grey on black; the FAX
# command's wait after its option screen still ends on SIGTERM and Ctrl-C.
. "$(dirname "$0")/lib.sh" "$1"

# 100 storms, each ended by one of the three signals.
restored=0
ended=0
for ((storm = 1; storm <= 100; storm++)); do
  case $((storm % 3)) in
    0) sig=TERM ;;
    1) sig=HUP ;;
    2) sig=INT ;;
  esac
  start 80 25
  await "Press Enter to Continue" 5
  if ((storm % 2 == 0)); then
    keys Enter
    await "Current Location:" 5
  fi
  pid=$(vestral_pid)
  for ((n = 0; n < 5 + storm % 7; n++)); do
    kill -TSTP "$pid" 2>/dev/null
    kill -CONT "$pid" 2>/dev/null
  done
  kill -"$sig" "$pid" 2>/dev/null
  status=$(wait_exit 5)
  [ "$status" != "still running" ] && ended=$((ended + 1))
  for ((i = 0; i < 40; i++)); do [ -s "$E2E_DIR/.stty-after" ] && break; sleep 0.05; done
  if [ "$(cat "$E2E_DIR/.stty-before")" == "$(cat "$E2E_DIR/.stty-after" 2>/dev/null)" ]; then
    restored=$((restored + 1))
  else
    echo "storm $storm ($sig): modes differ"
    diff "$E2E_DIR/.stty-before" "$E2E_DIR/.stty-after"
  fi
  rm -f "$E2E_DIR/.stty-after"
done
check_eq "100 storms: the program ended each time" 100 "$ended"
check_eq "100 storms: the modes restored each time" 100 "$restored"

# A hang-up while the F1 shell runs: the shell gets it, the program ends.
start 80 25 -u COMSPEC -u ENV SHELL=/bin/sh
to_main_screen
keys F1
check "F1: the shell's message" wait_for "Type EXIT to return to VESTRAL." 5
# Grey on black (37, 40), not the terminal's own colours.
check "F1: the message in grey on black" bash -c \
  "tmux -L '$E2E_SOCKET' capture-pane -p -e | head -1 | grep -q \$'\\e\\[37m\\e\\[40mType EXIT\\|\\e\\[37;40mType EXIT\\|\\e\\[40;37mType EXIT'"
pid=$(vestral_pid)
shell=$(pgrep -P "$pid" -n)
check "F1: the shell runs under the program" test -n "$shell"
kill -HUP "$pid"
check_eq "hang-up during F1: the program ends by it" 129 "$(wait_exit 5)"
sleep 0.2
check "hang-up during F1: the shell is gone too" bash -c "! kill -0 '$shell' 2>/dev/null"
check_eq "hang-up during F1: stty the same after" "$(cat "$E2E_DIR/.stty-before")" "$(cat "$E2E_DIR/.stty-after")"

# Standard output into a file: F1 and back, a prompt with its cursor, quit.
cat >"$E2E_DIR/redirect.sh" <<EOF
#!/bin/sh
exec "\$@" >"$E2E_DIR/.stdout"
EOF
chmod +x "$E2E_DIR/redirect.sh"
# tmux-256color has cursor shapes (Ss): their codes must reach the terminal.
E2E_TERM=tmux-256color E2E_PREFIX="$E2E_DIR/redirect.sh" start 80 25 -u COMSPEC -u ENV SHELL=/bin/sh
to_main_screen
keys F1
await "Type EXIT to return to VESTRAL." 5
type_text "EXIT"
keys Enter
check "stdout redirected: back on the main screen" wait_for "Current Location:" 5
keys e
await "Enter Record # to Edit" 3
type_text 1
keys Enter
await "Name   :" 3
keys Enter Enter Enter
await "Current Location:" 3
sleep 0.3
keys q
check_eq "stdout redirected: exit" 0 "$(wait_exit 5)"
check_eq "stdout redirected: nothing written to it" 0 "$(stat -c %s "$E2E_DIR/.stdout")"

# The FAX command's option screen ends its terminal; the wait for Enter
# after it still ends on SIGTERM and on Ctrl-C.
fax=${VESTRAL_TOOLS_DIR:-$(dirname "$VESTRAL_BIN")/tools}/FAX
check "the built FAX command is there" test -x "$fax"
printf '#!/bin/sh\nexec "%s" options\n' "$fax" >"$E2E_DIR/options.sh"
chmod +x "$E2E_DIR/options.sh"
for way in TERM C-c; do
  E2E_PREFIX="$E2E_DIR/options.sh" start 80 25 "XDG_CONFIG_HOME=$E2E_DIR/config"
  await "Esc" 5
  keys q
  check "FAX options, $way: the wait for Enter after saving" wait_for "Press Enter to return" 5
  pid=$(vestral_pid)
  if [ "$way" = TERM ]; then
    kill -TERM "$pid"
    check_eq "FAX options, TERM: it ends by the signal" 143 "$(wait_exit 5)"
    sleep 0.2
    check_eq "FAX options, TERM: stty the same after" "$(cat "$E2E_DIR/.stty-before")" "$(cat "$E2E_DIR/.stty-after")"
  else
    # The pane's shell takes the interrupt too, so no status is written.
    keys C-c
    gone=no
    for ((i = 0; i < 100; i++)); do
      kill -0 "$pid" 2>/dev/null || { gone=yes; break; }
      sleep 0.05
    done
    check_eq "FAX options, Ctrl-C: it ends" yes "$gone"
  fi
done
finish

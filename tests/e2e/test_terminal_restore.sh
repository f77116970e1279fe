#!/usr/bin/env bash
# The user's terminal is exactly as before after Q, SIGTERM and SIGHUP, under
# several locales and terminal types; a too-small terminal shows the size
# notice until it is resized.
. "$(dirname "$0")/lib.sh" "$1"

for way in quit TERM HUP INT; do
  start 80 25
  await "Press Enter to Continue"
  keys Enter
  await "Current Location:"
  case $way in
    quit) keys q; expected=0 ;;
    TERM) kill -TERM "$(vestral_pid)"; expected=143 ;;
    HUP) kill -HUP "$(vestral_pid)"; expected=129 ;;
    INT) kill -INT "$(vestral_pid)"; expected=130 ;;
  esac
  check_eq "$way: exit status" "$expected" "$(wait_exit)"
  check_eq "$way: stty the same after" "$(cat "$E2E_DIR/.stty-before")" "$(cat "$E2E_DIR/.stty-after")"
  check_eq "$way: nothing on stderr" "" "$(cat "$E2E_DIR/.stderr")"
done

# LANG=C and xterm-256color: the frame still shows its glyphs; keys decode.
for variant in "C screen" "C xterm-256color" "C.UTF-8 xterm-256color" "C.UTF-8 tmux-256color"; do
  set -- $variant
  E2E_LANG=$1 E2E_TERM=$2 start 80 25
  await "Press Enter"
  keys Enter
  await "Current Location:"
  check_eq "$variant: frame glyphs" "╔═══" "$(cols 1 1 4)"
  keys PageDown
  check "$variant: PgDn decoded" wait_for "    11 " 3
  keys End
  check "$variant: End decoded" wait_for "   191 " 2
  keys Home
  check "$variant: Home decoded" wait_for "     1 " 2
  keys q
  check_eq "$variant: exit" 0 "$(wait_exit)"
done

# Too small: one line with the sizes, then the notice once it fits.
start 80 24
check "80x24: size notice" wait_for "needs a terminal of 80x25; this one is 80x24" 3
tmux -L "$E2E_SOCKET" resize-window -x 80 -y 25
check "after resize: the notice" wait_for "Press Enter to Continue" 3
tmux -L "$E2E_SOCKET" resize-window -x 79 -y 25
check "79 columns: size notice again" wait_for "this one is 79x25" 3
keys Enter  # typed while too small: kept for later
settle
tmux -L "$E2E_SOCKET" resize-window -x 80 -y 25
check "the key typed while small ended the notice" wait_for "Current Location:" 3
keys q
check_eq "exit after resize" 0 "$(wait_exit)"

# Larger terminal: the screen at the top-left.
start 100 30
await "Press Enter"
keys Enter
await "Current Location:"
check_eq "100x30: top-left" "╔═══" "$(cols 1 1 4)"
check_eq "100x30: right edge at 80" "╗" "$(cols 1 80 1)"
keys q
wait_exit >/dev/null

# No terminal type, unknown type, dumb: one clear line, non-zero, no file.
for t in "" nosuchterm dumb; do
  out=$(cd "$E2E_DIR" && rm -f ./*.DAT ./*.CFG && TERM=$t script -qec "'$VESTRAL_BIN'" /dev/null 2>&1 </dev/null)
  status=$?
  check "TERM='$t': non-zero exit" test "$status" -ne 0
  check "TERM='$t': says why" grep -q "vestral:" <<<"$out"
  check "TERM='$t': no file made" test ! -e "$E2E_DIR/VESTRAL.CFG"
done
finish

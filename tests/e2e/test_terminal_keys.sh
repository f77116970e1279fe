#!/usr/bin/env bash
# Keys as the PC keyboard gives them, under several terminal types: the
# numeric keypad in application mode is digits and Enter (keypad 1 does not
# quit, keypad 3 does not send); Alt and a letter is an extended key (a
# bell, not the command); a burst of 201 PgDn rings no bell and lands on
# the right page. After Q on a terminal without an alternate
# screen the cursor is at the top-left. A Latin-1 locale gets ASCII frames.
. "$(dirname "$0")/lib.sh" "$1"

BELLS="$E2E_DIR/.bells"
bells() { wc -l <"$BELLS" | tr -d ' '; }
raw() { tmux -L "$E2E_SOCKET" send-keys -l "$1"; }

for term in tmux-256color xterm-256color screen linux; do
  : >"$BELLS"
  E2E_TERM=$term start 80 25
  tmux -L "$E2E_SOCKET" set-hook -g alert-bell "run-shell 'echo bell >>$BELLS'"
  to_main_screen
  # Keypad 1 and 3, keypad Enter: characters the main loop refuses.
  raw $'\eOq'
  raw $'\eOs'
  sleep 0.4
  check "$term: keypad 1 does not quit" test ! -s "$E2E_DIR/.status"
  check "$term: keypad 3 starts no Send" bash -c "! tmux -L '$E2E_SOCKET' capture-pane -p | grep -q 'Enter File'"
  # Alt-Q and Alt-E: extended keys, a bell each; nothing quits or edits.
  before=$(bells)
  raw $'\eq'
  sleep 0.3
  raw $'\ee'
  sleep 0.4
  check "$term: Alt-Q does not quit" test ! -s "$E2E_DIR/.status"
  check "$term: Alt-E does not edit" bash -c "! tmux -L '$E2E_SOCKET' capture-pane -p | grep -q 'Enter Record # to Edit'"
  check "$term: Alt keys ring the bell" test "$(bells)" -gt "$before"
  # Keypad digits and keypad Enter at the Edit prompt pick entry 12.
  keys e
  await "Enter Record # to Edit" 3
  raw $'\eOq\eOr\eOM'
  check "$term: keypad 1 2 Enter picks entry 12" wait_for "Name   :" 3
  keys Enter Enter Enter
  await "Current Location:" 3
  # 201 PgDn at once: twenty times round the book and one page on.
  : >"$BELLS"
  burst=""
  for ((i = 0; i < 201; i++)); do burst+=$'\e[6~'; done
  raw "$burst"
  check "$term: 201 PgDn land on entries 11 to 20" wait_cols 5 1 "║    11 " 5
  sleep 0.3
  check_eq "$term: paging rings no bell" 0 "$(bells)"
  keys q
  check_eq "$term: exit status" 0 "$(wait_exit 5)"
  if [ "$term" = linux ]; then
    check_eq "$term (no alternate screen): cursor at the top-left after Q" "0,0" \
      "$(tmux -L "$E2E_SOCKET" display-message -p '#{cursor_y},#{cursor_x}' | sed 's/ //g')"
  fi
done

# A Latin-1 locale: the frame in plain ASCII, not UTF-8 bytes.
mkdir -p "$E2E_DIR/locale"
if localedef -i en_US -f ISO-8859-1 "$E2E_DIR/locale/en_US.ISO-8859-1" 2>/dev/null ||
  [ -d "$E2E_DIR/locale/en_US.ISO-8859-1" ]; then
  E2E_LANG=en_US.ISO-8859-1 start 80 25 "LOCPATH=$E2E_DIR/locale"
  to_main_screen
  check_eq "Latin-1: the frame's top-left corner and line" "+===" "$(cols 1 1 4)"
  check_eq "Latin-1: the frame's side" "|" "$(cols 2 1 1)"
  keys q
  check_eq "Latin-1: exit status" 0 "$(wait_exit 5)"
else
  check "localedef makes a Latin-1 locale for the test" false
fi
finish

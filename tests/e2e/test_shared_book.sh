#!/usr/bin/env bash
# Two copies on one directory, in two windows of one tmux server: what one
# writes, the other shows without a key, offers in its editors, and never
# writes away.
. "$(dirname "$0")/lib.sh" "$1"

# Everything below acts on window $WIN (0 is copy A, 1 is copy B).
WIN=0
keys() { tmux -L "$E2E_SOCKET" send-keys -t ":$WIN" "$@"; }
type_text() { tmux -L "$E2E_SOCKET" send-keys -t ":$WIN" -l "$1"; }
screen() { tmux -L "$E2E_SOCKET" capture-pane -t ":$WIN" -p "$@"; }
in_a() { WIN=0 "$@"; }
in_b() { WIN=1 "$@"; }

start_b() {
  tmux -L "$E2E_SOCKET" new-window -d -c "$E2E_DIR" \
    "env -u LC_ALL LANG=C.UTF-8 TERM=${E2E_TERM:-screen} '$VESTRAL_BIN' 2>'$E2E_DIR/.stderr-b'; echo \$? > '$E2E_DIR/.status-b'; sleep 600"
}

entry_row() { echo $(($1 + 4)); }
record() { record_of FAXNAMES.DAT "$1"; }
padded() { printf '%-25s%-3s%-20s' "$1" "$2" "$3"; }
# list_row N NAME AREA PHONE: columns 4-74 of entry N's list row.
list_row() { printf '%4s%7s%-25s%6s%-3s%6s%-20s' "$1" '' "$2" '' "$3" '' "$4"; }

# Backspace over whatever the open field holds (it has no other way).
rub_out() { keys -N "$1" BSpace; }

# open_entry N: the entry editor on entry N, its name field open.
open_entry() {
  type_text e
  wait_cols 23 4 "Enter Record # to Edit:" || return 1
  type_text "$1"
  keys Enter
  wait_cols 23 4 "Name   :"
}

# finish_entry NAME AREA PHONE: the three fields replaced, the last Enter pressed.
finish_entry() {
  rub_out 25
  type_text "$1"
  keys Enter
  wait_cols 23 4 "Area Code:" || return 1
  rub_out 3
  type_text "$2"
  keys Enter
  wait_cols 23 4 "Phone  :" || return 1
  rub_out 20
  type_text "$3"
  keys Enter
  wait_cols 23 4 "$(printf '%66s' '')"
}

edit_entry() { open_entry "$1" && finish_entry "$2" "$3" "$4"; }

start 80 25
to_main_screen
start_b
in_b check "copy B reaches its notice" wait_for "Press Enter to Continue"
in_b keys Enter
in_b check "copy B on the main screen" wait_for "Current Location:"

# An edit in A reaches B's list without a key.
in_a edit_entry 3 "SHARED CO" 212 555-0101
check_eq "A wrote entry 3" "$(padded "SHARED CO" 212 555-0101)" "$(record 3)"
in_b check "B's list shows A's entry within a second" wait_cols "$(entry_row 3)" 15 "SHARED CO" 2

# B's entry editor offers the record as it is on disk now.
in_b type_text e
in_b check "B: record prompt" wait_cols 23 4 "Enter Record # to Edit:"
in_b type_text 3
in_b keys Enter
in_b check "B's editor offers A's name" wait_cols 23 13 "SHARED CO"
in_b keys Enter
in_b check "B's editor offers A's area code" wait_cols 23 15 "212"
in_b keys Enter
in_b check "B's editor offers A's phone" wait_cols 23 13 "555-0101"
in_b keys Enter
in_b check "B confirmed it unchanged" wait_cols 23 4 "$(printf '%66s' '')"
check_eq "entry 3 on disk as A wrote it" "$(padded "SHARED CO" 212 555-0101)" "$(record 3)"

# Both put a new entry into blank entry 5: A saves first; B's goes to the
# next blank entry, and B is told where. Nothing is lost, both show both.
in_a check "A opens entry 5" open_entry 5
in_b check "B opens entry 5" open_entry 5
in_a check "A finishes entry 5" finish_entry "ALPHA FIRST" 111 111-1111
in_b finish_entry "BRAVO SECOND" 222 222-2222
in_b check "B is told where its entry went" \
  wait_cols 23 4 "Entry 5 was taken meanwhile; yours is entry 6. Press a key"
# Both entries it names are on B's list before the key.
in_b check "B's list shows A's entry under the message" \
  wait_cols "$(entry_row 5)" 4 "$(list_row 5 "ALPHA FIRST" 111 111-1111)" 1
in_b check "B's list shows its own entry under the message" \
  wait_cols "$(entry_row 6)" 4 "$(list_row 6 "BRAVO SECOND" 222 222-2222)" 1
check_eq "A's entry stays whole on disk" "$(padded "ALPHA FIRST" 111 111-1111)" "$(record 5)"
check_eq "B's entry in the next blank one" "$(padded "BRAVO SECOND" 222 222-2222)" "$(record 6)"
in_b keys Space
in_b check "B's prompt line blank after the key" wait_cols 23 4 "$(printf '%66s' '')"
in_a check "A's list shows B's entry" wait_cols "$(entry_row 6)" 15 "BRAVO SECOND" 2
in_b check "B's list shows A's entry" wait_cols "$(entry_row 5)" 15 "ALPHA FIRST"
check_eq "the phone book keeps its size" 9600 "$(stat -c %s "$E2E_DIR/FAXNAMES.DAT")"

# Both change filled entry 5: B, saving later, sees both and keeps its own.
in_a check "A opens entry 5 again" open_entry 5
in_b check "B opens entry 5 again" open_entry 5
in_a check "A changes entry 5" finish_entry "ALPHA CHANGED" 111 111-0000
in_b rub_out 25
in_b type_text "BRAVO CHANGED"
in_b keys Enter
in_b keys Enter
in_b keys Enter
in_b check "B is shown theirs" wait_cols 23 4 "$(printf 'Theirs: %-25s %-3s %s' "ALPHA CHANGED" 111 111-0000)"
in_b check "and its own" wait_cols 24 4 "$(printf 'Mine  : %-25s %-3s %s' "BRAVO CHANGED" 111 111-1111)"
in_b check "with the keys" wait_cols 23 64 "T Keep theirs"
in_b check "nothing of the credit line beside them" wait_cols 24 64 "M Keep mine     ║"
in_b check "nor beside theirs" wait_cols 23 64 "T Keep theirs   ║"
# A resize while the choice waits: the same rows come back.
tmux -L "$E2E_SOCKET" resize-window -t ":1" -x 70 -y 20
in_b check "B too small while it asks" wait_for "needs a terminal of 80x25" 3
tmux -L "$E2E_SOCKET" resize-window -t ":1" -x 80 -y 25
in_b check "B asks again after the resize" wait_cols 24 64 "M Keep mine     ║" 3
in_b check "theirs again after the resize" wait_cols 23 4 "$(printf 'Theirs: %-25s %-3s %s' "ALPHA CHANGED" 111 111-0000)"
check_eq "nothing written while B chooses" "$(padded "ALPHA CHANGED" 111 111-0000)" "$(record 5)"
in_b type_text m
check_eq_eventually() { for _ in $(seq 50); do [ "$(record 5)" = "$2" ] && break; sleep 0.1; done; check_eq "$1" "$2" "$(record 5)"; }
check_eq_eventually "B's choice on disk" "$(padded "BRAVO CHANGED" 111 111-1111)"
in_b check "B's credit line back" wait_cols 24 53 "VESTRAL Fax Front End v1.0"
in_a check "A's list shows B's choice" wait_cols "$(entry_row 5)" 15 "BRAVO CHANGED" 2

# Another program (a backup tool, say) locks entry 5 for three seconds while
# A saves it: A says so on its prompt line, keeps the typed values and saves
# them once the lock is let go; B, idle, reads past the lock and goes on.
in_a check "A opens entry 5 once more" open_entry 5
python3 -c 'import fcntl, sys, time
f = open(sys.argv[1], "r+")
fcntl.lockf(f, fcntl.LOCK_EX, 48, 4 * 48)
open(sys.argv[2], "w").close()
time.sleep(3)' "$E2E_DIR/FAXNAMES.DAT" "$E2E_DIR/.locked" &
locker=$!
for _ in $(seq 100); do [ -e "$E2E_DIR/.locked" ] && break; sleep 0.05; done
in_a rub_out 25
in_a type_text "CHARLIE LOCKED"
in_a keys Enter
in_a keys Enter
in_a keys Enter
in_a check "A waits, and says so" wait_cols 23 4 "Entry 5 is locked by another program; waiting..." 3
check_eq "nothing written while locked" "$(padded "BRAVO CHANGED" 111 111-1111)" "$(record 5)"
wait "$locker"
in_a check "A saved once let go" wait_cols 23 4 "$(printf '%66s' '')" 5
check_eq "A's typed values on disk" "$(padded "CHARLIE LOCKED" 111 111-1111)" "$(record 5)"
in_b check "B goes on and shows A's save" wait_cols "$(entry_row 5)" 15 "CHARLIE LOCKED" 3

# A location edited in A shows on B's location page.
in_b keys F2
in_b check "B in setup" wait_cols 2 4 "VESTRAL Utility Setup Menu"
in_a keys F2
in_a check "A in setup" wait_cols 2 4 "VESTRAL Utility Setup Menu"
in_a type_text e
in_a check "A: location prompt" wait_cols 23 4 "Enter Record # to Edit: "
in_a type_text 2
in_a keys Enter
in_a check "A: location name prompt" wait_cols 23 4 "Name   :"
in_a type_text "BRANCH OFFICE"
in_a keys Enter
in_a check "A: area code prompt" wait_cols 23 4 "Area Code:"
in_a type_text 415
in_a keys Enter
in_a check "A: local prefix prompt" wait_cols 23 4 "Local Prefix :"
in_a type_text 9
in_a keys Enter
in_a check "A: long prefix prompt" wait_cols 23 4 "Long Distance Prefix :"
in_a type_text "9,1"
in_a keys Enter
in_a check "A shows location 2" wait_cols 11 11 "BRANCH OFFICE"
in_b check "B's location page shows A's location within a second" wait_cols 11 11 "BRANCH OFFICE" 2

# Settings saved in A are what B's setup shows when it opens.
in_a type_text a
in_a check "A: document directory open" wait_cols 4 42 "▓"
in_a type_text "/srv/fax"
in_a keys Enter
in_a keys F2
in_a check "A back on the main screen" wait_cols 2 4 "Current Location: "
check_eq "A saved the settings" '"/srv/fax","",""' "$(tr -d '\r\n' < "$E2E_DIR/VESTRAL.CFG")"
in_b keys F2
in_b check "B back on the main screen" wait_cols 2 4 "Current Location: "
check_eq "B's leaving setup kept A's settings" '"/srv/fax","",""' "$(tr -d '\r\n' < "$E2E_DIR/VESTRAL.CFG")"
in_b keys F2
in_b check "B's setup shows A's document directory" wait_cols 4 27 "/srv/fax"
in_b keys F2
in_b check "B on the main screen again" wait_cols 2 4 "Current Location: "

in_a keys q
check_eq "A's exit status" 0 "$(wait_exit)"
in_b keys q
for ((i = 0; i < 200; i++)); do [ -s "$E2E_DIR/.status-b" ] && break; sleep 0.05; done
check_eq "B's exit status" 0 "$(cat "$E2E_DIR/.status-b" 2>/dev/null)"
finish

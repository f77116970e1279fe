#!/usr/bin/env bash
# An editor or a FAX command that is not installed: the interpreter's word
# for it stays on the screen until Enter, then the main screen is back.
. "$(dirname "$0")/lib.sh" "$1"

printf '"","no-such-editor-here","1"\r\n' > "$E2E_DIR/VESTRAL.CFG"
mkdir -p "$E2E_DIR/bin"
# A PATH without any FAX on it.
ln -s "$(command -v sh)" "$E2E_DIR/bin/sh"
start 80 25 -u COMSPEC "SHELL=/bin/sh" "PATH=$E2E_DIR/bin"
await "Press Enter to Continue"
keys Enter
await "Current Location:"

keys F3
check "the line that could not be run is named" wait_for "This could not be run: no-such-editor-here" 5
check "and waits for Enter" wait_for "Press Enter to return to VESTRAL." 5
sleep 0.5
check "still waiting half a second later" wait_for "Press Enter to return to VESTRAL." 1
keys Enter
check "the main screen after Enter" wait_cols 2 4 "Current Location:" 5

type_text v
check "view prompt" wait_for "Enter File Name to View:" 5
type_text memo.txt
keys Enter
check "the FAX line is named" wait_for "This could not be run: FAX VIEW memo.txt" 5
check "and the program waits for Enter" wait_for "Press Enter to return to VESTRAL." 5
keys Enter
check "the main screen again" wait_cols 2 4 "Current Location:" 5
keys q
check_eq "exit status" 0 "$(wait_exit)"
check "the interpreter's own words went to standard error" grep -q "no-such-editor-here" "$E2E_DIR/.stderr"
finish

#!/usr/bin/env bash
# FAX with nothing configured, run from the phone book: S queues the fax in
# the outbox and says it was not sent, R says there is no fax line, V pages a
# text file, F4 shows the option screen with the outbox and its page; the
# exit statuses.
. "$(dirname "$0")/lib.sh" "$1"
. "$(dirname "$0")/faxlab/phonebook.sh"

faxlab_find_fax

faxlab_phonebook "$E2E_DIR"
printf 'Quarterly memo\nsecond line of the memo\n' >"$E2E_DIR/memo.txt"
ENVS="PATH=$FAX_DIR:$PATH XDG_CONFIG_HOME=$E2E_DIR/config XDG_DATA_HOME=$E2E_DIR/data PAGER=less"
OUTBOX=$E2E_DIR/data/vestral/outbox

# Without a terminal nothing waits for Enter; the status tells the outcome.
# Errors and usage go to standard error, what became of the fax to standard
# output.
fax_status() { (cd "$E2E_DIR" && env XDG_CONFIG_HOME="$E2E_DIR/${FAX_TREE:-}config" \
  XDG_DATA_HOME="$E2E_DIR/${FAX_TREE:-}data" setsid "$FAX_BIN" "$@" </dev/null >"$E2E_DIR/.fax-out" \
  2>"$E2E_DIR/.fax-err"; echo $?); }
check_eq "usage exits 2" 2 "$(fax_status PRINT memo.txt)"
check "usage names the forms on standard error" grep -q "FAX SEND <file>" "$E2E_DIR/.fax-err"
check "one form a row" grep -q '^  FAX options  *choose and set up the fax line$' "$E2E_DIR/.fax-err"
check "and the word not understood" grep -q 'Unknown command "PRINT"' "$E2E_DIR/.fax-err"
check "usage writes nothing on standard output" test ! -s "$E2E_DIR/.fax-out"
check_eq "SEND without TO is usage" 2 "$(fax_status send memo.txt 5551234)"
check "said on standard error" grep -q "SEND needs TO" "$E2E_DIR/.fax-err"
check_eq "an empty number is refused" 1 "$(fax_status SEND memo.txt TO '   ()  ')"
check "with a clear message on standard error" grep -q "The number to dial is empty" "$E2E_DIR/.fax-err"
check "the outcome on standard output" grep -qx "Nothing was sent." "$E2E_DIR/.fax-out"
check_eq "a missing document is refused" 1 "$(fax_status SEND nothing.txt TO 5551234)"
check "why, on standard error" grep -q "nothing.txt" "$E2E_DIR/.fax-err"
check_eq "RECEIVE without a fax line fails" 1 "$(fax_status receive in1)"
check "and says why on standard error" grep -q "No fax line is configured" "$E2E_DIR/.fax-err"
check "nothing queued so far" test ! -e "$OUTBOX"
# A fax queued in an outbox of its own: the outcome on standard output and
# no error.
check_eq "a send without a fax line queues" 0 "$(FAX_TREE=scripted- fax_status SEND memo.txt TO 5551234)"
check "its outcome on standard output" grep -q "Queued, not sent: no fax line is configured." "$E2E_DIR/.fax-out"
check "nothing on standard error" test ! -s "$E2E_DIR/.fax-err"

start 80 25 $ENVS
faxlab_main_screen

faxlab_command S "Enter File Name(s) to Send: " memo.txt "Enter Record Number to Use: " 1
check "send ends with Press Enter to return" wait_for "Press Enter to return" 10
check "says it was queued, not sent" wait_for "Queued, not sent: no fax line is configured." 1
job=$(ls -d "$OUTBOX"/job-* 2>/dev/null | head -1)
check "a job in the outbox" test -n "$job"
check_eq "with the document" "$(cat "$E2E_DIR/memo.txt")" "$(cat "$job/memo.txt" 2>/dev/null)"
check "and the cleaned number" grep -qx "number = 95551234567" "$job/job.txt"
keys Enter
check "main screen back after send" wait_for "Q Quit" 5

faxlab_command R "Enter File Name(s) to Receive: " in1
check "receive waits for Enter" wait_for "Press Enter to return" 10
# On standard error, which the phone book's children share with it (here a
# file; in a terminal the screen).
check "receive says there is no fax line" grep -q "No fax line is configured" "$E2E_DIR/.stderr"
keys Enter
check "main screen back after receive" wait_for "Q Quit" 5

faxlab_command V "Enter File Name to View: " memo.txt
check "view pages the text" wait_for "second line of the memo" 10
keys q
check "view waits for Enter" wait_for "Press Enter to return" 5
keys Enter
check "main screen back after view" wait_for "Q Quit" 5

keys F4
check "F4 opens the option screen" wait_for "VESTRAL Fax Utility Options" 10
check "with the outbox" wait_for "1 fax waits in the outbox (since" 2
check_eq "framed" "╔" "$(cols 1 1 1)"
keys o
check "O lists the queued fax" wait_for "95551234567" 5
keys Escape
await "VESTRAL Fax Utility Options" 5
keys a
check "A changes the fax line" wait_for "hylafax  (a HylaFAX server" 2
keys Escape
check "Esc leaves without saving" wait_for "Left the options without saving" 5
check "no settings file written" test ! -e "$E2E_DIR/config/vestral/fax.conf"
keys Enter
await "Q Quit" 5
keys F4
await "VESTRAL Fax Utility Options" 10
keys a a
check "A twice: efax" wait_for "efax     (one local modem" 2
# Too small: a key waits for the screen to fit, as in the phone book; a Q
# taken at once would have written the file.
tmux -L "$E2E_SOCKET" resize-window -x 70 -y 20
check "options: size notice while small" wait_for "this one is 70x20" 3
keys q
settle
check "options: Q waits while small" test ! -e "$E2E_DIR/config/vestral/fax.conf"
check "options: the notice stays up" wait_for "this one is 70x20" 1
tmux -L "$E2E_SOCKET" resize-window -x 80 -y 25
check "Q saves" wait_for "Saved the settings in" 5
check "the file holds the line chosen" grep -qx "line = efax" "$E2E_DIR/config/vestral/fax.conf"
keys Enter
await "Q Quit" 5
keys q
check_eq "vestral exits 0" 0 "$(wait_exit 10)"
finish

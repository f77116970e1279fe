#!/usr/bin/env bash
# FAX on a real efax modem, from the phone book: two iaxmodem soft modems
# dial each other over 127.0.0.1. A fax queued before any line is set up is
# sent from the option screen's outbox page once there is one. S sends a
# memo, a two-page PDF and a
# Group 4 TIFF (as HylaFAX stores what it receives) from modem A to efax
# listening on modem B; R waits on modem B until a fax sent from A arrives
# and stores it; R onto an existing name leaves that file alone; a key
# stops the wait; V draws the fax in the terminal; Ctrl-C aborts a call,
# says so and leaves no scratch file; the fax it did not send stays in the
# outbox and goes from the outbox page; a receive whose sender drops after
# page 1 of 3 is stored and said to be incomplete.
# Needs root and the fax lab packages (README set-up); about three minutes.
. "$(dirname "$0")/lib.sh" "$1"
. "$(dirname "$0")/faxlab/faxlab.sh"
. "$(dirname "$0")/faxlab/phonebook.sh"

faxlab_find_fax
faxlab_packages efax iaxmodem libtiff-tools chafa less ghostscript iproute2

LAB=$E2E_DIR/lab
mkdir -p "$LAB/inbox" "$LAB/outbox"
trap 'faxlab_stop; e2e_cleanup' EXIT
faxlab_efax_pair "$LAB"
use_modem() { printf 'line = efax\nefax.device = %s\nefax.options = %s\n' "$LAB/$1" "$EFAX_OPTIONS" >"$FAXLAB_CONF"; }
pages_of() { ls "$LAB/inbox/$1".[0-9][0-9][0-9] 2>/dev/null | wc -l; }

printf '%%!PS\n/Helvetica findfont 30 scalefont setfont\n72 700 moveto (Report page 1) show showpage\n72 700 moveto (Report page 2) show showpage\n' >"$LAB/report.ps"
gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pdfwrite -sOutputFile="$E2E_DIR/report.pdf" "$LAB/report.ps"
faxlab_open_book "sent by efax from the phone book"

# 0. No line yet: the fax waits in the outbox.
printf 'Queued before the modem came\n' >"$E2E_DIR/early.txt"
faxlab_command S "Enter File Name(s) to Send: " early.txt "Enter Record Number to Use: " 1
check "with no line the fax is queued" wait_for "Queued, not sent: no fax line is configured." 10
keys Enter
wait_for "Q Quit" 5

# 1. Send: efax answers on B, FAX dials from A.
faxlab_efax_receiver memo
use_modem ttyVEA
sleep 7   # the soft modems refuse calls for 5 s after a reset
faxlab_command S "Enter File Name(s) to Send: " memo.txt "Enter Record Number to Use: " 1
check "FAX says the time on the line at the modem's 9600 bit/s" faxlab_wait_match "1 page to send, about [0-9]+ seconds on the line\\." 20
check "FAX dials the cleaned number" wait_for "dialing T95551234567" 20
check "and reports it sent" wait_for "Sent 1 page to ACME FAX, 95551234567; answered as +1 800 555 5555." 60
check "then offers what waits in the outbox" faxlab_wait_words "Press Y to send them now, any other key to leave them there." 5
keys n
check "then waits for Enter" wait_for "Press Enter to return" 5
faxlab_wait_receiver
check "the fax landed in the receiver's inbox" test -s "$LAB/inbox/memo.001"
keys Enter
check "main screen back after send" wait_for "Q Quit" 5

# 1a. The option screen's outbox page sends the queued fax on the line.
faxlab_efax_receiver early
sleep 7
keys F4
check "the option screen lists the outbox" faxlab_wait_words "1 fax waits in the outbox" 10
keys o
check "the outbox page shows the fax" wait_for "early.txt" 5
keys a
check "the queued fax goes out" wait_for "From the outbox: the fax to ACME FAX, 95551234567" 20
check "and is sent" wait_for "Sent 1 page to ACME FAX, 95551234567; answered as +1 800 555 5555." 90
faxlab_wait_receiver
check "it arrived" test -s "$LAB/inbox/early.001"
# The job goes once the journal line and its report are written, just after.
outbox_empty() { [ -z "$(ls -A "$E2E_DIR/data/vestral/outbox")" ]; }
check "the outbox is empty" wait_until 10 outbox_empty
# After a send from its page, Enter returns to the option screen.
check "Enter returns to the options" wait_for "Press Enter to return to the options" 5
keys Enter
await "VESTRAL Fax Utility Options" 10
keys Escape
await "Left the options without saving" 5
keys Enter
wait_for "Q Quit" 5

# 2. A two-page PDF arrives as two pages, not as its text.
faxlab_efax_receiver pdf
sleep 7
faxlab_command S "Enter File Name(s) to Send: " report.pdf "Enter Record Number to Use: " 1
check "the PDF is two pages" wait_for "2 pages to send" 30
check "sent" wait_for "Sent 2 pages to ACME FAX, 95551234567; answered as +1 800 555 5555." 90
faxlab_wait_receiver
check_eq "two pages arrived" 2 "$(pages_of pdf)"
keys Enter
wait_for "Q Quit" 5

# 3. A Group 4 TIFF, which efax cannot read itself, is forwarded.
tiffcp -c g4 "$LAB/inbox/pdf.001" "$LAB/inbox/pdf.002" "$E2E_DIR/forward.tif"
faxlab_efax_receiver fwd
sleep 7
faxlab_command S "Enter File Name(s) to Send: " forward.tif "Enter Record Number to Use: " 1
check "the G4 fax is sent" wait_for "Sent 2 pages to ACME FAX, 95551234567; answered as +1 800 555 5555." 90
faxlab_wait_receiver
check_eq "and arrives with both pages" 2 "$(pages_of fwd)"
keys Enter
wait_for "Q Quit" 5

# 4. Receive on B while efax sends from A.
use_modem ttyVEB
hung_up=$(date +%s)
faxlab_command R "Enter File Name(s) to Receive: " in1.tif
check "FAX waits for a call" wait_for "Waiting for a fax call on $LAB/ttyVEB for in1.tif." 10
check "until a key" wait_for "Press any key to stop waiting." 2
wait_s=$((hung_up + 7 - $(date +%s)))   # past the busy-out of A's last call, B initialised
[ "$wait_s" -gt 0 ] && sleep "$wait_s"
printf 'A fax for the phone book\n' >"$LAB/outbox/page.txt"
# The sender gives ACME FAX's number as its own: the phone book names it.
(cd "$LAB/outbox" && fax DEV="../..$LAB/ttyVEA" $EFAX_OPTIONS 'FROM="555 123 4567"' send 5550001 page.txt >"$LAB/sender.log" 2>&1)
check "FAX stores the fax, naming its sender from the phone book" \
  faxlab_wait_words "Stored a fax of 1 page from ACME FAX, 555 123 4567 in in1.tif." 30
check "as a TIFF file" test "$(head -c 4 "$E2E_DIR/in1.tif" | od -An -c | tr -d ' ')" = 'II*\0'
check "kept in the receive directory" test -n "$(ls "$E2E_DIR"/data/vestral/received/fax-*.001 2>/dev/null)"
check "and noted as stored" grep -q "^efax	fax-" "$E2E_DIR/state/vestral/received-faxes"
check "the journal has the sender's number and name" grep -qF "	555 123 4567	ACME FAX	" "$E2E_DIR/state/vestral/journal.tsv"
check "then waits for Enter" wait_for "Press Enter to return" 5
keys Enter
check "main screen back after receive" wait_for "Q Quit" 5

# 5. R onto an existing name: refused, the file as it was.
faxlab_refuses_existing

# 6. A key ends the wait for a call.
faxlab_command R "Enter File Name(s) to Receive: " in2.tif
wait_for "Press any key to stop waiting." 10
sleep 1
keys x
check "a key stops the wait" wait_for "Stopped waiting; no fax received for in2.tif." 10
check "nothing stored" test ! -e "$E2E_DIR/in2.tif"
keys Enter
wait_for "Q Quit" 5

# 7. View draws it.
faxlab_views in1.tif

# 8. Ctrl-C while B does not answer: the call is aborted and said to be.
use_modem ttyVEA
sleep 7
faxlab_command S "Enter File Name(s) to Send: " memo.txt "Enter Record Number to Use: " 1
wait_for "dialing T95551234567" 20
sleep 2
keys C-c
check "FAX says at once that the call is being ended" faxlab_wait_words "Interrupted: ending the call" 2
check "Ctrl-C aborts the call and says so" faxlab_wait_words "Interrupted: the call to ACME FAX, 95551234567 was aborted" 20
check "the log is kept" test -n "$(ls "$E2E_DIR"/state/vestral/efax-send-*.log 2>/dev/null)"
check "the fax not sent stays in the outbox" faxlab_wait_words "The fax stays in the outbox, with why it was not sent (interrupted during the call)" 10
check "then waits for Enter" wait_for "Press Enter to return" 10
keys Enter
check "main screen back after Ctrl-C" wait_for "Q Quit" 5

# 9. The fax the call did not send goes from the outbox page, which says why it waits.
faxlab_efax_receiver again
sleep 7
keys F4
faxlab_wait_words "1 fax waits in the outbox" 10
keys o
check "the outbox page says why the fax waits" faxlab_wait_words "interrupted during the call" 5
keys s
check "it goes out from the outbox" wait_for "From the outbox: the fax to ACME FAX, 95551234567" 20
check "and is sent this time" wait_for "Sent 1 page to ACME FAX, 95551234567; answered as +1 800 555 5555." 90
faxlab_wait_receiver
check "it arrived" test -s "$LAB/inbox/again.001"
check "and left the outbox" wait_until 10 outbox_empty
# After a send from its page, Enter returns to the option screen.
check "Enter returns to the options again" wait_for "Press Enter to return to the options" 5
keys Enter
await "VESTRAL Fax Utility Options" 10
keys Escape
await "Left the options without saving" 5
keys Enter
wait_for "Q Quit" 5

# 10. A receive stopped mid-fax: A's soft modem goes after the first of three
# pages, as a line drops.
use_modem ttyVEB
hung_up=$(date +%s)
faxlab_command R "Enter File Name(s) to Receive: " in3.tif
check "FAX waits for the three pages" wait_for "Waiting for a fax call on $LAB/ttyVEB for in3.tif." 10
wait_s=$((hung_up + 7 - $(date +%s)))
[ "$wait_s" -gt 0 ] && sleep "$wait_s"
gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=tiffg3 -r204x196 -sOutputFile="$LAB/outbox/three.%03d" \
  -c "/Courier findfont 40 scalefont setfont 1 1 3 {pop 100 500 moveto (three pages) show showpage} for"
faxlab_start "$LAB/sender-three.log" bash -c "cd '$LAB/outbox' && exec fax DEV=../..$LAB/ttyVEA $EFAX_OPTIONS send 5550001 three.001 three.002 three.003"
for i in $(seq 900); do ls "$E2E_DIR"/data/vestral/received/fax-*.002 >/dev/null 2>&1 && break; sleep 0.1; done
check "the second page had begun" ls "$E2E_DIR"/data/vestral/received/fax-*.002
kill -KILL "${FAXLAB_PIDS[0]}"
check "FAX stores the page that came and says the fax is incomplete" faxlab_wait_words \
  "Stored an incomplete fax of 1 page from +1 800 555 5555 (the sender announced more than 1 page; the call ended before the rest came) in in3.tif." 90
check "the page is in the file" test "$(head -c 4 "$E2E_DIR/in3.tif" | od -An -c | tr -d ' ')" = 'II*\0'
keys Enter
wait_for "Q Quit" 5
keys q
check_eq "vestral exits 0" 0 "$(wait_exit 10)"
check_eq "no scratch file left" "" "$(ls -A "$E2E_DIR/tmp")"
finish

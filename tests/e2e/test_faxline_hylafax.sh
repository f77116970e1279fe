#!/usr/bin/env bash
# FAX on a real HylaFAX server, from the phone book: a private server on
# two iaxmodem soft modems that dial each other over 127.0.0.1. S submits a
# memo and follows the job to done, the fax lands in the server's recvq; R
# fetches it over hfaxd's protocol into the named file, and never onto an
# existing one; V draws it; a second fax is fetched by the next R, the
# first not again; a call nobody answers shows the failure and the next try.
# Needs root (daemons as uucp) and the fax lab packages (README set-up);
# about three minutes.
. "$(dirname "$0")/lib.sh" "$1"
. "$(dirname "$0")/faxlab/faxlab.sh"
. "$(dirname "$0")/faxlab/phonebook.sh"

faxlab_find_fax
faxlab_packages hylafax-server hylafax-client iaxmodem libtiff-tools chafa less ghostscript iproute2

# Outside E2E_DIR: the daemons, as uucp, must read the lab.
LAB=$(mktemp -d /tmp/faxline-hylafax.XXXXXX)
trap 'faxlab_stop; rm -rf "$LAB"; e2e_cleanup' EXIT
faxlab_hylafax_pair "$LAB"
PORT=$FAXLAB_PORT
ready=$(date +%s)

faxlab_open_book "sent through HylaFAX from the phone book"
printf 'line = hylafax\nhylafax.host = localhost\nhylafax.port = %s\n' $PORT >"$FAXLAB_CONF"

# Nothing received yet: faxstat -r prints no heading, and that is no error.
faxlab_command R "Enter File Name(s) to Receive: " in0.tif
check "R on an empty queue says nothing waits" wait_for "holds no received faxes that are not stored yet" 20
check_eq "with no error beside it" "" "$(screen | grep -F 'Cannot list')"
check "and stores nothing" test ! -e "$E2E_DIR/in0.tif"
keys Enter
wait_for "Q Quit" 5
wait_s=$((ready + 6 - $(date +%s)))   # the soft modems refuse calls for 5 s after a reset
[ "$wait_s" -gt 0 ] && sleep "$wait_s"

faxlab_command S "Enter File Name(s) to Send: " memo.txt "Enter Record Number to Use: " 1
# The server takes the best the receiver offers: one time, with the
# server's own cost of a call (a memo took 29 s on this loop).
check "the time on the line is said before the call" faxlab_wait_match "1 page to send, about (25|30|35) seconds on the line\\." 20
check "sendfax takes the job" wait_for "Submitted as job" 20
job=$(screen | sed -n 's/^Submitted as job \([0-9]*\)\..*/\1/p' | head -1)
check "with a way to stop waiting" wait_for "Press any key to stop waiting; the job stays queued." 2
# The server's own events, as they happen: the dial, the answer, the page.
check "the dial is shown" wait_for "Job $job: calling 95551234567 (dial 1 of 12)" 60
check "then the fax machine answering" wait_for "Job $job: a fax machine answered; sending page 1 of 1" 30
check "then the page sent" wait_for "Job $job: page 1 of 1 sent; ending the call" 60
check_eq "in that order" "calling answered page" "$(screen | sed -n "s/^Job $job: \(calling\|a fax machine answered\|page 1 of 1 sent\).*/\1/p" | sed 's/a fax machine //; s/ 1 of 1 sent//' | tr '\n' ' ' | sed 's/ $//')"
check "the job reaches done" wait_for "Job $job: done, 1 of 1 page sent" 90
check "then Press Enter to return" wait_for "Press Enter to return" 5
check "the server shows the job done" sh -c "faxstat -d -h localhost:$PORT | grep -q '^$job '"
for i in $(seq 50); do ls "$LAB"/spool/recvq/fax*.tif >/dev/null 2>&1 && break; sleep 0.2; done
received=$(ls "$LAB"/spool/recvq/fax*.tif 2>/dev/null | head -1)
check "a fax landed in the receiving spool" test -n "$received"
keys Enter
check "main screen back after send" wait_for "Q Quit" 5

faxlab_command R "Enter File Name(s) to Receive: " "in1.tif in2.tif"
check "R fetches the oldest fax" wait_for "Stored $(basename "$received") (1 page" 20
check "says when there are no more" wait_for "No more received faxes: nothing stored in in2.tif." 5
check_eq "the file is the server's fax" "$(md5sum <"$received")" "$(md5sum <"$E2E_DIR/in1.tif" 2>/dev/null)"
check "no partial file left" test ! -e "$E2E_DIR/in1.tif.part"
keys Enter
check "main screen back after receive" wait_for "Q Quit" 5

faxlab_refuses_existing
faxlab_views in1.tif

# A key stops following a job; the job stays with the server.
faxlab_command S "Enter File Name(s) to Send: " memo.txt "Enter Record Number to Use: " 1
wait_for "Press any key to stop waiting" 20
second=$(screen | sed -n 's/^Submitted as job \([0-9]*\)\..*/\1/p' | head -1)
keys x
check "a key stops the wait" faxlab_wait_words "Stopped waiting; job $second stays queued on the server" 5
check "the job is still on the server" sh -c "faxstat -s -d -h localhost:$PORT | grep -q '^$second '"
keys Enter
wait_for "Q Quit" 5

# The second fax arrives; the next R fetches it, and the first not again.
for i in $(seq 150); do [ "$(ls "$LAB"/spool/recvq/fax*.tif 2>/dev/null | wc -l)" -ge 2 ] && break; sleep 0.4; done
newest=$(ls "$LAB"/spool/recvq/fax*.tif | sort | tail -1)
for i in $(seq 50); do faxstat -r -h localhost:$PORT | grep -q "$(basename "$newest")" && break; sleep 0.2; done
sleep 2
# The option screen lists it as the one R stores next.
keys F4
check "the option screen is up" faxlab_wait_words "R Received" 10
keys r
check "the received page lists the waiting fax" wait_for "$(basename "$newest")" 20
keys Escape
faxlab_wait_words "R Received" 5
keys Escape
wait_for "Press Enter to return" 10
keys Enter
wait_for "Q Quit" 5
faxlab_command R "Enter File Name(s) to Receive: " in3.tif
check "the next R fetches the second fax" wait_for "Stored $(basename "$newest") (1 page" 20
check_eq "which is the server's second fax" "$(md5sum <"$newest")" "$(md5sum <"$E2E_DIR/in3.tif" 2>/dev/null)"
keys Enter
wait_for "Q Quit" 5
faxlab_command R "Enter File Name(s) to Receive: " in4.tif
check "nothing is fetched twice" wait_for "holds no received faxes that are not stored yet" 20
check "nothing stored" test ! -e "$E2E_DIR/in4.tif"
keys Enter
wait_for "Q Quit" 5

# Nobody answers on B: the try fails, the job sleeps until its next try.
kill -TERM "${FAXLAB_PIDS[4]}"   # faxgetty on B
sleep 7
faxlab_command S "Enter File Name(s) to Send: " memo.txt "Enter Record Number to Use: " 1
wait_for "Submitted as job" 20
third=$(screen | sed -n 's/^Submitted as job \([0-9]*\)\..*/\1/p' | head -1)
check "the unanswered call is shown dialling" faxlab_wait_words "Job $third: calling 95551234567 (dial 1 of 12)" 60
check "and ending" faxlab_wait_words "Job $third: the call has ended" 150
check "the failed try and the next one are shown" faxlab_wait_words "sleeping until the next try at" 150
check "after the first dial" faxlab_wait_words "after dial 1 of" 2
check "with a way to go on waiting" faxlab_wait_words "Press W to wait for the next try" 5
keys x
check "a key returns, naming the command that shows the job" \
  faxlab_wait_words "Stopped waiting; job $third stays queued on the server (faxstat -s -h localhost:$PORT shows it)." 5
keys Enter
wait_for "Q Quit" 5

# The option screen's jobs page shows the queued job; C cancels it.
keys F4
faxlab_wait_words "R Received" 10
keys s
check "the jobs page lists the queued job" faxlab_wait_words "$third ACME FAX, 95551234567" 20
keys c
check "asks before cancelling" faxlab_wait_words "Cancel job $third to ACME FAX, 95551234567? Y cancels it." 5
keys y
check "C cancels it on the server" faxlab_wait_words "Job $third removed." 20
check "the server no longer holds it" sh -c "! faxstat -s -h localhost:$PORT | grep -q '^$third '"
keys Escape
faxlab_wait_words "R Received" 5
keys Escape
wait_for "Press Enter to return" 10
keys Enter
wait_for "Q Quit" 5
keys q
check_eq "vestral exits 0" 0 "$(wait_exit 10)"
check_eq "no scratch file left" "" "$(ls -A "$E2E_DIR/tmp")"
finish

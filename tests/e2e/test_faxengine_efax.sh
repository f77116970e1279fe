#!/usr/bin/env bash
# FAX on a real efax modem, from the phone book: two iaxmodem soft modems
# dial each other over 127.0.0.1. S sends a memo from modem A to efax
# listening on modem B; R waits on modem B until a fax sent from A arrives
# and stores it; a key stops that wait; V draws the fax in the terminal.
# Needs root and the fax lab packages (README set-up); about a minute.
. "$(dirname "$0")/lib.sh" "$1"
. "$(dirname "$0")/faxlab/faxlab.sh"
. "$(dirname "$0")/faxlab/phonebook.sh"

faxlab_find_fax
faxlab_packages efax iaxmodem libtiff-tools chafa less iproute2

LAB=$E2E_DIR/lab
mkdir -p "$LAB/inbox" "$LAB/outbox"
trap 'faxlab_stop; e2e_cleanup' EXIT
ports=($(faxlab_ports 2)) || { echo "not ok - no free ports for the soft modems"; exit 1; }
faxlab_modem "$LAB" ttyEFA "${ports[0]}" "${ports[1]}" root:root
faxlab_modem "$LAB" ttyEFB "${ports[1]}" "${ports[0]}" root:root
faxlab_wait_devices "$LAB/ttyEFA" "$LAB/ttyEFB" || { echo "not ok - soft modems did not start"; cat "$LAB"/*.iax.log; exit 1; }
EFAX_OPTIONS="LOCK= CLASSINIT=-o1"   # soft modems: no UUCP lock, Class 1
use_modem() {
  mkdir -p "$E2E_DIR/config/vestral"
  printf 'backend = efax\nefax.device = %s\nefax.options = %s\n' "$LAB/$1" "$EFAX_OPTIONS" \
    >"$E2E_DIR/config/vestral/fax.conf"
}

faxlab_phonebook "$E2E_DIR"
printf 'Quarterly memo\nsent by efax from the phone book\n' >"$E2E_DIR/memo.txt"
start 80 25 "PATH=$FAX_DIR:$PATH" "XDG_CONFIG_HOME=$E2E_DIR/config" "XDG_DATA_HOME=$E2E_DIR/data" PAGER=less
faxlab_main_screen

# 1. Send: efax answers on B, FAX dials from A.
faxlab_start "$LAB/receiver.log" bash -c "cd '$LAB/inbox' && exec fax DEV=../..$LAB/ttyEFB $EFAX_OPTIONS 'RXINIT=\"-jS0=1 -w\"' receive inbox"
RECEIVER=${FAXLAB_PIDS[-1]}
use_modem ttyEFA
sleep 7   # the soft modems refuse calls for 5 s after a reset
faxlab_command S "Enter File Name(s) to Send: " memo.txt "Enter Record Number to Use: " 1
check "FAX dials the cleaned number" wait_for "dialing T95551234567" 20
check "and reports it sent" wait_for "Sent to 95551234567." 60
check "then waits for Enter" wait_for "Press Enter to return" 5
receiver_done() { ! kill -0 "$RECEIVER" 2>/dev/null; }
wait_until 10 receiver_done
check "the fax landed in the receiver's inbox" test -s "$LAB/inbox/inbox.001"
keys Enter
check "main screen back after send" wait_for "Q Quit" 5

# 2. Receive on B while efax sends from A.
use_modem ttyEFB
hung_up=$(date +%s)
faxlab_command R "Enter File Name(s) to Receive: " in1.tif
check "FAX waits for a call" wait_for "Waiting for a fax call on $LAB/ttyEFB for in1.tif." 10
check "until a key" wait_for "Press any key to stop waiting." 2
wait_s=$((hung_up + 7 - $(date +%s)))   # past the busy-out of A's last call, B initialised
[ "$wait_s" -gt 0 ] && sleep "$wait_s"
printf 'A fax for the phone book\n' >"$LAB/outbox/page.txt"
(cd "$LAB/outbox" && fax DEV="../..$LAB/ttyEFA" $EFAX_OPTIONS send 5550001 page.txt >"$LAB/sender.log" 2>&1)
check "FAX stores the fax" wait_for "Stored a fax of 1 page in in1.tif." 30
check "as a TIFF file" test "$(head -c 4 "$E2E_DIR/in1.tif" | od -An -c | tr -d ' ')" = 'II*\0'
check "then waits for Enter" wait_for "Press Enter to return" 5
keys Enter
check "main screen back after receive" wait_for "Q Quit" 5

# 3. A key ends the wait for a call.
faxlab_command R "Enter File Name(s) to Receive: " in2.tif
await "Press any key to stop waiting." 10
settle
keys x
check "a key stops the wait" wait_for "Stopped waiting; no fax received for in2.tif." 10
check "nothing stored" test ! -e "$E2E_DIR/in2.tif"
keys Enter
await "Q Quit" 5

# 4. View draws it.
faxlab_command V "Enter File Name to View: " in1.tif
check "the fax is drawn in the terminal" wait_for "Page 1 of 1" 20
keys q
check "view waits for Enter" wait_for "Press Enter to return" 5
keys Enter
await "Q Quit" 5
keys q
check_eq "vestral exits 0" 0 "$(wait_exit 10)"
finish

#!/usr/bin/env bash
# FAX on a real HylaFAX server, from the phone book: a private server on
# two iaxmodem soft modems that dial each other over 127.0.0.1. S submits a
# memo and follows the job to done, the fax lands in the server's recvq; R
# fetches it over hfaxd's protocol into the named file; V draws it.
# Needs root (daemons as uucp) and the fax lab packages (README set-up);
# about a minute.
. "$(dirname "$0")/lib.sh" "$1"
. "$(dirname "$0")/faxlab/faxlab.sh"
. "$(dirname "$0")/faxlab/phonebook.sh"

faxlab_find_fax
faxlab_packages hylafax-server hylafax-client iaxmodem libtiff-tools chafa less iproute2

ports=($(faxlab_ports 3)) || { echo "not ok - no free ports for the lab"; exit 1; }
PORT=${ports[2]}
# Lock files go by the device's name, in /var/lock: one of this lab's own.
HFA=ttyHFA${ports[0]} HFB=ttyHFB${ports[0]}
# The daemons run as uucp: the lab must be readable by it.
LAB=$(mktemp -d /tmp/faxengine-hylafax.XXXXXX)
chmod 755 "$LAB"
trap 'faxlab_stop; rm -f /var/lock/LCK..$HFA /var/lock/LCK..$HFB; rm -rf "$LAB"; e2e_cleanup' EXIT
faxlab_modem "$LAB" $HFA "${ports[0]}" "${ports[1]}" uucp:uucp
faxlab_modem "$LAB" $HFB "${ports[1]}" "${ports[0]}" uucp:uucp
faxlab_wait_devices "$LAB/$HFA" "$LAB/$HFB" || { echo "not ok - soft modems did not start"; exit 1; }
if ! faxlab_hylafax "$LAB" $PORT "$LAB/$HFA" "$LAB/$HFB"; then
  echo "not ok - the HylaFAX server did not come up"
  faxstat -h localhost:$PORT
  tail -5 "$LAB"/*.log
  exit 1
fi
ready=$(date +%s)

mkdir -p "$E2E_DIR/config/vestral"
printf 'backend = hylafax\nhylafax.host = localhost\nhylafax.port = %s\n' $PORT >"$E2E_DIR/config/vestral/fax.conf"
faxlab_phonebook "$E2E_DIR"
printf 'Quarterly memo\nsent through HylaFAX from the phone book\n' >"$E2E_DIR/memo.txt"
start 80 25 "PATH=$FAX_DIR:$PATH" "XDG_CONFIG_HOME=$E2E_DIR/config" "XDG_DATA_HOME=$E2E_DIR/data" PAGER=less
faxlab_main_screen
wait_s=$((ready + 6 - $(date +%s)))   # the soft modems refuse calls for 5 s after a reset
[ "$wait_s" -gt 0 ] && sleep "$wait_s"

faxlab_command S "Enter File Name(s) to Send: " memo.txt "Enter Record Number to Use: " 1
check "sendfax takes the job" wait_for "Submitted as job" 20
job=$(screen | sed -n 's/^Submitted as job \([0-9]*\)\..*/\1/p' | head -1)
check "with a way to stop waiting" wait_for "Press any key to stop waiting; the job stays queued." 2
check "the job reaches done" wait_for "Job $job: done, 1 of 1 pages sent" 90
check "then Press Enter to return" wait_for "Press Enter to return" 5
check "the server shows the job done" sh -c "faxstat -d -h localhost:$PORT | grep -q '^$job '"
received_fax() { ls "$LAB"/spool/recvq/fax*.tif >/dev/null 2>&1; }
wait_until 10 received_fax
received=$(ls "$LAB"/spool/recvq/fax*.tif 2>/dev/null | head -1)
check "a fax landed in the receiving spool" test -n "$received"
keys Enter
check "main screen back after send" wait_for "Q Quit" 5

faxlab_command R "Enter File Name(s) to Receive: " "in1.tif in2.tif"
check "R fetches the newest fax" wait_for "Stored $(basename "$received") (1 page" 20
check "says when there are no more" wait_for "No more received faxes: nothing stored in in2.tif." 5
check_eq "the file is the server's fax" "$(md5sum <"$received")" "$(md5sum <"$E2E_DIR/in1.tif" 2>/dev/null)"
check "no partial file left" test ! -e "$E2E_DIR/in1.tif.part"
keys Enter
check "main screen back after receive" wait_for "Q Quit" 5

faxlab_command V "Enter File Name to View: " in1.tif
check "V draws the fax in the terminal" wait_for "Page 1 of 1" 20
keys q
check "view waits for Enter" wait_for "Press Enter to return" 5
keys Enter
await "Q Quit" 5

# A key stops following a job; the job stays with the server.
faxlab_command S "Enter File Name(s) to Send: " memo.txt "Enter Record Number to Use: " 1
await "Press any key to stop waiting" 20
second=$(screen | sed -n 's/^Submitted as job \([0-9]*\)\..*/\1/p' | head -1)
keys x
check "a key stops the wait" wait_for "Stopped waiting; job $second stays queued on the server" 5
check "the job is still on the server" sh -c "faxstat -s -d -h localhost:$PORT | grep -q '^$second '"
keys Enter
await "Q Quit" 5
keys q
check_eq "vestral exits 0" 0 "$(wait_exit 10)"
finish

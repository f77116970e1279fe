#!/usr/bin/env bash
# The station that answers, on a real HylaFAX server (a private one on two
# iaxmodem soft modems): the answering modem gives another identity than
# the one its number answered with before. The server owns the call, so
# FAX says it loudly as soon as it knows (the job's queue file has it once
# a page went), in the journal, and again when a job it stopped following
# is told on the next run.
# Needs root (daemons as uucp) and the fax lab packages; about two minutes.
. "$(dirname "$0")/../lib.sh" "$1"
. "$(dirname "$0")/faxlab.sh"
. "$(dirname "$0")/phonebook.sh"

faxlab_find_fax
faxlab_packages hylafax-server hylafax-client iaxmodem libtiff-tools ghostscript iproute2

LAB=$(mktemp -d /tmp/faxstation-hylafax.XXXXXX)
trap 'faxlab_stop; rm -rf "$LAB"; e2e_cleanup' EXIT
FAXLAB_RECV_ID='+1 212 555 9999' faxlab_hylafax_pair "$LAB"
PORT=$FAXLAB_PORT
ready=$(date +%s)

mkdir -p "$E2E_DIR/config/vestral" "$E2E_DIR/tmp" "$E2E_DIR/state/vestral"
printf 'backend = hylafax\nhylafax.host = localhost\nhylafax.port = %s\nresolution = normal\n' $PORT \
  >"$E2E_DIR/config/vestral/fax.conf"
# The number answered as another station before.
printf 'number\tstation\tlearned\tname\n95551234567\t+1 212 555 1234\t2027-01-04 09:00:00\tACME FAX\n' \
  >"$E2E_DIR/state/vestral/stations.tsv"
faxlab_phonebook "$E2E_DIR"
printf 'Lab results\nfor the right practice only\n' >"$E2E_DIR/results.txt"
ENVS=("PATH=$FAX_DIR:$PATH" "XDG_CONFIG_HOME=$E2E_DIR/config" "XDG_DATA_HOME=$E2E_DIR/data"
  "XDG_STATE_HOME=$E2E_DIR/state" "TMPDIR=$E2E_DIR/tmp")
start 80 25 "${ENVS[@]}" PAGER=less
faxlab_main_screen
wait_s=$((ready + 6 - $(date +%s)))
[ "$wait_s" -gt 0 ] && sleep "$wait_s"
journal_last() { tail -1 "$E2E_DIR/state/vestral/journal.tsv"; }

# 1. Followed: said loudly once the first page went, and at the end.
faxlab_command S "Enter File Name(s) to Send: " results.txt "Enter Record Number to Use: " 1
check "the wrong station is said loudly" \
  faxlab_wait_words "*** WRONG STATION: job" 120
check "with the station that answered and the one expected" \
  faxlab_wait_words "to ACME FAX, 95551234567 was answered as +1 212 555 9999, not as +1 212 555 1234, the station this number answered with before. ***" 5
check "and what FAX cannot stop" faxlab_wait_words "*** The server owns the call: FAX cannot stop the pages it sends." 5
check "the end names the station" \
  faxlab_wait_words "Sent 1 page to ACME FAX, 95551234567; answered as +1 212 555 9999." 60
check "the journal notes it" wait_until 20 sh -c "tail -1 '$E2E_DIR/state/vestral/journal.tsv' | cut -f9,10,14 | grep -q '^sent	wrong station: answered as +1 212 555 9999.*	+1 212 555 9999\$'"
keys Enter
await "Q Quit" 5

# 2. Left to the server: the next run tells it, loudly.
sleep 7   # the soft modems refuse calls for 5 s after a hang-up
faxlab_command S "Enter File Name(s) to Send: " results.txt "Enter Record Number to Use: " 1
check "sendfax takes the job" wait_for "Submitted as job" 20
job=$(screen | sed -n 's/^Submitted as job \([0-9]*\)\..*/\1/p' | tail -1)
wait_for "Press any key to stop waiting" 5
keys x
check "nobody follows it" faxlab_wait_words "Stopped waiting; job $job stays queued on the server" 10
keys Enter
await "Q Quit" 5
done_job() { faxstat -d -h localhost:$PORT | grep -qE "^$job +[0-9]+ D "; }
for i in $(seq 120); do done_job && break; sleep 1; done
check "the server finished it meanwhile" done_job
told=$(cd "$E2E_DIR" && env "${ENVS[@]}" "$FAX_BIN" send-due 2>&1)
check "the next run tells the job's end with the wrong station, loudly" \
  grep -qE "\\*\\*\\* WRONG STATION: job $job to ACME FAX: sent 1 page at [0-9]{2}:[0-9]{2}; answered as \\+1 212 555 9999\\. It was answered as \\+1 212 555 9999, not as" <<<"$(tr '\n' ' ' <<<"$told" | sed 's/  */ /g')"
check "its end is in the journal with the station" wait_until 20 sh -c "tail -1 '$E2E_DIR/state/vestral/journal.tsv' | cut -f9,10,12,14 | grep -q '^sent	wrong station: .*	$job	+1 212 555 9999\$'"
keys q
check_eq "vestral exits 0" 0 "$(wait_exit 10)"
finish

#!/usr/bin/env bash
# The office's FAX on a real HylaFAX server (a private one on two iaxmodem
# soft modems): a job left on the server while nobody follows it is told
# on the next FAX run, once, with the phone book's name and how it ended,
# and its end goes into the journal with its own transmission report; a
# normal-resolution fax lands in the
# server's receive queue at 98 lines an inch.
# Needs root (daemons as uucp) and the fax lab packages; about two minutes.
. "$(dirname "$0")/../lib.sh" "$1"
. "$(dirname "$0")/faxlab.sh"
. "$(dirname "$0")/phonebook.sh"

faxlab_find_fax
faxlab_packages hylafax-server hylafax-client iaxmodem libtiff-tools ghostscript iproute2 poppler-utils

LAB=$(mktemp -d /tmp/faxoffice-hylafax.XXXXXX)
trap 'faxlab_stop; rm -rf "$LAB"; e2e_cleanup' EXIT
faxlab_hylafax_pair "$LAB"
PORT=$FAXLAB_PORT
ready=$(date +%s)

faxlab_open_book "at normal resolution"
printf 'line = hylafax\nhylafax.host = localhost\nhylafax.port = %s\nresolution = normal\n' $PORT >"$FAXLAB_CONF"
wait_s=$((ready + 6 - $(date +%s)))
[ "$wait_s" -gt 0 ] && sleep "$wait_s"

# The job is submitted; a key stops following it, and it goes on alone.
faxlab_command S "Enter File Name(s) to Send: " memo.txt "Enter Record Number to Use: " 1
check "sendfax takes the job" wait_for "Submitted as job" 20
job=$(screen | sed -n 's/^Submitted as job \([0-9]*\)\..*/\1/p' | head -1)
wait_for "Press any key to stop waiting" 5
keys x
check "nobody follows it" faxlab_wait_words "Stopped waiting; job $job stays queued on the server" 5
keys Enter
await "Q Quit" 5
check "the journal has it queued" sh -c "cut -f3,4,9,12 '$E2E_DIR/state/vestral/journal.tsv' | grep -qx '95551234567	ACME FAX	queued	$job'"
for i in $(seq 120); do faxstat -d -h localhost:$PORT | grep -q "^$job " && break; sleep 1; done
check "the server finished it meanwhile" sh -c "faxstat -d -h localhost:$PORT | grep -q '^$job '"

# The next FAX run (here the one cron starts) tells how it ended, once.
told=$(cd "$E2E_DIR" && env "${FAXLAB_ENVS[@]}" "$FAX_BIN" send-due 2>&1)
check "the next run tells how the job ended" \
  grep -qE "^job $job to ACME FAX: sent 1 page at [0-9]{2}:[0-9]{2}; answered as faxlab$" <<<"$told"
check "its end is in the journal" sh -c "tail -1 '$E2E_DIR/state/vestral/journal.tsv' | cut -f3,4,5,9,12 | grep -qx '95551234567	ACME FAX	1	sent	$job'"
# When the call began and its time on the line, as the server's transfer
# log has them (began to the minute, h:mm:ss on the line), not when FAX
# learned of the end.
xfer=$(awk -F'\t' -v job="$job" '$2 == "SEND" && $5 == job { print $1 "|" $12 }' "$LAB/spool/log/xferfaxlog" | tail -1)
IFS='|' read -r xfer_date xfer_time <<<"$xfer"
xfer_began=$(date -d "20${xfer_date:6:2}-${xfer_date:0:2}-${xfer_date:3:2} ${xfer_date:9:5}" +%s 2>/dev/null)
xfer_seconds=$(awk -F: '{ print $1 * 3600 + $2 * 60 + $3 }' <<<"$xfer_time")
IFS=$'\t' read -r j_time j_seconds j_ended < <(tail -1 "$E2E_DIR/state/vestral/journal.tsv" | cut -f1,7,15)
j_began=$(date -d "$j_time" +%s 2>/dev/null)
j_end=$(date -d "$j_ended" +%s 2>/dev/null)
echo "# transfer log: began $xfer_date, $xfer_time on the line; journal: $j_time to $j_ended, $j_seconds s"
check "the transfer log has the call" test -n "$xfer_began" -a -n "$xfer_seconds"
check "its seconds in the journal are the call's" \
  test "${j_seconds:-0}" -gt 0 -a $(( ${j_seconds:-0} - ${xfer_seconds:-0} )) -le 3 -a $(( ${xfer_seconds:-0} - ${j_seconds:-0} )) -le 3
check "it began in the minute the server says" \
  test -n "$j_began" -a "${j_began:-0}" -ge "${xfer_began:-1}" -a "${j_began:-0}" -lt $(( ${xfer_began:-0} + 60 ))
check_eq "and ended that many seconds later" "${j_seconds:-x}" "$(( ${j_end:-0} - ${j_began:-0} ))"
end_report=$E2E_DIR/state/vestral/reports/$(tail -1 "$E2E_DIR/state/vestral/journal.tsv" | cut -f16)
pdftotext -raw "$end_report" "$LAB/report.txt" 2>/dev/null
check "the end has its own transmission report" grep -qx "Result: sent" "$LAB/report.txt"
check "with the first page kept from the send" grep -qx "First page, reduced:" "$LAB/report.txt"
again=$(cd "$E2E_DIR" && env "${FAXLAB_ENVS[@]}" "$FAX_BIN" send-due 2>&1)
told_again() { grep -q "job $job" <<<"$again"; }
check "and only once" eval '! told_again'
check_eq "the journal for scripts: the header and two lines" 3 \
  "$(cd "$E2E_DIR" && env "${FAXLAB_ENVS[@]}" "$FAX_BIN" journal | wc -l)"

# The fax landed at normal resolution.
for i in $(seq 50); do ls "$LAB"/spool/recvq/fax*.tif >/dev/null 2>&1 && break; sleep 0.2; done
received=$(ls "$LAB"/spool/recvq/fax*.tif 2>/dev/null | head -1)
check "a fax landed in the receiving spool" test -n "$received"
# lines an inch, whether the file gives them an inch or a centimetre
lpi=$(tiffinfo "$received" 2>/dev/null | awk '/Resolution:/ { y = $3; if ($0 ~ /cm/) y *= 2.54; printf "%d\n", y + 0.5; exit }')
check "at 98 lines an inch" test "${lpi:-0}" -ge 96 -a "${lpi:-0}" -le 100
keys q
check_eq "vestral exits 0" 0 "$(wait_exit 10)"
finish

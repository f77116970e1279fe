#!/usr/bin/env bash
# The outbox under cron on a real efax modem (two iaxmodem soft modems
# dialling each other over 127.0.0.1): send-due killed with SIGKILL during
# its call leaves no call going on, and the next run dials nothing, says
# what the call had said and notes "interrupted, may have been sent"; two
# send-due runs at once dial the fax once.
# Needs root and the fax lab packages (README set-up); about a minute.
. "$(dirname "$0")/../lib.sh" "$1"
. "$(dirname "$0")/faxlab.sh"
. "$(dirname "$0")/phonebook.sh"

faxlab_find_fax
faxlab_packages efax iaxmodem ghostscript iproute2

LAB=$E2E_DIR/lab
mkdir -p "$LAB/inbox" "$E2E_DIR/config/vestral"
trap 'faxlab_stop; e2e_cleanup' EXIT
faxlab_efax_pair "$LAB"
printf 'backend = efax\nefax.device = %s\nefax.options = %s\n' "$LAB/ttyVEA" "$EFAX_OPTIONS" \
  >"$E2E_DIR/config/vestral/fax.conf"
faxlab_phonebook "$E2E_DIR"
printf 'Quarterly memo\nsent by send-due\n' >"$E2E_DIR/memo.txt"
export XDG_CONFIG_HOME=$E2E_DIR/config XDG_DATA_HOME=$E2E_DIR/data XDG_STATE_HOME=$E2E_DIR/state
OUTBOX=$E2E_DIR/data/vestral/outbox
fax() { (cd "$E2E_DIR" && "$FAX_BIN" "$@" </dev/null 2>&1); }
modem_calls() { pgrep -f "efax .*$LAB/ttyVEA" >/dev/null; }
journal() { cut -f3,9 "$E2E_DIR/state/vestral/journal.tsv"; }
# due_now: the queued fax made due (its time a minute ago), as cron finds it.
due_now() { sed -i "s/^send-at = .*/send-at = $(date -d '-1 min' '+%Y-%m-%d %H:%M')/" "$OUTBOX"/job-*/job.txt; }

fax SEND memo.txt TO 95551234567 AT 23:59 >/dev/null
due_now
sleep 6   # the soft modems refuse calls for 5 s after a reset

# 1. send-due killed during its call.
faxlab_efax_receiver killed
sleep 7   # the answering modem refuses calls while efax sets it up
(cd "$E2E_DIR" && exec "$FAX_BIN" send-due </dev/null >"$E2E_DIR/killed.out" 2>&1) &
run=$!
for i in $(seq 300); do grep -q "connected" "$E2E_DIR/killed.out" && break; sleep 0.1; done
check "send-due is in the call" grep -q "connected" "$E2E_DIR/killed.out"
kill -KILL $run
wait $run 2>/dev/null
for i in $(seq 100); do modem_calls || break; sleep 0.1; done
check "no call goes on without its FAX" eval '! modem_calls'
faxlab_wait_receiver
next=$(fax send-due)
words() { tr '\n' ' ' <<<"$next" | tr -s ' '; }
check "the next run dials nothing" eval '! grep -q "^From the outbox" <<<"$next"'
check "and says the call may have gone" grep -q "when its FAX run (pid $run) ended: it may have been sent." <<<"$(words)"
check "with what the call had said" grep -q "What that call said last: .* efax: .*connected" <<<"$(words)"
noted() { journal | grep -qx "95551234567	interrupted, may have been sent"; }
check "the journal has it so" noted
check "it stays in the outbox" test "$(ls "$OUTBOX" | wc -l)" = 1
check "no later run sends it by itself" grep -q "No fax in the outbox is due; 1 waits to be sent from the outbox page" <<<"$(fax send-due)"

# 2. The user sends it again (due once more): two runs at once dial it
# once, and the one that does not names the one that does. The second
# starts once the first is sending; on a loaded machine the first may not
# have got that far yet, and then the second is the one that dials. A call
# the loop's training fails (as a noisy line does) is tried again, twice at
# most, each time by two runs at once.
sed -i '/^interrupted = /d' "$OUTBOX"/job-*/job.txt
sent() { cat "$E2E_DIR/first.out" "$E2E_DIR/second.out" | grep -q "Sent 1 page to ACME FAX, 95551234567."; }
flat() { tr '\n' ' ' <"$1" | tr -s ' '; }
for try in 1 2 3; do
  sleep 6
  faxlab_efax_receiver "twice$try"
  faxlab_receiver_ready "twice$try"
  (cd "$E2E_DIR" && exec "$FAX_BIN" send-due </dev/null >"$E2E_DIR/first.out" 2>&1) &
  first=$!
  for i in $(seq 100); do grep -q "Sending to" "$E2E_DIR/first.out" && break; sleep 0.1; done
  (cd "$E2E_DIR" && exec "$FAX_BIN" send-due </dev/null >"$E2E_DIR/second.out" 2>&1) &
  second=$!
  wait $first $second
  faxlab_wait_receiver
  if grep -q "^Sending to" "$E2E_DIR/first.out"; then dialler=$first other=second.out; else dialler=$second other=first.out; fi
  check "the other run leaves it to the one that dials (try $try)" \
    grep -q "is being sent by FAX run $dialler since" <<<"$(flat "$E2E_DIR/$other")"
  check_eq "one call for both runs (try $try)" 1 "$(cat "$E2E_DIR/first.out" "$E2E_DIR/second.out" | grep -c "^Sending to")"
  sent && break
  echo "   the loop failed the call; what the runs said:"
  sed "s/^/   /" "$E2E_DIR/first.out" "$E2E_DIR/second.out"
done
check "one of them sends it" sent
check_eq "one sent line in the journal" 1 "$(journal | grep -c '	sent$')"
check "and it has left the outbox" test -z "$(ls "$OUTBOX")"
finish

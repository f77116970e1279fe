#!/usr/bin/env bash
# The efax-gtk line on a real modem pair: FAX drives efax-gtk's efax-0.9a
# on two soft modems that dial each other over 127.0.0.1. The office's
# FAX sends to the other side, whose R answers the call into its faxin
# (a directory for each fax, as efax-gtk keeps them) and stores it; the
# other side sends two pages back, which the office's R and receive-due
# bring in; a call nobody answers, and one whose receiver is killed after
# page 1, are reported as failed, with the pages that went.
# Needs root and the fax lab packages (README set-up); about three minutes.
. "$(dirname "$0")/../lib.sh" "$1"
. "$(dirname "$0")/faxlab.sh"
. "$(dirname "$0")/phonebook.sh"

faxlab_find_fax
faxlab_packages efax-gtk iaxmodem libtiff-tools ghostscript iproute2

LAB=$E2E_DIR/lab
mkdir -p "$LAB/locks" "$E2E_DIR/tmp"
trap 'faxlab_stop; e2e_cleanup' EXIT
faxlab_pair "$LAB" ttyGTA ttyGTB root:root
faxlab_phonebook "$E2E_DIR"
export TMPDIR=$E2E_DIR/tmp
# 9600 bit/s both ways: at 14400 the soft modems' training over a loopback
# sometimes fails as a noisy line does.
OPTIONS="-o1 -c1,3,0,2,0,0,0,0"

# side NAME DEVICE NUMBER [EXTRA...]: a FAX user of its own (config, state,
# faxin) on one modem of the pair.
side() {
  local name=$1 device=$2 number=$3
  shift 3
  mkdir -p "$E2E_DIR/$name/config/vestral"
  { printf 'line = efax-gtk\nefax-gtk.device = %s\nefax-gtk.lock-dir = %s\n' "$device" "$LAB/locks"
    printf 'efax-gtk.faxin = %s\nefax-gtk.options = %s\nstation.number = %s\n' "$E2E_DIR/$name/faxin" "$OPTIONS" "$number"
    printf '%s\n' "$@"; } >"$E2E_DIR/$name/config/vestral/fax.conf"
}
# as NAME COMMAND...: FAX (or anything) as that user, in its directory.
as() {
  local name=$1
  shift
  (cd "$E2E_DIR/$name" && HOME=$E2E_DIR/$name XDG_CONFIG_HOME=$E2E_DIR/$name/config \
    XDG_DATA_HOME=$E2E_DIR/$name/data XDG_STATE_HOME=$E2E_DIR/$name/state PATH=$FAX_DIR:$PATH "$@")
}
pages_of() { tiffinfo "$1" 2>/dev/null | grep -c '^TIFF Directory'; }
# journal_is NAME FIELDS REGEX: that side's last journal line's fields match.
journal_is() { tail -1 "$E2E_DIR/$1/state/vestral/journal.tsv" 2>/dev/null | cut -f"$2" | grep -qxE -- "$3"; }
# answer NAME FILE: that side's R answers the next call into FILE, in the background.
answer() {
  faxlab_start "$LAB/answer-$1-$2.out" bash -c "$(declare -f as); E2E_DIR='$E2E_DIR' FAX_DIR='$FAX_DIR'; as $1 FAX RECEIVE $2"
  FAXLAB_RECEIVER=${FAXLAB_PIDS[-1]}
}
wait_answer() {
  local i
  for i in $(seq 600); do kill -0 "$FAXLAB_RECEIVER" 2>/dev/null || return 0; sleep 0.1; done
  return 1
}

side office "$FAXLAB_A" "+1 212 555 1234567" "station.name = ACME Office"
side branch "$FAXLAB_B" "+1 800 555 0002"
printf 'Quarterly memo\nfrom the office\n' >"$E2E_DIR/office/memo.txt"
printf 'Order, page one\n\fOrder, page two\n' >"$E2E_DIR/branch/order.txt"
sleep 6   # the soft modems refuse calls for 5 s after a reset

# 1. The office sends; the branch's R answers into its faxin and stores it.
answer branch memo-in.tif
sleep 7   # the answering modem refuses calls while efax-0.9a sets it up
as office FAX SEND memo.txt TO 5550002 >"$LAB/send1.out" 2>&1 </dev/null
check_eq "FAX sends on the efax-gtk line" 0 $?
check "it says so, with the station that answered" \
  grep -qF "Sent 1 page to 5550002; answered as +1 800 555 0002." "$LAB/send1.out"
check "efax-0.9a put the page header on" grep -q "header:\[\|page 1 of 1" "$LAB/send1.out"
check "the branch's R ended" wait_answer
check "and stored the fax, naming the calling station" \
  grep -qF "Stored a fax of 1 page from +1 212 555 1234567 in memo-in.tif." "$LAB/answer-branch-memo-in.tif.out"
check_eq "a fax page" 1 "$(pages_of "$E2E_DIR/branch/memo-in.tif")"
ids=$(ls "$E2E_DIR/branch/faxin")
check "faxin holds it as efax-gtk keeps one" grep -qxE '[0-9]{14}' <<<"$ids"
id=$(head -1 <<<"$ids")
check "its page named after its directory" test -s "$E2E_DIR/branch/faxin/$id/$id.001"
check_eq "readable by its owner only, as efax-gtk makes them" 700 "$(stat -c %a "$E2E_DIR/branch/faxin/$id")"
check "no fax is being received any more" test ! -e "$E2E_DIR/branch/faxin/current"
check_eq "no lock is left behind" "" "$(ls -A "$LAB/locks")"
check "the office's journal has it sent on the line" journal_is office 8,9 "efax-gtk $FAXLAB_A	sent"

# 2. Two pages back: the office's R stores them as one file, and
# receive-due brings the same fax into the inbox, named from the phone book.
sleep 5
answer office order-in.tif
sleep 7
as branch FAX SEND order.txt TO 5550001 >"$LAB/send2.out" 2>&1 </dev/null
check "the branch sends two pages" grep -qF "Sent 2 pages to 5550001" "$LAB/send2.out"
check "the office's R ended" wait_answer
check "and stored both pages" grep -qF "Stored a fax of 2 pages from" "$LAB/answer-office-order-in.tif.out"
check_eq "in one file" 2 "$(pages_of "$E2E_DIR/office/order-in.tif")"
as office FAX receive-due >"$LAB/due.out" 2>&1
check_eq "receive-due ends well" 0 $?
rows=$(as office FAX inbox | tail -n +2)
check_eq "the fax is in the inbox" 1 "$(grep -c . <<<"$rows")"
check_eq "with its 2 pages" 2 "$(cut -f5 <<<"$rows")"
check_eq "and the calling station" "+1 800 555 0002" "$(cut -f6 <<<"$rows")"
as office FAX receive-due >/dev/null 2>&1
check_eq "a further run brings nothing again" 1 "$(as office FAX inbox | tail -n +2 | grep -c .)"

# 3. Nobody answers: the send fails with the modem's reason, in the journal.
side office "$FAXLAB_A" "+1 212 555 1234567" "efax-gtk.options = $OPTIONS -iS7=15"
sleep 5
as office FAX SEND memo.txt TO 5550002 >"$LAB/send3.out" 2>&1 </dev/null
check_eq "an unanswered call fails" 1 $?
check "FAX says the fax was not sent" grep -qF "The fax was not sent." "$LAB/send3.out"
check "and where efax-0.9a's log is" grep -q "efax-0.9a's whole log is in" "$LAB/send3.out"
check "the journal has it failed, with the modem's reason" journal_is office 9,10 "failed	(NO CARRIER|NO ANSWER)"
check_eq "the fax waits in the outbox" 1 "$(ls "$E2E_DIR/office/data/vestral/outbox" | wc -l)"

# 4. The receiving efax-0.9a is killed after page 1: the sender says which
# page went; the branch keeps what came, marked as cut short.
side office "$FAXLAB_A" "+1 212 555 1234567" "efax-gtk.fail-retries ="
printf 'Page one\n\fPage two\n\fPage three\n' >"$E2E_DIR/office/three.txt"
sleep 5
answer branch cut.tif
sleep 7
as office FAX SEND three.txt TO 5550002 >"$LAB/send4.out" 2>&1 </dev/null &
sender=$!
# Once the office knows page 1 arrived, while page 2 comes.
for i in $(seq 1200); do grep -q "sent page d1p00001.001" "$LAB/send4.out" && break; sleep 0.1; done
receiver_efax=$(pgrep -f "efax-0.9a -v ewinc -d $FAXLAB_B")
check "the branch's efax-0.9a runs" test -n "$receiver_efax"
kill -TERM $receiver_efax 2>/dev/null
wait $sender
check_eq "the office's send fails" 1 $?
check "saying the recipient has page 1" grep -qF "The fax was not sent; the recipient has page 1 already." "$LAB/send4.out"
wait_answer
# Page 2 may have come in part: unreadable, it is left out.
check "the branch keeps what came, marked as cut short" \
  grep -qE "Stored a fax of [12] pages? from .* that may be incomplete" "$LAB/answer-branch-cut.tif.out"
kept=$(tr '\n' ' ' <"$LAB/answer-branch-cut.tif.out" | grep -oE "Stored a fax of [12]" | grep -oE "[12]$")
check_eq "every page it says it kept is readable" "${kept:-none}" "$(pages_of "$E2E_DIR/branch/cut.tif")"
check_eq "in a fax directory of its own" 2 "$(ls "$E2E_DIR/branch/faxin" | grep -cxE '[0-9]{14}')"
[ "$E2E_FAILURES" -eq 0 ] || tail -n 30 "$LAB"/*.out
finish

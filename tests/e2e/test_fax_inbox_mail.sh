#!/usr/bin/env bash
# The inbox and mail with real parts: msmtp as sendmail delivering to a
# local SMTP sink (aiosmtpd). Faxes efax's answer mode stored come into
# the inbox once and reach the mailbox once as a PDF of their pages, even
# from two receive-due runs at once; a mail sendmail did not take is
# tried again; a reminder goes once; FAX mail faxes only what an allowed
# sender sent to a number, and answers every sender. The efax script is a
# stub that records what it would dial.
. "$(dirname "$0")/lib.sh" "$1"
. "$(dirname "$0")/mail_sink.sh"
. "$(dirname "$0")/faxlab/phonebook.sh"

faxlab_find_fax
mail_sink_packages
command -v gs >/dev/null || { echo "not ok - Ghostscript is not installed"; exit 1; }
trap 'mail_sink_stop; e2e_cleanup' EXIT

SPOOL=$E2E_DIR/spool
mkdir -p "$SPOOL" "$E2E_DIR/config/vestral" "$E2E_DIR/bin" "$E2E_DIR/tmp"
faxlab_phonebook "$E2E_DIR"
mail_sink_start "$E2E_DIR/sink1" "$E2E_DIR/config"
export HOME=$E2E_DIR XDG_CONFIG_HOME=$E2E_DIR/config XDG_STATE_HOME=$E2E_DIR/state XDG_DATA_HOME=$E2E_DIR/data
export TMPDIR=$E2E_DIR/tmp PATH=$MAIL_PATH:$E2E_DIR/bin:$FAX_DIR:$PATH
cd "$E2E_DIR" || exit 1

conf() {
  { printf 'backend = efax\nefax.device = /dev/null\nefax.options = LOCK=\n'
    printf 'efax.answer-dir = %s\nefax.answer-logs = %s\n' "$SPOOL" "$E2E_DIR/nologs"
    printf 'mail.from = fax@office.example\n'
    printf 'mail.to = office@example.org; ACME FAX = acme-desk@example.org\n'
    printf '%s\n' "$@"; } >"$E2E_DIR/config/vestral/fax.conf"
}
# answered BASE PAGES STATION [ended]: a fax as efax's answer mode leaves
# it: its pages, and the log of the efax run that received it.
answered() {
  local base=$1 pages=$2 station=$3 ended=${4:-yes} p
  printf '%%!PS\n/Helvetica findfont 30 scalefont setfont\n' >"$E2E_DIR/page.ps"
  for ((p = 1; p <= pages; p++)); do printf '72 700 moveto (%s page %d) show showpage\n' "$base" "$p"; done >>"$E2E_DIR/page.ps"
  gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=tiffg3 -r204x196 -sOutputFile="$SPOOL/$base.%03d" "$E2E_DIR/page.ps"
  { echo "efax: 10:14:58 opened /dev/ttyS0"
    echo "efax: 10:15:02 remote ID -> $station"
    for ((p = 1; p <= pages; p++)); do printf 'efax: 10:15:30 received -> %s.%03d\n' "$base" "$p"; done
    [ "$ended" = yes ] && echo "efax: 10:15:55 done, returning 0 (success)"; } >"$SPOOL/ttyS0.$base"
}
inbox_rows() { FAX inbox | tail -n +2; }
column_of() { inbox_rows | awk -F'\t' -v r="$1" -v c="$2" '$4 == r { print $c }'; }
mail_to() { grep -l "^to $1\$" "$MAIL_SINK_DIR"/*.rcpt 2>/dev/null | sed 's/\.rcpt$//'; }

conf
answered 0105101500 2 "555 123 4567"
answered 0105102000 1 "Head Office"
answered 0105103000 1 "+1 555 000 1111" no   # still coming in

# 1. Two runs at once: each fax once in the inbox and once in the mailbox.
FAX receive-due >"$E2E_DIR/run1.out" 2>&1 & one=$!
FAX receive-due >"$E2E_DIR/run2.out" 2>&1 & two=$!
wait $one; s1=$?
wait $two; s2=$?
check_eq "both runs end well" "0 0" "$s1 $s2"
check_eq "each whole fax is in the inbox once" "0105101500 0105102000" "$(inbox_rows | cut -f4 | sort | tr '\n' ' ' | sed 's/ $//')"
check "the fax still coming in waits" sh -c "! FAX inbox | grep -q 0105103000"
journal_of() { awk -F'\t' -v r="$1" -v c="$2" '$12 == r { print $c }' "$E2E_DIR/state/vestral/journal.tsv"; }
check_eq "the journal has the call when it came, not when it was brought in" \
  "$(column_of 0105101500 2):00" "$(journal_of 0105101500 1)"
check_eq "and the calling station" "555 123 4567" "$(journal_of 0105101500 14)"
check_eq "a whole fax is received" received "$(journal_of 0105101500 9)"
check "two mails arrive" mail_wait 2 10
check_eq "and no more" 2 "$(mail_count)"
acme=$(mail_to acme-desk@example.org)
check_eq "the fax from ACME FAX goes to its rule's address alone" 1 "$(echo "$acme" | grep -c .)"
check_eq "its subject has the caller's name, number and pages" "Fax from ACME FAX, 555 123 4567: 2 pages" \
  "$(mail_header "$acme" Subject)"
check_eq "its PDF has the fax's 2 pages" 2 "$(mail_pdf_pages "$acme")"
office=$(mail_to office@example.org)
check_eq "the other goes to mail.to's address" 1 "$(echo "$office" | grep -c .)"
check_eq "named by its identity text" 'Fax from "Head Office": 1 page' "$(mail_header "$office" Subject)"
check_eq "with a PDF of its page" 1 "$(mail_pdf_pages "$office")"
check_eq "the inbox shows both mailed" "acme-desk@example.org office@example.org" \
  "$(inbox_rows | cut -f13 | sort | tr '\n' ' ' | sed 's/ $//')"
check_eq "named from the phone book" "ACME FAX" "$(column_of 0105101500 7)"

# 2. Again: nothing new, nothing mailed twice.
check "a further run" FAX receive-due
check_eq "mails nothing again" 2 "$(mail_count)"

# 3. The mail system away: the fax is not marked mailed, the next run mails it.
answered 0105110000 1 "555 123 4567"
mail_sink_stop
FAX receive-due >"$E2E_DIR/run3.out" 2>&1
check_eq "a run that could not mail ends with status 1" 1 "$?"
check "and says so" grep -q "was not mailed" "$E2E_DIR/run3.out"
check_eq "the fax is in the inbox, not mailed" "" "$(column_of 0105110000 12)"
check "with the reason" test -n "$(column_of 0105110000 14)"
mail_sink_start "$E2E_DIR/sink2" "$E2E_DIR/config"
check "the next run" FAX receive-due
check "mails it" mail_wait 1 10
check_eq "once" 1 "$(mail_count)"
check "now marked mailed" test -n "$(column_of 0105110000 12)"

# 4. Still new after inbox.remind minutes: a reminder each, once.
conf "inbox.remind = 0" "inbox.remind-to = boss@example.org"
check "a run with reminders" FAX receive-due
check "three reminders arrive" mail_wait 4 10
check_eq "to the reminder address" 3 "$(grep -l '^to boss@example.org$' "$MAIL_SINK_DIR"/*.rcpt | wc -l)"
check "a later run" FAX receive-due
check_eq "reminds nobody again" 4 "$(mail_count)"

# 5. HylaFAX's received queue, from a stand-in server (faxstat's listing
# and hfaxd's fetch): each whole fax once, an identity of no number shown
# as it came.
HFAX=$E2E_DIR/hfaxd
mkdir -p "$HFAX/recvq"
gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=tiffg4 -r204x196 -sOutputFile="$HFAX/recvq/fax000000011.tif" "$E2E_DIR/page.ps"
cp "$HFAX/recvq/fax000000011.tif" "$HFAX/recvq/fax000000012.tif"
setsid /usr/bin/python3 "$(dirname "$(readlink -f "$0")")/hfaxd_standin.py" "$HFAX" >"$HFAX.log" 2>&1 </dev/null &
HFAX_PID=$!
trap 'kill $HFAX_PID 2>/dev/null; mail_sink_stop; e2e_cleanup' EXIT
for i in $(seq 100); do [ -s "$HFAX/port" ] && break; sleep 0.05; done
cat >"$E2E_DIR/bin/faxstat" <<SH
#!/bin/sh
# faxstat -r under FAX's private format, as the server lists its queue.
printf 'HylaFAX scheduler on vm: Running\n\nFilename| |Pages|Date       Time|Error|Sender/TSI\n'
printf 'fax000000011.tif| |1|2027/01/05 09.30.00||Head Office\n'
printf 'fax000000012.tif| |1|2027/01/05 09.40.00|RSPREC error/got DCN|+1 212 555 1234567\n'
printf 'fax000000013.tif|*|0|2027/01/05 09.50.00||\n'
SH
chmod +x "$E2E_DIR/bin/faxstat"
{ printf 'backend = hylafax\nhylafax.host = localhost\nhylafax.port = %s\n' "$(cat "$HFAX/port")"
  printf 'mail.to = office@example.org\n'; } >"$E2E_DIR/config/vestral/fax.conf"
before=$(mail_count)
FAX receive-due >"$E2E_DIR/hylafax.out" 2>&1 & one=$!
FAX receive-due >"$E2E_DIR/hylafax2.out" 2>&1 & two=$!
wait $one; s1=$?
wait $two; s2=$?
check_eq "the server's queue: two runs at once end well" "0 0" "$s1 $s2"
server="hylafax localhost:$(cat "$HFAX/port")"
check_eq "its two whole faxes are in the inbox once each" "fax000000011.tif fax000000012.tif" \
  "$(inbox_rows | awk -F'\t' -v s="$server" '$3 == s { print $4 }' | sort | tr '\n' ' ' | sed 's/ $//')"
check_eq "each fetched once" 2 "$(wc -l <"$HFAX/fetched")"
check "the pages are the server's" cmp -s "$HFAX/recvq/fax000000011.tif" \
  "$E2E_DIR/state/vestral/inbox/faxes/$(column_of fax000000011.tif 8)"
check_eq "an identity of no number stays as it came" "Head Office" "$(column_of fax000000011.tif 6)"
check_eq "a number is named from the phone book" "ACME FAX" "$(column_of fax000000012.tif 7)"
check_eq "what the server says of a fax cut short is kept" "RSPREC error/got DCN" "$(column_of fax000000012.tif 16)"
check_eq "and the journal has it incomplete, with the reason" "incomplete RSPREC error/got DCN" \
  "$(journal_of fax000000012.tif 9) $(journal_of fax000000012.tif 10)"
check "two mails arrive" mail_wait $((before + 2)) 10
check_eq "and no more" $((before + 2)) "$(mail_count)"
kill $HFAX_PID 2>/dev/null

# 6. FAX mail, as mutt and a mail server hand messages over.
cat >"$E2E_DIR/bin/fax" <<'SH'
#!/bin/sh
while : ; do case "$1" in [A-Z]*=*) shift ;; *) break ;; esac; done
case "$1" in -l|-h) shift ;; esac
[ "$1" = send ] && echo "$2" >>"$DIALLED"
echo 'efax: done, returning 0 (success)'
SH
chmod +x "$E2E_DIR/bin/fax"
export DIALLED=$E2E_DIR/dialled
conf "mail.senders = boss@example.org example.com"
gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pdfwrite -sOutputFile="$E2E_DIR/memo.pdf" "$E2E_DIR/page.ps"
/usr/bin/python3 - "$E2E_DIR" <<'PY'
import sys, zlib, struct
from email.message import EmailMessage
from email.mime.multipart import MIMEMultipart
from email.mime.text import MIMEText
from email.mime.application import MIMEApplication
d = sys.argv[1]
def png():
    def chunk(t, b): return struct.pack(">I", len(b)) + t + b + struct.pack(">I", zlib.crc32(t + b))
    raw = b"".join(b"\0" + (b"\xff" * 100 if y % 10 else b"\0" * 100) for y in range(100))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 100, 100, 8, 0, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))
def mutt(name, sender, to, subject, parts, server=True, envelope=None):
    m = MIMEMultipart()
    if server:
        m["Return-Path"] = "<%s>" % (envelope or sender.split("<")[-1].rstrip(">"))
        m["Delivered-To"] = to
    m["From"], m["To"], m["Subject"] = sender, to, subject
    m["Message-ID"] = "<%s@example.org>" % name
    m.attach(MIMEText("Please fax this today.\nThanks", "plain", "utf-8"))
    for p in parts: m.attach(p)
    open("%s/%s.eml" % (d, name), "wb").write(m.as_bytes())
pdf = MIMEApplication(open(d + "/memo.pdf", "rb").read(), "pdf"); pdf.add_header("Content-Disposition", "attachment", filename="memo.pdf")
pic = MIMEApplication(png(), "octet-stream"); pic.replace_header("Content-Type", "image/png"); pic.add_header("Content-Disposition", "attachment", filename="scan.png")
qp = MIMEText("Caf\u00e9 prices as agreed \u2013 see you Monday.\n" * 3, "plain", "utf-8")
qp.replace_header("Content-Transfer-Encoding", "quoted-printable")
qp.set_payload(__import__("quopri").encodestring(("Caf\u00e9 prices as agreed \u2013 see you Monday.\n" * 3).encode()).decode())
qp.add_header("Content-Disposition", "attachment", filename="prices.txt")
mutt("pdf", "Boss <boss@example.org>", "fax@office.example", "555 0102", [pdf])
mutt("picture", "Clerk <clerk@example.com>", "5550103@fax.office.example", "Signed letter", [pic])
mutt("text", "boss@example.org", "fax@office.example", "Re: ACME FAX", [qp], server=False)
mutt("stranger", "Eve <eve@elsewhere.example>", "fax@office.example", "555 0104", [pdf])
mutt("nobody", "boss@example.org", "fax@office.example", "Monday's prices", [pdf])
mutt("forged", "Boss <boss@example.org>", "fax@office.example", "555 0105", [pdf], envelope="eve@elsewhere.example")
PY
mail_sink_stop
mail_sink_start "$E2E_DIR/sink3" "$E2E_DIR/config"
# name | dialled | the answer's subject begins
while IFS='|' read -r name number answer; do
  rm -f "$DIALLED"
  FAX mail <"$E2E_DIR/$name.eml" >"$E2E_DIR/$name.out" 2>&1
  check_eq "$name: the mail is taken (status 0)" 0 "$?"
  check_eq "$name: dialled ${number:-nothing}" "$number" "$(cat "$DIALLED" 2>/dev/null)"
  n=$(mail_count)
  check "$name: the sender is answered" mail_wait "$n" 1
  check_eq "$name: the answer says \"$answer\"" "$answer" "$(mail_header "$MAIL_SINK_DIR/mail-$(printf %03d "$n").eml" Subject | cut -c1-${#answer})"
done <<'TABLE'
pdf|5550102|Faxed to 5550102: 1 page
picture|5550103|Faxed to 5550103: 1 page
text|95551234567|Faxed to ACME FAX, 95551234567: 1 page
stranger||Not faxed: 555 0104
nobody||Not faxed: Monday's prices
forged||Not faxed: 555 0105
TABLE
to_eve=$(grep -l '^to eve@elsewhere.example$' "$MAIL_SINK_DIR"/*.rcpt | sed 's/\.rcpt$//' | head -1)
check "the stranger is told why" grep -q "eve@elsewhere.example may not send faxes by mail" "$to_eve"
forged=$MAIL_SINK_DIR/mail-$(printf %03d "$(mail_count)").eml
check_eq "a forged From is answered where the mail came from" "to eve@elsewhere.example" "$(grep '^to ' "$forged.rcpt")"

# 7. The option screen's inbox page: V shows a fax and comes back to the page.
start 80 25 "HOME=$HOME" "XDG_CONFIG_HOME=$XDG_CONFIG_HOME" "XDG_STATE_HOME=$XDG_STATE_HOME" \
  "XDG_DATA_HOME=$XDG_DATA_HOME" "TMPDIR=$TMPDIR" "PATH=$PATH"
await "Press Enter to Continue"
keys Enter
await "Q Quit"
keys F4
await "X Inbox"
keys X
await "Fax On"
keys 1 V
await "Q returns" 20
keys q
await "Press Enter to return"
check "the viewer's end is on a cleared screen, not over the page's frame" \
  sh -c "! tmux -L '$E2E_SOCKET' capture-pane -p | grep -q 'VESTRAL Fax Utility'"
keys Enter
await "Fax On"
check "and the page is back whole" wait_for "VESTRAL Fax Utility v1.0"
# The journal page's V: a sent fax's transmission report, the same way.
keys Escape
await "T Journal"
keys T
await "S Again"
row=$(screen | grep -m1 -oE '[0-9]\.  [0-9-]+ [0-9:]+ out ' | cut -c1)
keys "$row" V
await "Q returns" 20
keys q
await "Press Enter to return"
check "the report's viewer ends on a cleared screen" \
  sh -c "! tmux -L '$E2E_SOCKET' capture-pane -p | grep -q 'VESTRAL Fax Utility'"
keys Enter
check "and the journal page is back" wait_for "S Again"
finish

#!/usr/bin/env bash
# A fax to the office on a real efax modem in answer mode reaches the
# inbox and the mailbox once: efax's own `fax answer` takes the call on
# one soft modem while FAX sends from the other; receive-due (twice at
# once) brings it in, named from the phone book by the sending station's
# number, and msmtp hands its PDF to a local SMTP sink.
# A mail from an allowed sender is faxed on the loop and answered.
# Needs root and the fax lab and mail packages; about two minutes.
. "$(dirname "$0")/../lib.sh" "$1"
. "$(dirname "$0")/faxlab.sh"
. "$(dirname "$0")/phonebook.sh"
. "$(dirname "$0")/../mail_sink.sh"

faxlab_find_fax
faxlab_packages efax iaxmodem libtiff-tools ghostscript iproute2
mail_sink_packages

LAB=$E2E_DIR/lab
SPOOL=$LAB/answer
mkdir -p "$SPOOL" "$LAB/answer-logs" "$E2E_DIR/tmp" "$E2E_DIR/config/vestral"
trap 'faxlab_stop; mail_sink_stop; e2e_cleanup' EXIT
faxlab_efax_pair "$LAB"
faxlab_phonebook "$E2E_DIR"
mail_sink_start "$E2E_DIR/sink" "$E2E_DIR/config"
export HOME=$E2E_DIR XDG_CONFIG_HOME=$E2E_DIR/config XDG_STATE_HOME=$E2E_DIR/state XDG_DATA_HOME=$E2E_DIR/data
export TMPDIR=$E2E_DIR/tmp PATH=$MAIL_PATH:$FAX_DIR:$PATH
cd "$E2E_DIR" || exit 1
# The sending side is ACME's own station: its number ends in the entry's.
printf 'backend = efax\nefax.device = %s\nefax.options = %s\nefax.station-number = +1 212 555 1234567\n' \
  "$LAB/ttyVEA" "$EFAX_OPTIONS" >"$E2E_DIR/config/vestral/fax.conf"
printf 'efax.answer-dir = %s\nefax.answer-logs = %s\nmail.to = office@example.org\n' "$SPOOL" "$LAB/answer-logs" \
  >>"$E2E_DIR/config/vestral/fax.conf"
printf 'Order for the office\non two pages\n\f\nthe second page\n' >"$E2E_DIR/order.txt"
sleep 6   # the soft modems refuse calls for 5 s after a reset

# efax's answer mode on modem B, as init would run it, for one call.
faxlab_start "$LAB/answer.out" bash -c "exec fax DEV=../..$FAXLAB_B $EFAX_OPTIONS FAXDIR='$SPOOL' \
  LOGDIR='$LAB/answer-logs' CONSOLE='$LAB/console.log' ANSRINGS=1 NOTIFY=: answer"
FAXLAB_RECEIVER=${FAXLAB_PIDS[-1]}
sleep 7   # the answering modem refuses calls while efax sets it up
FAX SEND order.txt TO 5550001 >"$LAB/send.out" 2>&1 </dev/null
check "FAX sends the fax" grep -q "Sent 2 pages" "$LAB/send.out"
for i in $(seq 300); do kill -0 "$FAXLAB_RECEIVER" 2>/dev/null || break; sleep 0.1; done
check "efax's answer mode took it" sh -c "ls '$SPOOL' | grep -q '\\.002\$'"

FAX receive-due >"$LAB/due1.out" 2>&1 & one=$!
FAX receive-due >"$LAB/due2.out" 2>&1 & two=$!
wait $one; s1=$?
wait $two; s2=$?
check_eq "two receive-due runs at once end well" "0 0" "$s1 $s2"
rows=$(FAX inbox | tail -n +2)
check_eq "the fax is in the inbox once" 1 "$(grep -c . <<<"$rows")"
check_eq "with its 2 pages" 2 "$(cut -f5 <<<"$rows")"
check_eq "named from the phone book" "ACME FAX" "$(cut -f7 <<<"$rows")"
check_eq "by the station's number" "+1 212 555 1234567" "$(cut -f6 <<<"$rows")"
check "a mail arrives" mail_wait 1 10
check_eq "once" 1 "$(mail_count)"
mail=$MAIL_SINK_DIR/mail-001.eml
check_eq "to mail.to" "to office@example.org" "$(grep '^to ' "$mail.rcpt")"
check_eq "its subject names the caller and the pages" "Fax from ACME FAX, +1 212 555 1234567: 2 pages" \
  "$(mail_header "$mail" Subject)"
check_eq "its PDF has the fax's pages" 2 "$(mail_pdf_pages "$mail")"
check "the inbox shows it mailed" test -n "$(cut -f12 <<<"$rows")"
check "a further run" FAX receive-due
check_eq "brings and mails nothing again" "1 1" "$(FAX inbox | tail -n +2 | grep -c .) $(mail_count)"

# A mail from an allowed sender, as the mail server's alias hands it over,
# is faxed on the line and answered, its body on a cover page in front;
# the fax it makes comes back in.
printf 'mail.senders = example.org\ncover = always\n' >>"$E2E_DIR/config/vestral/fax.conf"
gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pdfwrite -sOutputFile="$E2E_DIR/prices.pdf" - <<'PS'
/Helvetica findfont 30 scalefont setfont 72 700 moveto (Prices by mail) show showpage
PS
{ printf 'Return-Path: <boss@example.org>\nFrom: Boss <boss@example.org>\nTo: fax@office.example\n'
  printf 'Subject: 5550001\nMessage-ID: <prices@example.org>\nMIME-Version: 1.0\n'
  printf 'Content-Type: multipart/mixed; boundary="b"\n\n--b\nContent-Type: text/plain\n\nPrices for Monday.\n'
  printf -- '--b\nContent-Type: application/pdf; name="prices.pdf"\nContent-Disposition: attachment; filename="prices.pdf"\n'
  printf 'Content-Transfer-Encoding: base64\n\n'; base64 "$E2E_DIR/prices.pdf"; printf -- '--b--\n'; } >"$E2E_DIR/prices.eml"
faxlab_start "$LAB/answer2.out" bash -c "exec fax DEV=../..$FAXLAB_B $EFAX_OPTIONS FAXDIR='$SPOOL' \
  LOGDIR='$LAB/answer-logs' CONSOLE='$LAB/console.log' ANSRINGS=1 NOTIFY=: answer"
FAXLAB_RECEIVER=${FAXLAB_PIDS[-1]}
sleep 7
SENDER=boss@example.org RECIPIENT=fax@office.example FAX mail <"$E2E_DIR/prices.eml" >"$LAB/mail.out" 2>&1
check_eq "FAX mail takes the mail" 0 "$?"
# Until efax's answer has ended (its log says so): the fax is whole then.
for i in $(seq 600); do kill -0 "$FAXLAB_RECEIVER" 2>/dev/null || break; sleep 0.1; done
check "the answering efax ended" eval '! kill -0 $FAXLAB_RECEIVER 2>/dev/null'
ls -l "$SPOOL" >"$LAB/spool.list"
check "the sender is answered" mail_wait 2 10
check_eq "that the fax went, the cover counted" "Faxed to 5550001: 2 pages" \
  "$(mail_header "$MAIL_SINK_DIR/mail-002.eml" Subject)"
check_eq "to the sender" "to boss@example.org" "$(grep '^to ' "$MAIL_SINK_DIR/mail-002.eml.rcpt")"
check "FAX receive-due" FAX receive-due
check_eq "brings the mailed fax in as it came" "2 2" "$(FAX inbox | tail -n +2 | grep -c .) $(FAX inbox | tail -1 | cut -f5)"
check "and mails it to the office" mail_wait 3 10
[ "$E2E_FAILURES" -eq 0 ] || { cat "$LAB/mail.out" "$LAB/spool.list"; tail -5 "$SPOOL"/*.[0-9]*[0-9] 2>/dev/null | grep -a efax; }
finish

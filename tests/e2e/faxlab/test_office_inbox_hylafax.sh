#!/usr/bin/env bash
# A fax to the office through a real HylaFAX server (a private one on two
# iaxmodem soft modems) reaches the inbox and the mailbox once: the fax
# lands in the server's received queue, receive-due (twice at once)
# fetches it over hfaxd's protocol, names it from the phone book by the
# number its station sends, and msmtp hands its PDF to a local SMTP sink.
# Needs root (daemons as uucp) and the fax lab and mail packages; about
# a minute.
. "$(dirname "$0")/../lib.sh" "$1"
. "$(dirname "$0")/faxlab.sh"
. "$(dirname "$0")/phonebook.sh"
. "$(dirname "$0")/../mail_sink.sh"

faxlab_find_fax
faxlab_packages hylafax-server hylafax-client iaxmodem libtiff-tools ghostscript iproute2
mail_sink_packages

LAB=$(mktemp -d /tmp/faxoffice-inbox.XXXXXX)
trap 'faxlab_stop; mail_sink_stop; rm -rf "$LAB"; e2e_cleanup' EXIT
faxlab_hylafax_pair "$LAB"
PORT=$FAXLAB_PORT
# The sending modem gives ACME's number as its identity; the server reads
# its modem's configuration again when it changes.
sed -i 's/^LocalIdentifier:.*/LocalIdentifier:\t"+1 212 555 1234567"/' \
  "$LAB/spool/etc/config.$(echo "$FAXLAB_A" | tr / _)"
ready=$(date +%s)

mkdir -p "$E2E_DIR/config/vestral" "$E2E_DIR/tmp"
faxlab_phonebook "$E2E_DIR"
mail_sink_start "$E2E_DIR/sink" "$E2E_DIR/config"
export HOME=$E2E_DIR XDG_CONFIG_HOME=$E2E_DIR/config XDG_STATE_HOME=$E2E_DIR/state XDG_DATA_HOME=$E2E_DIR/data
export TMPDIR=$E2E_DIR/tmp PATH=$MAIL_PATH:$FAX_DIR:$PATH
cd "$E2E_DIR" || exit 1
printf 'backend = hylafax\nhylafax.host = localhost\nhylafax.port = %s\nmail.to = office@example.org\n' "$PORT" \
  >"$E2E_DIR/config/vestral/fax.conf"
printf 'Order for the office\n' >"$E2E_DIR/order.txt"
wait_s=$((ready + 6 - $(date +%s)))
[ "$wait_s" -gt 0 ] && sleep "$wait_s"

FAX SEND order.txt TO 5550001 >"$E2E_DIR/send.out" 2>&1 </dev/null
check "the server sends the fax" grep -q "sent" "$E2E_DIR/send.out"
for i in $(seq 100); do ls "$LAB"/spool/recvq/fax*.tif >/dev/null 2>&1 && break; sleep 0.2; done
check "it lands in the server's received queue" sh -c "ls '$LAB'/spool/recvq/fax*.tif >/dev/null 2>&1"

FAX receive-due >"$E2E_DIR/due1.out" 2>&1 & one=$!
FAX receive-due >"$E2E_DIR/due2.out" 2>&1 & two=$!
wait $one; s1=$?
wait $two; s2=$?
check_eq "two receive-due runs at once end well" "0 0" "$s1 $s2"
rows=$(FAX inbox | tail -n +2)
check_eq "the fax is in the inbox once" 1 "$(grep -c . <<<"$rows")"
check_eq "from the server's received queue" "hylafax localhost:$PORT" "$(cut -f3 <<<"$rows")"
check_eq "with its page" 1 "$(cut -f5 <<<"$rows")"
check_eq "named from the phone book by its station's number" "ACME FAX" "$(cut -f7 <<<"$rows")"
check "its pages are the server's" cmp -s "$E2E_DIR/state/vestral/inbox/faxes/$(cut -f8 <<<"$rows")" \
  "$LAB/spool/recvq/$(cut -f4 <<<"$rows")"
check "a mail arrives" mail_wait 1 10
check_eq "once" 1 "$(mail_count)"
mail=$MAIL_SINK_DIR/mail-001.eml
check_eq "its subject names the caller and the page" "Fax from ACME FAX, +1 212 555 1234567: 1 page" \
  "$(mail_header "$mail" Subject)"
check_eq "its PDF has the fax's page" 1 "$(mail_pdf_pages "$mail")"
check "a further run" FAX receive-due
check_eq "brings and mails nothing again" "1 1" "$(FAX inbox | tail -n +2 | grep -c .) $(mail_count)"
finish

#!/usr/bin/env bash
# The station that answers, on a real efax modem pair: the first fax to a
# number keeps the identity the receiving efax gives (its -l), a later
# call answered by another identity is ended before page 1 (the receiver
# stores nothing, the fax stays in the outbox, the journal says why), and
# with confirm-new a changed entry is dialled only after its last four
# digits are typed.
# Needs root and the fax lab packages (README set-up); about two minutes.
. "$(dirname "$0")/../lib.sh" "$1"
. "$(dirname "$0")/faxlab.sh"
. "$(dirname "$0")/phonebook.sh"

faxlab_find_fax
faxlab_packages efax iaxmodem libtiff-tools ghostscript iproute2

LAB=$E2E_DIR/lab
mkdir -p "$LAB/inbox" "$E2E_DIR/tmp" "$E2E_DIR/config/vestral"
trap 'faxlab_stop; e2e_cleanup' EXIT
faxlab_efax_pair "$LAB"
conf() {
  { printf 'backend = efax\nefax.device = %s\nefax.options = %s\n' "$LAB/ttyVEA" "$EFAX_OPTIONS"
    printf '%s\n' "$@"; } >"$E2E_DIR/config/vestral/fax.conf"
}
# receiver PREFIX IDENTITY: efax answers the next call on modem B as IDENTITY.
receiver() {
  faxlab_start "$LAB/receiver-$1.log" bash -c "cd '$LAB/inbox' && exec fax DEV=../..$FAXLAB_B $EFAX_OPTIONS \"FROM='$2'\" 'RXINIT=\"-jS0=1 -w\"' receive $1"
  FAXLAB_RECEIVER=${FAXLAB_PIDS[-1]}
}
# no_page FILE: efax left no page there: no file, or the empty one it opens
# when it answers (a page of no lines).
no_page() {
  [ ! -e "$1" ] || python3 -c 'import struct, sys
d = open(sys.argv[1], "rb").read()
at = struct.unpack("<I", d[4:8])[0]
for i in range(struct.unpack("<H", d[at:at + 2])[0]):
    tag, kind, _, value = struct.unpack("<HHII", d[at + 2 + 12 * i:at + 14 + 12 * i])
    if tag == 257:
        sys.exit(0 if (value & 0xFFFF if kind == 3 else value) == 0 else 1)
sys.exit(1)' "$1"
}

faxlab_phonebook "$E2E_DIR"
printf 'Referral letter\nfor the right practice only\n' >"$E2E_DIR/letter.txt"
conf
start 80 25 "PATH=$FAX_DIR:$PATH" "XDG_CONFIG_HOME=$E2E_DIR/config" "XDG_DATA_HOME=$E2E_DIR/data" \
  "XDG_STATE_HOME=$E2E_DIR/state" "TMPDIR=$E2E_DIR/tmp" PAGER=less
faxlab_main_screen
sleep 6   # the soft modems refuse calls for 5 s after a reset

# 1. The first fax to the number: sent, the answering identity kept.
receiver first '+1 212 555 1234'
sleep 7   # the answering modem refuses calls while efax sets it up
faxlab_command S "Enter File Name(s) to Send: " letter.txt "Enter Record Number to Use: " 1
check "it is sent, with the station that answered" \
  faxlab_wait_words "Sent 1 page to ACME FAX, 95551234567; answered as +1 212 555 1234." 120
check "and FAX keeps that station for the number" \
  faxlab_wait_words "FAX keeps +1 212 555 1234 as the station that answers ACME FAX, 95551234567" 5
faxlab_wait_receiver
check "the page arrived" test -s "$LAB/inbox/first.001"
check "the journal has the station" wait_until 20 sh -c "tail -1 '$E2E_DIR/state/vestral/journal.tsv' | cut -f9,14 | grep -qx 'sent	+1 212 555 1234'"
keys Enter
await "Q Quit" 5

# 2. The same number answered by another station: ended before page 1.
receiver wrong '+1 212 555 9999'
sleep 7
faxlab_command S "Enter File Name(s) to Send: " letter.txt "Enter Record Number to Use: " 1
check "FAX ends the call" faxlab_wait_words "Wrong station: ending the call before the first page..." 120
check "and says which station answered and which was expected" \
  faxlab_wait_words "was answered as +1 212 555 9999, not as +1 212 555 1234, the station this number answered with before; FAX ended it before the first page." 60
check "the fax stays in the outbox with that reason" faxlab_wait_words "The fax stays in the outbox, with why it was not sent (wrong station:" 10
faxlab_wait_receiver
check "the receiver stored no page" no_page "$LAB/inbox/wrong.001"
check "nor a second one" test ! -e "$LAB/inbox/wrong.002"
check "the journal notes it" wait_until 20 sh -c "tail -1 '$E2E_DIR/state/vestral/journal.tsv' | cut -f9,10,14 | grep -q '^failed	wrong station: answered as +1 212 555 9999.*	+1 212 555 9999$'"
check "the outbox holds it" test "$(ls "$E2E_DIR/data/vestral/outbox" | wc -l)" -eq 1
keys Enter
await "Q Quit" 5

# 3. confirm-new: the entry renamed since the last fax is dialled only
# after its last four digits; wrong digits dial nothing.
conf "confirm-new = yes"
printf 'ACME FAX 2' | dd of="$E2E_DIR/FAXNAMES.DAT" conv=notrunc 2>/dev/null
receiver confirmed '+1 212 555 1234'
sleep 7
faxlab_command S "Enter File Name(s) to Send: " letter.txt "Enter Record Number to Use: " 1
check "the changed entry is asked for" faxlab_wait_words "its phone book entry changed since the last fax" 30
await "Type its last four digits to dial it" 5
type_text "4568"
keys Enter
check "wrong digits dial nothing" faxlab_wait_words "not dialled: the digits typed were not the number's last four" 10
keys Enter
await "Q Quit" 5
faxlab_command S "Enter File Name(s) to Send: " letter.txt "Enter Record Number to Use: " 1
await "Type its last four digits to dial it" 30
type_text "4567"
keys Enter
check "the confirmed number is dialled and sent" \
  faxlab_wait_words "Sent 1 page to ACME FAX 2, 95551234567; answered as +1 212 555 1234." 120
faxlab_wait_receiver
check "and its page arrived" test -s "$LAB/inbox/confirmed.001"
keys Enter
await "Q Quit" 5
keys q
check_eq "vestral exits 0" 0 "$(wait_exit 10)"
finish

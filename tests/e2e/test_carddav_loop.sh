#!/usr/bin/env bash
# The office's set-up end to end: a CardDAV server (Radicale on 127.0.0.1,
# a free port, its own folders), vdirsyncer between it and a folder of
# vCards, vestral --sync between the folder and the book, with a copy of
# VESTRAL running on the book all along. Started and stopped here.
. "$(dirname "$0")/lib.sh" "$1"

cd "$E2E_DIR" || exit 1
cli() { setsid -w "$VESTRAL_BIN" "$@" </dev/null; }
for tool in radicale vdirsyncer curl python3; do
  command -v "$tool" >/dev/null || { echo "not ok - $tool is not installed (scripts/packages.sh lists it)"; exit 1; }
done

port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
mkdir -p server contacts
cat >server/radicale.conf <<EOF
[server]
hosts = 127.0.0.1:$port
[auth]
type = none
[rights]
type = authenticated
[storage]
filesystem_folder = $E2E_DIR/server/collections
[logging]
level = warning
EOF
radicale --config server/radicale.conf >server/log 2>&1 &
radicale_pid=$!
stop_server() {
  kill "$radicale_pid" 2>/dev/null
  for _ in $(seq 50); do kill -0 "$radicale_pid" 2>/dev/null || return 0; sleep 0.1; done
  kill -9 "$radicale_pid" 2>/dev/null
}
trap 'stop_server; e2e_cleanup' EXIT

book_url="http://127.0.0.1:$port/office/book/"
dav() { curl -s -u office:secret "$@"; }
up=0
for _ in $(seq 100); do
  [ "$(dav -o /dev/null -w '%{http_code}' -X OPTIONS "http://127.0.0.1:$port/")" = 200 ] && { up=1; break; }
  sleep 0.1
done
check_eq "Radicale answers" 1 "$up"
[ "$up" = 1 ] || { cat server/log; finish; }
check_eq "the address book is made on the server" 201 "$(dav -o /dev/null -w '%{http_code}' -X MKCOL "$book_url" \
  -H 'Content-Type: application/xml' --data '<?xml version="1.0"?><mkcol xmlns="DAV:"
  xmlns:C="urn:ietf:params:xml:ns:carddav"><set><prop><resourcetype><collection/><C:addressbook/></resourcetype></prop></set></mkcol>')"
put_card() {  # put_card NAME TEXT: a contact as a phone or a mail program puts it on the server
  dav -o /dev/null -w '%{http_code}' -X PUT -H 'Content-Type: text/vcard' --data-binary "$2" "$book_url$1.vcf"
}
check_eq "a contact with a fax on the server" 201 "$(put_card server-1 "$(printf '%s\r\n' BEGIN:VCARD VERSION:3.0 \
  UID:server-1 'N:Example;Ann;;;' 'FN:Ann Example' 'ORG:Server Corp' EMAIL:ann@server.example \
  'TEL;TYPE=WORK,FAX:+1 (212) 555-0142' END:VCARD)")"
check_eq "and one without" 201 "$(put_card server-2 "$(printf '%s\r\n' BEGIN:VCARD VERSION:3.0 UID:server-2 \
  'FN:Mail Only' EMAIL:mail@server.example END:VCARD)")"

cat >vdirsyncer.conf <<EOF
[general]
status_path = "$E2E_DIR/vdirsyncer-status/"
[pair office]
a = "office_folder"
b = "office_server"
collections = null
[storage office_folder]
type = "filesystem"
path = "$E2E_DIR/contacts/"
fileext = ".vcf"
[storage office_server]
type = "carddav"
url = "$book_url"
username = "office"
password = "secret"
EOF
vds() { timeout 60 vdirsyncer -c vdirsyncer.conf "$@" >>vdirsyncer.log 2>&1; }
vds discover
check_eq "vdirsyncer discover" 0 $?
vds sync
check_eq "vdirsyncer brings the server's contacts" "server-1.vcf server-2.vcf" "$(ls contacts | tr '\n' ' ' | sed 's/ $//')"

# A book with one entry typed in VESTRAL, running while the syncs go on.
printf '"","","1"\r\n' >VESTRAL.CFG
printf '%1440s' '' >LOCATION.DAT
printf '%9600s' '' >FAXNAMES.DAT
start 80 25
to_main_screen
type_text e
await "Enter Record # to Edit:"
type_text 1
keys Enter
check "name prompt" wait_cols 23 4 "Name   :"
type_text "Typed In Vestral"
keys Enter
check "area code prompt" wait_cols 23 4 "Area Code:"
type_text 609
keys Enter
check "phone prompt" wait_cols 23 4 "Phone  :"
type_text 5550177
keys Enter
check "entry 1 typed" wait_cols 5 15 "Typed In Vestral"

cli --sync contacts >sync1.out 2>&1
check_eq "the first sync ends with 0" 0 $?
check_eq "the server's fax contact reaches FAXNAMES.DAT" "$(printf '%-25s%-3s%-20s' 'Server Corp' 212 5550142)" \
  "$(record_of FAXNAMES.DAT 2)"
check "the running copy shows it without a key" wait_cols 6 15 "Server Corp" 5
check "the entry typed in VESTRAL has a card" grep -qF 'entry 1: new card ' sync1.out
check "the contact without a fax is left alone" grep -qF '1 card without a fax number left alone' sync1.out
check_eq "nothing in the 48-byte records but the entries" 9600 "$(stat -c %s FAXNAMES.DAT)"
uid=$(sed -n 's/^1\t\([^\t]*\)\t.*/\1/p' FAXNAMES.SYN)
check "the link is kept beside the book" test -n "$uid"

vds sync
check_eq "vdirsyncer sync after VESTRAL's" 0 $?
check "the entry typed in VESTRAL reaches the server" grep -qF 'FN:Typed In Vestral' <(dav "$book_url$uid.vcf")
check "with its fax number" grep -qF 'TEL;TYPE=FAX:609 5550177' <(dav "$book_url$uid.vcf")

# An entry changed in VESTRAL (as its editor writes the record), read back
# from the server in a second folder: the number changed, the mail kept.
printf '%-25s%-3s%-20s' 'Server Corp' 212 5550199 | dd of=FAXNAMES.DAT bs=48 seek=1 conv=notrunc status=none
cli --sync contacts >sync2.out 2>&1
check_eq "the second sync ends with 0" 0 $?
vds sync
mkdir second
cat >second.conf <<EOF
[general]
status_path = "$E2E_DIR/second-status/"
[pair again]
a = "again_folder"
b = "again_server"
collections = null
[storage again_folder]
type = "filesystem"
path = "$E2E_DIR/second/"
fileext = ".vcf"
[storage again_server]
type = "carddav"
url = "$book_url"
username = "office"
password = "secret"
EOF
timeout 60 vdirsyncer -c second.conf discover >>vdirsyncer.log 2>&1 && timeout 60 vdirsyncer -c second.conf sync >>vdirsyncer.log 2>&1
check_eq "a second folder from the server" 0 $?
check "the change reached the server" grep -qF 'TEL;TYPE=WORK,FAX:212 5550199' second/server-1.vcf
check "the server's other lines stay" grep -qF 'EMAIL:ann@server.example' second/server-1.vcf

# Removed in VESTRAL: gone from the server. Removed on the server: gone from the book.
printf '%48s' '' | dd of=FAXNAMES.DAT bs=48 seek=0 conv=notrunc status=none
cli --sync contacts >sync3.out 2>&1
vds sync
check_eq "an entry emptied in VESTRAL is removed on the server" 404 \
  "$(dav -o /dev/null -w '%{http_code}' "$book_url$uid.vcf")"
check "removed on the server" grep -qxE '20[04]' <<<"$(dav -o /dev/null -w '%{http_code}' -X DELETE "${book_url}server-1.vcf")"
vds sync
cli --sync contacts >sync4.out 2>&1
check_eq "the sync after it ends with 0" 0 $?
check_eq "the entry is emptied" "$(printf '%48s' '')" "$(record_of FAXNAMES.DAT 2)"
check "the running copy shows it emptied" wait_cols 6 15 "                         " 5
keys q
check_eq "the running copy quits as usual" 0 "$(wait_exit)"

stop_server
check "Radicale stopped" bash -c "! kill -0 $radicale_pid 2>/dev/null"
finish

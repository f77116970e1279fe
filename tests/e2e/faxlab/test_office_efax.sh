#!/usr/bin/env bash
# The office's FAX on a real efax modem: two iaxmodem soft modems dial
# each other over 127.0.0.1. Pages at normal and at fine resolution arrive
# at their resolution; a cover page made from the user's template arrives
# as page 1; a send that fails is in the journal, and the journal page
# sends it again once the other side answers; every send has its
# transmission report and the journal's chain is intact.
# Needs root and the fax lab packages (README set-up); about three minutes.
. "$(dirname "$0")/../lib.sh" "$1"
. "$(dirname "$0")/faxlab.sh"
. "$(dirname "$0")/phonebook.sh"

faxlab_find_fax
faxlab_packages efax iaxmodem libtiff-tools ghostscript iproute2 poppler-utils

LAB=$E2E_DIR/lab
mkdir -p "$LAB/inbox"
trap 'faxlab_stop; e2e_cleanup' EXIT
faxlab_efax_pair "$LAB"
# conf EXTRA...: the efax line on modem A, with more fax.conf lines.
conf() {
  { printf 'line = efax\nefax.device = %s\nefax.options = %s\n' "$LAB/ttyVEA" "$EFAX_OPTIONS"
    printf '%s\n' "$@"; } >"$FAXLAB_CONF"
}
# lpi FILE: a page's lines an inch, whether the file gives them an inch or a centimetre.
lpi() { tiffinfo "$1" 2>/dev/null | awk '/Resolution:/ { y = $3; if ($0 ~ /cm/) y *= 2.54; printf "%d\n", y + 0.5; exit }'; }
near() { [ "${1:-0}" -ge $(($2 - 2)) ] && [ "${1:-0}" -le $(($2 + 2)) ]; }
# top_dark FILE: how much of the top third of a fax page is black (0 to
# 1), from its bits unpacked by tiffcp into one strip after the header.
top_dark() {
  local raw=$LAB/raw.tif rows
  tiffcp -c none -r 1000000 "$1" "$raw" || return 1
  rows=$(tiffinfo "$raw" | sed -n 's/.*Image Length: \([0-9]*\).*/\1/p')
  python3 -c 'import sys
d = open(sys.argv[1], "rb").read()
top = d[8:8 + 216 * (int(sys.argv[2]) // 3)]
print(sum(bin(b).count("1") for b in top) / (len(top) * 8))' "$raw" "$rows"
}
journal() { cat "$E2E_DIR/state/vestral/journal.tsv" 2>/dev/null; }
declare -A slowest

faxlab_open_book "sent by efax from the phone book"
sleep 6   # the soft modems refuse calls for 5 s after a reset

# 1. Normal, then fine: each page arrives at its resolution.
for res in normal fine; do
  conf "resolution = $res"
  faxlab_efax_receiver "$res"
  sleep 7   # the answering modem refuses calls while efax sets it up
  faxlab_command S "Enter File Name(s) to Send: " memo.txt "Enter Record Number to Use: " 1
  # The time from the pages' encoded size at TXCAP's speed.
  check "the estimate is for $res pages" faxlab_wait_match "1 page to send, about [0-9]+ seconds on the line\\." 30
  slowest[$res]=$(screen | grep -oE "1 page to send, about [0-9]+ seconds" | tail -1 | grep -oE "[0-9]+" | tail -1)
  check "the $res fax is sent" wait_for "Sent 1 page to ACME FAX, 95551234567; answered as +1 800 555 5555." 90
  faxlab_wait_receiver
  want=196; [ $res = normal ] && want=98
  check "the $res page arrives at $want lines an inch" near "$(lpi "$LAB/inbox/$res.001")" "$want"
  keys Enter
  await "Q Quit" 5
done
check "fine pages are given no less time than normal ones" test "${slowest[fine]:-0}" -ge "${slowest[normal]:-1}"

# 2. A cover page from the user's PostScript template, dark at the top,
# comes first; the memo after it.
cat >"$E2E_DIR/config/vestral/cover.ps" <<'PS'
%!PS
0 520 moveto 612 0 rlineto 0 272 rlineto -612 0 rlineto closepath fill
1 setgray /Helvetica findfont 24 scalefont setfont
72 700 moveto (To @TO_NAME@ at @TO_NUMBER@, @PAGES@ pages) show
0 setgray 72 400 moveto (@TEXT@) show showpage
PS
conf "cover = always"
faxlab_efax_receiver cover
sleep 7
faxlab_command S "Enter File Name(s) to Send: " memo.txt "Enter Record Number to Use: " 1
check "a line of text is asked for" wait_for "A line of text for the cover page (Enter for none):" 20
type_text "Prices as agreed"
keys Enter
check "two pages go, the cover counted" wait_for "2 pages to send" 30
check "they are sent" wait_for "Sent 2 pages to ACME FAX, 95551234567; answered as +1 800 555 5555." 120
faxlab_wait_receiver
check "page 1 is the cover: dark at the top" \
  awk -v m="$(top_dark "$LAB/inbox/cover.001")" 'BEGIN { exit !(m != "" && m > 0.6) }'
check "page 2 is the memo: white at the top" \
  awk -v m="$(top_dark "$LAB/inbox/cover.002")" 'BEGIN { exit !(m != "" && m < 0.1) }'
keys Enter
await "Q Quit" 5
rm -f "$E2E_DIR/config/vestral/cover.ps"

# 3. Nobody answers: the send fails, and the journal says so.
conf 'efax.options = '"$EFAX_OPTIONS"' INIT="-iZ -i&FE0&D2S7=15 -i&C0"'
sleep 7
faxlab_command S "Enter File Name(s) to Send: " memo.txt "Enter Record Number to Use: " 1
check "the send fails" wait_for "The fax was not sent." 120
# The line goes in once its transmission report is made, just after.
check "and is in the journal as failed" wait_until 10 sh -c "tail -1 '$E2E_DIR/state/vestral/journal.tsv' | cut -f3,4,9 | grep -qx '95551234567	ACME FAX	failed'"
kept=$(journal | tail -1 | cut -f13)
check "with its documents kept" test -n "$kept" -a -d "$E2E_DIR/state/vestral/kept/$kept"
keys Enter
await "Q Quit" 5

# 4. The journal page sends it again, once the other side answers.
conf
sleep 5   # past the unanswered call on both modems
faxlab_efax_receiver again
sleep 7
keys F4
await "T Journal" 10
keys t
check "the journal page lists the failed fax first" faxlab_wait_words "1. $(date +%Y-%m-%d)" 5
check "by name and number" faxlab_wait_words "out ACME FAX, 95551234567 0/1 failed" 5
keys Enter
check "Enter shows the whole entry" faxlab_wait_words "Documents: kept (S sends them again)" 5
keys s
check "it is sent again" wait_for "Sending again to ACME FAX, 95551234567" 20
check "and arrives" wait_for "Sent 1 page to ACME FAX, 95551234567; answered as +1 800 555 5555." 120
faxlab_wait_receiver
check "the resent page arrived" test -s "$LAB/inbox/again.001"
check "the journal has the resend, with the same documents" \
  wait_until 10 sh -c "tail -1 '$E2E_DIR/state/vestral/journal.tsv' | cut -f9,13 | grep -qx 'sent	$kept'"
# The failed send waited in the outbox: sent again, it has left it.
outbox_empty() { [ -z "$(ls -A "$E2E_DIR/data/vestral/outbox")" ]; }
check "the resent fax has left the outbox" wait_until 10 outbox_empty
check "Enter returns to the options" wait_for "Press Enter to return to the options" 10
keys Enter
check "where the outbox is empty" wait_for "The outbox is empty." 10
keys Escape
await "Left the options without saving" 5
keys Enter
await "Q Quit" 5

# 5. Every send has its transmission report, the failed one with the
# modem's own reason; the journal's chain is intact.
fax() { XDG_CONFIG_HOME=$E2E_DIR/config XDG_DATA_HOME=$E2E_DIR/data XDG_STATE_HOME=$E2E_DIR/state "$FAX_DIR/FAX" "$@"; }
reports_ok() {
  local report count=0
  while read -r report; do
    count=$((count + 1))
    [ -n "$report" ] && pdftotext "$E2E_DIR/state/vestral/reports/$report" - | grep -q "First page, reduced:" || return 1
  done < <(journal | awk -F'\t' 'NR > 1 && $2 == "send" { print $16 }')
  [ "$count" -ge 4 ]
}
check "each send has a report with its first page" reports_ok
reason=$(journal | awk -F'\t' '$9 == "failed" { r = $10 } END { print r }')
check "the failed call's reason is the modem's ($reason)" grep -qxE 'NO ANSWER|NO CARRIER|BUSY|NO DIALTONE' <<<"$reason"
last_report=$E2E_DIR/state/vestral/reports/$(journal | tail -1 | cut -f16)
pdftotext -raw "$last_report" "$LAB/report.txt"
for field in "Number dialled: 95551234567" "Name: ACME FAX" "Pages: 1 of 1 sent" "Result: sent" "Line: efax "; do
  check "the resend's report says $field" grep -qF "$field" "$LAB/report.txt"
done
fax report "$(journal | tail -1 | cut -c1-16)" >"$LAB/report.out"
check "FAX report finds it by its time" grep -qxF "Report:             $last_report" "$LAB/report.out"
fax journal --verify >"$LAB/verify.out"
check "FAX journal --verify says it is intact" grep -q "The journal is intact" "$LAB/verify.out"

keys q
check_eq "vestral exits 0" 0 "$(wait_exit 10)"
check_eq "no scratch file left" "" "$(ls -A "$E2E_DIR/tmp")"
finish

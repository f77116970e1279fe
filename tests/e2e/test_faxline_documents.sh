#!/usr/bin/env bash
# FAX's documents from the phone book with a document directory set and no
# fax line: a later bare name is taken from the directory and FAX says so;
# a picture is queued as one page; PostScript that does not convert, or
# runs for ever and is stopped with Ctrl-C, is not queued; V reads a
# two-page fax zoomed, page by page.
. "$(dirname "$0")/lib.sh" "$1"
. "$(dirname "$0")/faxlab/phonebook.sh"

faxlab_find_fax
command -v gs >/dev/null || { echo "not ok - Ghostscript is not installed (see the README's set-up)"; exit 1; }
command -v chafa >/dev/null || { echo "not ok - chafa is not installed (see the README's set-up)"; exit 1; }

faxlab_phonebook "$E2E_DIR"
printf '"docs","","1"\r\n' >"$E2E_DIR/VESTRAL.CFG"
mkdir -p "$E2E_DIR/docs"
printf 'Quarterly memo\n' >"$E2E_DIR/docs/memo.txt"
printf '%%!PS\n/Helvetica findfont 30 scalefont setfont 72 700 moveto (Price list) show showpage\n' \
  >"$E2E_DIR/docs/price.ps"
printf '%%!PS\nnot-an-operator\n' >"$E2E_DIR/docs/broken.ps"
printf '%%!\n{} loop\n' >"$E2E_DIR/docs/loop.ps"
# A signed letter as a PNG, and a fax of two pages.
printf '%%!PS\n/Times-Roman findfont 40 scalefont setfont 72 600 moveto (Yours, J. Smith) show showpage\n' \
  >"$E2E_DIR/letter.ps"
gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pnggray -r50 -sOutputFile="$E2E_DIR/docs/signed.png" "$E2E_DIR/letter.ps"
printf '%%!PS\n/Courier findfont 14 scalefont setfont\n72 700 moveto (First page of the fax) show showpage\n72 700 moveto (Second page of the fax) show showpage\n' \
  >"$E2E_DIR/two.ps"
gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=tiffg4 -r204x196 -g1728x2156 -sOutputFile="$E2E_DIR/docs/in1.tif" "$E2E_DIR/two.ps"
ENVS="PATH=$FAX_DIR:$PATH XDG_CONFIG_HOME=$E2E_DIR/config XDG_DATA_HOME=$E2E_DIR/data"
OUTBOX=$E2E_DIR/data/vestral/outbox
jobs_queued() { ls -d "$OUTBOX"/job-* 2>/dev/null | wc -l; }

start 80 25 $ENVS
faxlab_main_screen

# The phone book puts "docs/" before the first name only.
faxlab_command S "Enter File Name(s) to Send: " "memo.txt price.ps" "Enter Record Number to Use: " 1
check "says which file it sends" wait_for "\"price.ps\" is not in the current directory; sending \"docs/price.ps\"" 10
check "queued" wait_for "Queued, not sent: no fax line is configured." 10
job=$(ls -d "$OUTBOX"/job-* 2>/dev/null | head -1)
check_eq "the price list from the directory" "$(cat "$E2E_DIR/docs/price.ps")" "$(cat "$job/price.ps" 2>/dev/null)"
check "both pages counted" grep -qx "pages = 2" "$job/job.txt"
keys Enter
await "Q Quit" 5

faxlab_command S "Enter File Name(s) to Send: " "signed.png" "Enter Record Number to Use: " 1
check "a picture is queued" wait_for "Queued, not sent: no fax line is configured." 15
check_eq "two jobs" 2 "$(jobs_queued)"
check "as one page" grep -qx "pages = 1" "$(ls -d "$OUTBOX"/job-* | tail -1)/job.txt"
keys Enter
await "Q Quit" 5

faxlab_command S "Enter File Name(s) to Send: " "memo.txt broken.ps" "Enter Record Number to Use: " 1
check "PostScript that fails is named" wait_for "Ghostscript could not convert it" 15
check "and nothing queued" wait_for "Nothing was queued." 2
check_eq "still two jobs" 2 "$(jobs_queued)"
keys Enter
await "Q Quit" 5

faxlab_command S "Enter File Name(s) to Send: " "loop.ps" "Enter Record Number to Use: " 1
check "Ghostscript runs on the loop" wait_until 10 pgrep -f 'gs .*docs/[l]oop.ps'
sleep 1
keys C-c
check "Ctrl-C queues nothing" wait_for "Interrupted; nothing was queued." 10
check_eq "still two jobs after Ctrl-C" 2 "$(jobs_queued)"
check "no Ghostscript left running" wait_until 5 sh -c "! pgrep -f 'gs .*docs/[l]oop.ps' >/dev/null"
keys Enter
await "Q Quit" 5

faxlab_command V "Enter File Name to View: " in1.tif
# In braille at 80 columns the first zoom is 3x, where a dot covers 3.6 of
# the page's 1728 dots across; 24 rows show 332 of its 2156 rows (15%), a
# PgDn moves 299 rows on (29%), 4x shows 249 rows about the same middle.
check "V reads the fax zoomed" wait_for "Page 1 of 2, 15%, zoom 3x" 20
keys PageDown
check "PgDn moves down the page" wait_for "Page 1 of 2, 29%, zoom 3x" 5
keys n
check "N turns to the next page" wait_for "Page 2 of 2, 15%, zoom 3x" 5
keys +
check "+ zooms in" wait_for "Page 2 of 2, 13%, zoom 4x" 5
keys q
check "view waits for Enter" wait_for "Press Enter to return" 5
keys Enter
await "Q Quit" 5
keys q
check_eq "vestral exits 0" 0 "$(wait_exit 10)"
finish

#!/usr/bin/env bash
# A picture sent on a real efax modem: two iaxmodem soft modems dial each
# other over 127.0.0.1; FAX SEND turns a PNG of a signed letter into one
# fax page (libpng, libtiff) and efax on modem A sends it to efax listening
# on modem B, where the signature arrives in black. About a minute.
. "$(dirname "$0")/lib.sh" "$1"
. "$(dirname "$0")/faxlab/faxlab.sh"
. "$(dirname "$0")/faxlab/phonebook.sh"  # faxlab_find_fax

faxlab_find_fax
faxlab_packages efax iaxmodem libtiff-tools ghostscript iproute2

LAB=$E2E_DIR/lab
mkdir -p "$LAB/inbox" "$E2E_DIR/tmp"
trap 'faxlab_stop; e2e_cleanup' EXIT
faxlab_efax_pair "$LAB"
mkdir -p "$E2E_DIR/config/vestral"
printf 'line = efax\nefax.device = %s\nefax.options = %s\n' "$LAB/ttyVEA" "$EFAX_OPTIONS" \
  >"$E2E_DIR/config/vestral/fax.conf"

# The letter, photographed: grey paper, black ink, as a PNG.
printf '%%!PS\n0.85 setgray 0 0 612 792 rectfill 0 setgray\n/Times-Roman findfont 60 scalefont setfont\n72 500 moveto (Yours, J. Smith) show\n8 setlinewidth 72 420 moveto 540 420 lineto stroke showpage\n' \
  >"$LAB/letter.ps"
gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pnggray -r60 -sOutputFile="$E2E_DIR/signed.png" "$LAB/letter.ps"
check "a PNG to send" grep -q PNG "$E2E_DIR/signed.png"

faxlab_efax_receiver signed
sleep 7   # the soft modems refuse calls for 5 s after a reset

(cd "$E2E_DIR" && env XDG_CONFIG_HOME="$E2E_DIR/config" XDG_DATA_HOME="$E2E_DIR/data" \
  XDG_STATE_HOME="$E2E_DIR/state" TMPDIR="$E2E_DIR/tmp" PATH="$FAX_DIR:$PATH" \
  setsid "$FAX_BIN" SEND signed.png TO 555-1234 </dev/null >"$E2E_DIR/.fax-out" 2>&1
 echo $? >"$E2E_DIR/.fax-status")
check_eq "FAX SEND exits 0" 0 "$(cat "$E2E_DIR/.fax-status")"
check "one page said before dialling" grep -q "^1 page to send" "$E2E_DIR/.fax-out"
check "and sent" grep -q "Sent 1 page to 5551234; answered as +1 800 555 5555." "$E2E_DIR/.fax-out"
faxlab_wait_receiver
check "one page arrived" test -s "$LAB/inbox/signed.001"
check "and no second" test ! -e "$LAB/inbox/signed.002"
check "a fax page's width" sh -c "tiffinfo '$LAB/inbox/signed.001' | grep -q 'Image Width: 1728 '"
# The grey paper white, the ink black: a few per cent of the page's dots.
tiffcp -c none "$LAB/inbox/signed.001" "$LAB/raw.tif" 2>/dev/null
black=$(tiffinfo -d "$LAB/raw.tif" 2>/dev/null | grep -E '^ [0-9a-f]{2}( [0-9a-f]{2})*' | tr ' ' '\n' | grep -cvE '^(00)?$')
total=$(tiffinfo -d "$LAB/raw.tif" 2>/dev/null | grep -E '^ [0-9a-f]{2}( [0-9a-f]{2})*' | tr ' ' '\n' | grep -cE '^[0-9a-f]{2}$')
check "the signature arrived in black" test "${black:-0}" -gt 1000
check "on white paper" test "$((${black:-0} * 100))" -lt "$((${total:-1} * 15))"
[ "$E2E_FAILURES" -eq 0 ] || { echo "# FAX said:"; sed "s/^/#   /" "$E2E_DIR/.fax-out"; echo "# the receiver:"; tail -20 "$LAB/receiver-signed.log" | sed "s/^/#   /"; }
finish

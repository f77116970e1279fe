#!/usr/bin/env bash
# The outbox page from the phone book, on an efax line whose script is a
# stand-in: the row keeps the name, number and pages apart, S sends the
# chosen fax, and after its result Enter comes back to the option screen,
# the fax gone from the outbox; Q leaves.
. "$(dirname "$0")/lib.sh" "$1"
. "$(dirname "$0")/faxlab/phonebook.sh"
. "$(dirname "$0")/faxlab/faxlab.sh"

faxlab_find_fax
faxlab_phonebook "$E2E_DIR"
printf 'Quarterly memo\n' >"$E2E_DIR/memo.txt"
mkdir -p "$E2E_DIR/bin" "$E2E_DIR/config/vestral"
# The stand-in for efax's fax script: the call noted, and sent.
cat >"$E2E_DIR/bin/fax" <<SH
#!/bin/sh
while : ; do case "\$1" in [A-Z]*=*|-l|-h) shift ;; *) break ;; esac; done
echo "\$1 \$2" >>'$E2E_DIR/calls'
echo 'efax: done, returning 0 (success)'
SH
chmod +x "$E2E_DIR/bin/fax"
ENVS=("PATH=$E2E_DIR/bin:$FAX_DIR:$PATH" "XDG_CONFIG_HOME=$E2E_DIR/config" "XDG_DATA_HOME=$E2E_DIR/data"
  "XDG_STATE_HOME=$E2E_DIR/state")
# Queued while there was no line, to the phone book's entry.
(cd "$E2E_DIR" && env "${ENVS[@]}" "$FAX_BIN" SEND memo.txt TO 95551234567 </dev/null >/dev/null 2>&1)
printf 'backend = efax\nefax.device = /dev/null\nefax.options = LOCK=\n' >"$E2E_DIR/config/vestral/fax.conf"

start 80 25 "${ENVS[@]}"
faxlab_main_screen
keys F4
await "VESTRAL Fax Utility Options" 10
keys o
await "VESTRAL Fax Utility Outbox" 5
check "the name and number, then the pages" faxlab_wait_match "^║ *> ?1\. +[0-9-]+ [0-9:]+ +ACME FAX, 95551234567 +1 +memo\.txt" 2
keys s
check "the chosen fax is sent" wait_for "Sent 1 page to ACME FAX, 95551234567." 30
check "Enter returns to the options" wait_for "Press Enter to return to the options" 5
keys Enter
check "the option screen is back" wait_for "VESTRAL Fax Utility Options" 10
check "and the fax has left the outbox" wait_for "The outbox is empty." 2
check_eq "it was dialled once" "send 95551234567" "$(cat "$E2E_DIR/calls")"
keys q
check "Q leaves the options" wait_for "Saved the settings in" 5
check "then the phone book's Enter" wait_for "Press Enter to return" 2
keys Enter
await "Q Quit" 5
keys q
check_eq "vestral exits 0" 0 "$(wait_exit 10)"
finish

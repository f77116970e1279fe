#!/usr/bin/env bash
# Every kind of number an address book holds, imported at an office (area
# 212, outside line 9, long distance 91) and sent to with S through FAX on
# an efax line whose fax script is a stand-in that records the number it is
# given to dial. Then the same from a home line in 609 (no outside line,
# long distance 1), and S to an entry without a fax number.
. "$(dirname "$0")/lib.sh" "$1"
. "$(dirname "$0")/faxlab/phonebook.sh"

faxlab_find_fax
cd "$E2E_DIR" || exit 1

printf '"","","1"\r\n' >VESTRAL.CFG
{
  printf '%-25s%-3s%-10s%-10s' Office 212 9 91
  printf '%-25s%-3s%-10s%-10s' Home 609 '' 1
  for n in $(seq 3 30); do printf '%48s' ''; done
} >LOCATION.DAT
printf '%s\r\n' 'Company,Fax' 'Uptown Office,(212) 555-0100' 'Trenton Works,(609) 555-0177' \
  'Toll Free Line,1-800-555-0199' 'Corner Shop,555-0123' 'London Agent,+44 20 7946 0958' \
  'Midtown Annex,00-1-212-555-7777' >book.csv

setsid -w "$VESTRAL_BIN" --import book.csv </dev/null >import.out 2>import.err
check_eq "the import ends with 0" 0 $?
check_eq "each line says how the number is stored" "Creating file FAXNAMES.DAT
row 2: stored as entry 1: Uptown Office (fax 212 5550100)
row 3: stored as entry 2: Trenton Works (fax 609 5550177)
row 4: stored as entry 3: Toll Free Line (fax 800 5550199)
row 5: stored as entry 4: Corner Shop (fax 212 5550123, the area code of location 1, Office)
row 6: stored as entry 5: London Agent (fax +44 20 7946 0958)
row 7: stored as entry 6: Midtown Annex (fax 212 5557777)
6 contacts read from book.csv: 6 stored, 0 skipped." "$(cat import.out)"
# Entry 7: a name and no number.
printf '%-25s%-3s%-20s' 'No Number Yet' 212 '' | dd of=FAXNAMES.DAT bs=48 seek=6 conv=notrunc 2>/dev/null

# The stand-in for efax's fax script: the word after "send" is the number.
mkdir -p bin config/vestral
cat >bin/fax <<SCRIPT
#!/bin/sh
while [ \$# -gt 0 ] && [ "\$1" != send ]; do shift; done
printf '%s\n' "\$2" >>'$E2E_DIR/dialled.txt'
echo "done, returning 0 (success)"
SCRIPT
chmod +x bin/fax
printf 'backend = efax\nefax.device = /dev/null\n' >config/vestral/fax.conf
printf 'Memo to every contact\n' >memo.txt

# The phone book's names, which FAX puts before the number it dialled.
names=("" "Uptown Office" "Trenton Works" "Toll Free Line" "Corner Shop" "London Agent" "Midtown Annex")
# send_to ENTRY NUMBER: S to the entry; FAX says the number it dialled.
send_to() {
  faxlab_command S "Enter File Name(s) to Send: " memo.txt "Enter Record Number to Use: " "$1"
  local label="${names[$1]:+${names[$1]}, }$2"
  check "entry $1: FAX says it sent to $label" wait_for "Sent 1 page to $label." 30
  check "entry $1: FAX waits for Enter" wait_for "Press Enter to return" 5
  keys Enter
  check "entry $1: main screen back" wait_for "Q Quit" 5
}
# run_sends NUMBER...: S to entries 1 to 6, the numbers FAX is to dial.
run_sends() {
  rm -f dialled.txt
  start 80 25 "PATH=$E2E_DIR/bin:$FAX_DIR:$PATH" "XDG_CONFIG_HOME=$E2E_DIR/config" "XDG_DATA_HOME=$E2E_DIR/data" \
    "XDG_STATE_HOME=$E2E_DIR/state"
  faxlab_main_screen
  local n=0
  for number in "$@"; do
    n=$((n + 1))
    send_to $n "$number"
  done
}

# What a person at the office dials for each.
office=(95550100 916095550177 918005550199 95550123 9011442079460958 95557777)
run_sends "${office[@]}"
check_eq "from the office, each number as the office dials it" "95550100
916095550177
918005550199
95550123
9011442079460958
95557777" "$(cat dialled.txt 2>/dev/null)"

# The access code of most of the world, set on FAX's option screen (F4, L).
keys F4
check "F4 shows the access code" wait_for "L: Access Code:     011" 10
keys l
for i in 1 2 3; do keys BSpace; done
type_text 00
keys Enter
check "the field takes 00" wait_for "L: Access Code:     00 " 5
keys q
check "FAX says it saved them" wait_for "Press Enter to return" 5
keys Enter
check "main screen back after F4" wait_for "Q Quit" 10
check "fax.conf keeps it" grep -qx "access-code = 00" config/vestral/fax.conf
rm -f dialled.txt
send_to 5 900442079460958
check_eq "the + dialled as 00" "900442079460958" "$(cat dialled.txt 2>/dev/null)"

# An entry without a fax number: said, nothing dialled.
faxlab_command S "Enter File Name(s) to Send: " memo.txt "Enter Record Number to Use: " 7
check "S to entry 7 says it has no fax number" wait_for "Entry 7 (No Number Yet): no fax number, not sent" 5
keys x
message_gone() { ! screen | grep -qF "no fax number"; }
check "the key clears the message" wait_until 5 message_gone
check_eq "and nothing was dialled" 1 "$(wc -l <dialled.txt)"
keys q
check_eq "vestral ends with 0" 0 "$(wait_exit 10)"

# From home, in 609 with no outside line: 609's number is local there.
printf '"","","2"\r\n' >VESTRAL.CFG
printf 'backend = efax\nefax.device = /dev/null\n' >config/vestral/fax.conf
run_sends 12125550100 5550177 18005550199 12125550123 011442079460958 12125557777
check_eq "from home in 609" "12125550100
5550177
18005550199
12125550123
011442079460958
12125557777" "$(cat dialled.txt 2>/dev/null)"
keys q
check_eq "vestral ends with 0" 0 "$(wait_exit 10)"

finish

#!/usr/bin/env bash
# R, S, V and F4 run the fax utility (a stub earlier on PATH that records its
# arguments) with the document directory and the dial string passed on
# literally; F1 and an empty F3 open a shell that EXIT (or exit, or Ctrl-D)
# leaves; F3 runs the editor line; a 125-character line ends with error 5.
. "$(dirname "$0")/lib.sh" "$1"

mkdir -p "$E2E_DIR/bin" "$E2E_DIR/tmp"
cp "$(dirname "$0")/stubs/FAX" "$E2E_DIR/bin/FAX"
chmod +x "$E2E_DIR/bin/FAX"
LOG=$E2E_DIR/fax.log

record() { printf '%-25s%-3s%-20s' "$1" "$2" "$3"; }
{
  record "Local Firm" 609 "5559876"
  record "Far Firm" 212 "(555) 123-4567"
  record "Evil Firm" 212 "; touch pwned"
  for ((n = 4; n <= 200; n++)); do record "" "" ""; done
} > "$E2E_DIR/FAXNAMES.DAT"
{
  printf '%-25s%-3s%-10s%-10s' "Trenton" 609 9 91
  for ((n = 2; n <= 30; n++)); do printf '%48s' ""; done
} > "$E2E_DIR/LOCATION.DAT"
settings() { printf '"%s","%s","1"\r\n' "$1" "$2" > "$E2E_DIR/VESTRAL.CFG"; }

# run_vestral SHELL: the program with the stub on PATH and private temporary files.
run_vestral() {
  start 80 25 -u COMSPEC -u ENV "PATH=$E2E_DIR/bin:$PATH" "SHELL=$1" "FAX_LOG=$LOG" "TMPDIR=$E2E_DIR/tmp"
  await "Press Enter to Continue"
  keys Enter
  await "Current Location:"
  keys PageDown
  await "    11 " 3
}

# The stub's record of its last call, once it has ended; then it is removed.
call_ended() { [ -s "$LOG" ] && grep -qx end "$LOG"; }
fax_call() {
  wait_until 5 call_ended
  grep -v -x end "$LOG" 2>/dev/null
  rm -f "$LOG"
}

# back_on_main WHAT: the main screen is drawn again, with the page it showed.
back_on_main() {
  check "$1: main screen again" wait_for "Current Location:" 5
  check_eq "$1: same page" "    11 " "$(cols 5 2 7)"
  check_eq "$1: prompt line clear" "" "$(cols 23 2 78 | sed 's/ *$//')"
}

ask() {  # ask KEY PROMPT ANSWER (no key: the next prompt of the same command)
  [ -n "$1" ] && keys "$1"
  await "$2" 3
  type_text "$3"
  keys Enter
}

settings "it's docs  " "printf edited > EDITED.TXT"
run_vestral /bin/dash

ask r "Enter File Name(s) to Receive:" "IN1 IN2"
check_eq "R: arguments" "cwd=$E2E_DIR
arg=[RECEIVE]
arg=[it's docs/IN1]
arg=[IN2]" "$(fax_call)"
back_on_main R

ask s "Enter File Name(s) to Send:" "MEMO1 REPORT2"
ask "" "Enter Record Number to Use:" 1
check_eq "S local: arguments" "cwd=$E2E_DIR
arg=[SEND]
arg=[it's docs/MEMO1]
arg=[REPORT2]
arg=[TO]
arg=[95559876             ]" "$(fax_call)"
back_on_main "S local"

ask s "Enter File Name(s) to Send:" "MEMO1"
ask "" "Enter Record Number to Use:" 201
check "S: 201 refused" wait_for "Must be 1 to 200 !!" 3
type_text 2
keys Enter
check_eq "S long distance, parentheses: arguments" "cwd=$E2E_DIR
arg=[SEND]
arg=[it's docs/MEMO1]
arg=[TO]
arg=[91212(555) 123-4567      ]" "$(fax_call)"
back_on_main "S long distance"
check_eq "S: message cleared" "" "$(cols 21 27 19 | sed 's/ *$//')"

ask s "Enter File Name(s) to Send:" "MEMO1"
ask "" "Enter Record Number to Use:" 3
check_eq "S with ; in the number: arguments" "cwd=$E2E_DIR
arg=[SEND]
arg=[it's docs/MEMO1]
arg=[TO]
arg=[91212; touch pwned       ]" "$(fax_call)"
back_on_main "S ;"
check "S ;: nothing else ran" test ! -e "$E2E_DIR/pwned"

ask v "Enter File Name to View:" "IN1"
check_eq "V: arguments" "cwd=$E2E_DIR
arg=[VIEW]
arg=[it's docs/IN1]" "$(fax_call)"
back_on_main V

keys F4
check_eq "F4: arguments" "cwd=$E2E_DIR
arg=[options]" "$(fax_call)"
back_on_main F4

keys F3
check "F3: the editor ran" wait_until 5 test -s "$E2E_DIR/EDITED.TXT"
check_eq "F3: its output" "edited" "$(cat "$E2E_DIR/EDITED.TXT" 2>/dev/null)"
back_on_main F3

# 124 characters run, 125 end the program: "FAX SEND " + "it's docs/" + names
# + " TO " + "9" and the 20-character phone field.
ask s "Enter File Name(s) to Send:" "$(printf 'A%.0s' $(seq 80))"
ask "" "Enter Record Number to Use:" 1
check_eq "124 characters: ran" "arg=[it's docs/$(printf 'A%.0s' $(seq 80))]" "$(fax_call | sed -n 3p)"
back_on_main "124 characters"
ask s "Enter File Name(s) to Send:" "$(printf 'A%.0s' $(seq 81))"
ask "" "Enter Record Number to Use:" 1
check "125 characters: error 5" wait_for "Unrecoverable Run Time Error - 5" 5
check "125 characters: its message" wait_for "Illegal function call" 3
check_eq "125 characters: nothing ran" "" "$(fax_call)"
keys Space
check_eq "125 characters: exit status" 1 "$(wait_exit)"

# The interactive shell: the message, EXIT in each shell, its start-up file
# gone afterwards.
settings "" ""
one_startup_file() { [ "$(ls "$E2E_DIR/tmp" | wc -l)" -eq 1 ]; }
for shell in /bin/sh /bin/dash /bin/bash; do
  step "$shell is installed" test -x "$shell"
  run_vestral "$shell"
  for way in F1:EXIT F1:exit F3:EXIT F1:C-d; do
    key=${way%%:*} word=${way#*:}
    keys "$key"
    check "$shell $way: one start-up file meanwhile" wait_until 5 one_startup_file
    settle
    if [ "$key" = F1 ]; then
      check "$shell $way: message at the top" wait_for "Type EXIT to return to VESTRAL." 3
      check_eq "$shell $way: on row 1" "Type EXIT to return to VESTRAL." "$(cols 1 1 31)"
    else
      check_eq "$shell $way: no message" "" "$(screen | grep -F 'Type EXIT')"
    fi
    if [ "$word" = C-d ]; then
      keys C-d
    else
      type_text "$word"
      keys Enter
    fi
    back_on_main "$shell $way"
    check_eq "$shell $way: start-up file removed" 0 "$(ls "$E2E_DIR/tmp" | wc -l)"
  done
  keys q
  check_eq "$shell: exit status" 0 "$(wait_exit)"
done

finish

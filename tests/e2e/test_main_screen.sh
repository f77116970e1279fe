#!/usr/bin/env bash
# The main screen as a terminal shows it: the whole picture, paging, the bell
# for keys without a command, and the Edit prompt's range message.
. "$(dirname "$0")/lib.sh" "$1"

# Location 2 is current; entry n is "FIRM n", area code n, phone 555-(1000+n).
printf '"C:\\FAX","EDIT","2"\r\n' >"$E2E_DIR/VESTRAL.CFG"
{
  printf '%48s' ''
  printf '%-25s%-3s%-10s%-10s' 'HEAD OFFICE' 212 9 9,1
  for n in $(seq 3 30); do printf '%48s' ''; done
} >"$E2E_DIR/LOCATION.DAT"
for n in $(seq 1 200); do
  printf '%-25s%-3s%-20s' "FIRM $n" "$n" "555-$((1000 + n))"
done >"$E2E_DIR/FAXNAMES.DAT"

strip() { sed 's/ *$//'; }

expected_main=$(strip <<'PICTURE'
╔══════════════════════════════════════════════════════════════════════════════╗
║  Current Location: HEAD OFFICE                Area Code: 212                 ║
╠══════════════════════════════════════════════════════════════════════════════╣
║ Record           Company Name          Area Code       Fax Phone #           ║
║     1       FIRM 1                         1        555-1001                 ║
║     2       FIRM 2                         2        555-1002                 ║
║     3       FIRM 3                         3        555-1003                 ║
║     4       FIRM 4                         4        555-1004                 ║
║     5       FIRM 5                         5        555-1005                 ║
║     6       FIRM 6                         6        555-1006                 ║
║     7       FIRM 7                         7        555-1007                 ║
║     8       FIRM 8                         8        555-1008                 ║
║     9       FIRM 9                         9        555-1009                 ║
║    10       FIRM 10                        10       555-1010                 ║
╠══════════════════════════════════════════════════════════════════════════════╣
║  E Edit                    F1 DOS Shell           Pg Up Scroll Up            ║
║  F Find Name               F2 Setup               Pg Dn Scroll Down          ║
║  R Receive Fax             F3 Text Editor         Home  First Page           ║
║  S Send Fax                F4 Configure Fax       End   Last Page            ║
║  V View Fax                                                                  ║
║  Q Quit                                                                      ║
╠══════════════════════════════════════════════════════════════════════════════╣
║                                                                              ║
║                                                   VESTRAL Fax Front End v1.0 ║
╚══════════════════════════════════════════════════════════════════════════════╝
PICTURE
)

expected_page3=$(strip <<'PICTURE'
║    21       FIRM 21                        21       555-1021                 ║
║    22       FIRM 22                        22       555-1022                 ║
║    23       FIRM 23                        23       555-1023                 ║
║    24       FIRM 24                        24       555-1024                 ║
║    25       FIRM 25                        25       555-1025                 ║
║    26       FIRM 26                        26       555-1026                 ║
║    27       FIRM 27                        27       555-1027                 ║
║    28       FIRM 28                        28       555-1028                 ║
║    29       FIRM 29                        29       555-1029                 ║
║    30       FIRM 30                        30       555-1030                 ║
PICTURE
)

BELLS="$E2E_DIR/.bells"
: >"$BELLS"
bells() { wc -l <"$BELLS" | tr -d ' '; }
# wait_bells N: until N bells have been counted (at most two seconds).
bells_reach() { [ "$(bells)" -ge "$1" ]; }
wait_bells() { wait_until 2 bells_reach "$1"; }

start 80 25
tmux -L "$E2E_SOCKET" set-hook -g alert-bell "run-shell 'echo bell >>$BELLS'"
await "Press Enter to Continue"
keys Enter
await "FIRM 10"
check_eq "the main screen" "$expected_main" "$(screen | strip)"
check_eq "no bell yet" 0 "$(bells)"

before=$(screen)
keys Up
wait_bells 1
check_eq "Up rings the bell once" 1 "$(bells)"
check_eq "the bell flag is set" 1 "$(tmux -L "$E2E_SOCKET" display-message -p '#{window_bell_flag}')"
check_eq "Up leaves the screen as it was" "$before" "$(screen)"
keys F5
wait_bells 2
check_eq "F5 rings the bell" 2 "$(bells)"

keys x 7 Enter Escape BSpace
settle
check_eq "letters, digits, Enter, Esc and Backspace ring nothing" 2 "$(bells)"
check_eq "and change nothing" "$before" "$(screen)"

keys NPage
await "FIRM 11"
keys NPage
await "FIRM 30"
check_eq "Page Down twice shows entries 21 to 30" "$expected_page3" "$(screen | sed -n 5,14p | strip)"
keys End
await "FIRM 200"
check_eq "End shows 191 first" "║   191       FIRM 191                       191      555-1191                 ║" "$(row 5)"
keys NPage
await "FIRM 1 "
keys PPage
await "FIRM 191"
check_eq "Page Down from 191 wraps to 1, Page Up from 1 to 191" \
  "║   191       FIRM 191                       191      555-1191                 ║" "$(row 5)"
keys Home
await "FIRM 1 "
check_eq "Home shows entry 1 first" "$expected_main" "$(screen | strip)"

keys e
await "Enter Record # to Edit:"
prompt_row="║  Enter Record # to Edit:                                                     ║"
check_eq "the Edit prompt" "$prompt_row" "$(row 23)"
type_text "201"
keys Enter
await "Must be 1 to 200 !!"
check_eq "the range message at row 21, column 27" \
  "║  Q Quit                 Must be 1 to 200 !!                                  ║" "$(row 21)"
# Bright and blinking: SGR 1 and 5 just before the text.
blinking_message() { screen -e | sed -n 21p | grep -qE $'\e\\[([0-9;]*;)?5(;[0-9;]*)?mMust be 1'; }
check "the message blinks" blinking_message
wait_bells 3
check_eq "the rejection rings the bell" 3 "$(bells)"
check_eq "the answer is blanked, the prompt stays" "$prompt_row" "$(row 23)"
check_eq "nothing scrolled" "$(echo "$expected_main" | head -1)" "$(row 1)"
type_text "5"
keys Enter
settle
check_eq "a number in range removes the message" "$(echo "$expected_main" | sed -n 21p)" "$(row 21 | strip)"
# The entry editor's three fields, left as they are.
keys Enter
settle
keys Enter
settle
keys Enter
settle
keys q
check_eq "exit status" 0 "$(wait_exit)"
finish

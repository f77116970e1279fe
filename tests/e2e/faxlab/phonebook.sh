# The phone book the fax engine tests dial from: location 1 in area 212
# with local prefix 9; entry 1 in the same area code, its number written
# with blanks and parentheses as people type them.
faxlab_phonebook() {
  local dir=$1
  printf '"","","1"\r\n' >"$dir/VESTRAL.CFG"
  {
    printf '%-25s%-3s%-10s%-10s' 'HEAD OFFICE' 212 9 91
    for n in $(seq 2 30); do printf '%48s' ''; done
  } >"$dir/LOCATION.DAT"
  {
    printf '%-25s%-3s%-20s' 'ACME FAX' 212 '(555) 123-4567'
    for n in $(seq 2 200); do printf '%48s' ''; done
  } >"$dir/FAXNAMES.DAT"
}

# faxlab_main_screen: past the opening notice, main screen up.
faxlab_main_screen() {
  await "Press Enter to Continue" 10
  keys Enter
  await "Q Quit" 10
}

# faxlab_command KEY PROMPT ANSWER [PROMPT ANSWER]: one of R, S, V with its answers.
faxlab_command() {
  keys "$1"
  shift
  while [ $# -ge 2 ]; do
    await "$1" 5
    type_text "$2"
    keys Enter
    shift 2
  done
}

# FAX_BIN and FAX_DIR: the FAX built beside vestral; the test fails when
# there is none.
faxlab_find_fax() {
  FAX_BIN=${VESTRAL_TOOLS_DIR:-$(dirname "$VESTRAL_BIN")/tools}/FAX
  [ -x "$FAX_BIN" ] || { echo "not ok - no FAX built at $FAX_BIN"; exit 1; }
  FAX_DIR=$(dirname "$(readlink -f "$FAX_BIN")")
}

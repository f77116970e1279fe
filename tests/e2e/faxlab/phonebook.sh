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

# faxlab_open_book MEMO: the phone book, memo.txt (the line MEMO) and
# notes.txt in E2E_DIR, and vestral on them past the opening notice, with
# FAX on its PATH and every directory of theirs in E2E_DIR
# (FAXLAB_ENVS, for FAX run beside it). fax.conf goes in FAXLAB_CONF.
faxlab_open_book() {
  FAXLAB_CONF=$E2E_DIR/config/vestral/fax.conf
  mkdir -p "$E2E_DIR/config/vestral" "$E2E_DIR/tmp"
  faxlab_phonebook "$E2E_DIR"
  printf 'Quarterly memo\n%s\n' "$1" >"$E2E_DIR/memo.txt"
  printf 'my own notes\n' >"$E2E_DIR/notes.txt"
  FAXLAB_ENVS=("PATH=$FAX_DIR:$PATH" "XDG_CONFIG_HOME=$E2E_DIR/config" "XDG_DATA_HOME=$E2E_DIR/data"
    "XDG_STATE_HOME=$E2E_DIR/state" "TMPDIR=$E2E_DIR/tmp")
  start 80 25 "${FAXLAB_ENVS[@]}" PAGER=less
  faxlab_main_screen
}

# faxlab_refuses_existing: R onto notes.txt, a name in use, fetches
# nothing and leaves the file as it was, saying why.
faxlab_refuses_existing() {
  faxlab_command R "Enter File Name(s) to Receive: " notes.txt
  check "an existing name is refused" wait_for "Nothing was fetched; give a name that is not in use." 10
  # The reason on standard error, which the phone book's children share
  # with it (here a file; in a terminal the screen).
  check "and why" grep -qF 'Cannot store a fax in "notes.txt": a file of that name already exists.' "$E2E_DIR/.stderr"
  check_eq "the file is as it was" "my own notes" "$(cat "$E2E_DIR/notes.txt")"
  keys Enter
  wait_for "Q Quit" 5
}

# faxlab_views FILE: V draws the fax FILE of one page in the terminal.
faxlab_views() {
  faxlab_command V "Enter File Name to View: " "$1"
  check "V draws the fax in the terminal" wait_for "Page 1 of 1" 20
  keys q
  check "view waits for Enter" wait_for "Press Enter to return" 5
  keys Enter
  wait_for "Q Quit" 5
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

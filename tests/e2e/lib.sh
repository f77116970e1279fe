# Shared helpers for end-to-end tests: the built binary in a private tmux
# server (its own -L socket), driven with send-keys, read with capture-pane.
# Usage in a test: . "$(dirname "$0")/lib.sh" "$1"   (the vestral binary)
set -u

VESTRAL_BIN=$(readlink -f "$1")
E2E_NAME=$(basename "$0" .sh)
E2E_SOCKET="vestral-e2e-$$-$RANDOM"
E2E_DIR=$(mktemp -d "${TMPDIR:-/tmp}/vestral-e2e.XXXXXX")
E2E_FAILURES=0
E2E_CHECKS=0
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}
# The test's own tools count characters, not bytes; the program gets its
# locale from start() alone.
export LC_ALL=C.UTF-8
# Nothing a test runs reads or writes the user's own settings, journal or
# inbox; a test that wants other places sets its own.
export XDG_CONFIG_HOME="$E2E_DIR/config" XDG_DATA_HOME="$E2E_DIR/data" XDG_STATE_HOME="$E2E_DIR/state"

command -v tmux >/dev/null || { echo "not ok - tmux is not installed (see the README's set-up)"; exit 1; }

e2e_cleanup() {
  tmux -L "$E2E_SOCKET" kill-server 2>/dev/null
  chmod -R u+rwx "$E2E_DIR" 2>/dev/null
  rm -rf "$E2E_DIR"
}
trap e2e_cleanup EXIT

# start [WIDTH HEIGHT [ENV...]]: vestral in $E2E_DIR, in a fresh pane. The
# pane stays after the program ends and records its exit status in
# $E2E_DIR/.status.
start() {
  local width=${1:-80} height=${2:-25}
  if [ $# -ge 2 ]; then shift 2; else shift $#; fi
  local envs="$*"
  tmux -L "$E2E_SOCKET" kill-server 2>/dev/null
  # A fresh server each time: a new session must never reach one that is
  # still shutting down.
  E2E_STARTS=$((${E2E_STARTS:-0} + 1))
  E2E_SOCKET="vestral-e2e-$$-$RANDOM-$E2E_STARTS"
  rm -f "$E2E_DIR/.status"
  tmux -L "$E2E_SOCKET" -f /dev/null new-session -d -x "$width" -y "$height" -c "$E2E_DIR" \
    "stty -a > '$E2E_DIR/.stty-before'; ${E2E_PRE:-} env -u LC_ALL $envs LANG=${E2E_LANG:-C.UTF-8} TERM=${E2E_TERM:-screen} ${E2E_PREFIX:-} '$VESTRAL_BIN' 2>'$E2E_DIR/.stderr'; echo \$? > '$E2E_DIR/.status'; stty -a > '$E2E_DIR/.stty-after'; sleep 600"
  tmux -L "$E2E_SOCKET" set-option -g remain-on-exit on >/dev/null 2>&1
}

keys() { tmux -L "$E2E_SOCKET" send-keys "$@"; }
# literal text
type_text() { tmux -L "$E2E_SOCKET" send-keys -l "$1"; }
screen() { tmux -L "$E2E_SOCKET" capture-pane -p "$@"; }
row() { screen | sed -n "${1}p"; }
# cols ROW COLUMN LENGTH: characters of a row (1-based column; cut counts bytes).
cols() { local r; r=$(row "$1"); printf '%s' "${r:$(($2 - 1)):$3}"; }

# wait_for TEXT [SECONDS]: until the pane shows TEXT.
wait_for() {
  local text=$1 limit=${2:-10} i
  for ((i = 0; i < limit * 20; i++)); do
    screen | grep -qF -- "$text" && return 0
    sleep 0.05
  done
  return 1
}

# wait_exit [SECONDS]: until the program has ended and the terminal modes
# after it are recorded; prints its exit status.
wait_exit() {
  local limit=${1:-10} i
  for ((i = 0; i < limit * 20; i++)); do
    [ -s "$E2E_DIR/.status" ] && [ -s "$E2E_DIR/.stty-after" ] && { cat "$E2E_DIR/.status"; return 0; }
    sleep 0.05
  done
  echo "still running"
  return 1
}

# wait_until SECONDS COMMAND...: until COMMAND succeeds.
wait_until() {
  local limit=$1 i
  shift
  for ((i = 0; i < limit * 20; i++)); do
    "$@" && return 0
    sleep 0.05
  done
  return 1
}

# Bytes sent to the pane that the program has not read yet.
pending_input() {
  perl -e 'use Fcntl; sysopen(my $f, $ARGV[0], O_RDONLY | O_NOCTTY | O_NONBLOCK) or exit 1;
           my $n = pack("i", 0); ioctl($f, 0x541B, $n) or exit 1; print unpack("i", $n)' \
    "$(tmux -L "$E2E_SOCKET" display-message -p '#{pane_tty}')"
}

# wait_settled [SECONDS]: until the program has read every key sent and the
# screen has stood still for 0.2 s.
wait_settled() {
  local limit=${1:-5} i still=0 last="" now
  for ((i = 0; i < limit * 20; i++)); do
    now=$(screen -e)
    if [ "$(pending_input)" == 0 ] && [ "$now" == "$last" ]; then
      still=$((still + 1))
      [ "$still" -ge 4 ] && return 0
    else
      still=0
    fi
    last=$now
    sleep 0.05
  done
  return 1
}

# press_until_exit KEY [SECONDS]: KEY again and again until the program
# ends; for a key prompt that first discards what was typed ahead.
press_until_exit() {
  local key=$1 limit=${2:-10} i
  for ((i = 0; i < limit * 20; i++)); do
    [ -s "$E2E_DIR/.status" ] && return 0
    ((i % 4 == 0)) && keys "$key"
    sleep 0.05
  done
  return 1
}

# wait_cols ROW COLUMN TEXT [SECONDS]: until TEXT stands at ROW, COLUMN.
wait_cols() {
  local limit=${4:-10} i
  for ((i = 0; i < limit * 20; i++)); do
    [ "$(cols "$1" "$2" "${#3}")" == "$3" ] && return 0
    sleep 0.05
  done
  return 1
}

# From the notice to the main screen, as steps.
to_main_screen() {
  await "Press Enter to Continue"
  keys Enter
  await "Current Location:"
}

# record_of FILE N: the 48 bytes of record N.
record_of() { dd if="$E2E_DIR/$1" bs=48 skip=$(($2 - 1)) count=1 2>/dev/null; }

pane_pid() { tmux -L "$E2E_SOCKET" display-message -p '#{pane_pid}'; }
# The vestral process itself (a child of the pane's shell).
vestral_pid() {
  local i pane child
  for ((i = 0; i < 100; i++)); do
    pane=$(pane_pid 2>/dev/null)
    if [ -n "$pane" ]; then
      child=$(pgrep -P "$pane" -n)
      [ -n "$child" ] && { echo "$child"; return 0; }
    fi
    sleep 0.05
  done
  return 1
}

show_screen() {
  echo "   screen then:"
  screen 2>/dev/null | sed 's/ *$//; /^$/d; s/^/   | /'
}

check() {  # check DESCRIPTION COMMAND...
  local what=$1
  shift
  E2E_CHECKS=$((E2E_CHECKS + 1))
  if "$@"; then
    echo "ok - $what"
  else
    echo "not ok - $what"
    show_screen
    E2E_FAILURES=$((E2E_FAILURES + 1))
  fi
}

# step DESCRIPTION COMMAND...: a step the rest of the test stands on. When
# it fails the test ends here, at the step that failed, with the screen.
step() {
  local what=$1
  shift
  "$@" && return 0
  E2E_CHECKS=$((E2E_CHECKS + 1))
  E2E_FAILURES=$((E2E_FAILURES + 1))
  echo "not ok - $what (the test stops here)"
  show_screen
  echo "$((E2E_CHECKS - E2E_FAILURES)) passed, $E2E_FAILURES failed"
  exit 1
}

# await TEXT [SECONDS]: a step: until the pane shows TEXT.
await() { step "the screen shows \"$1\"" wait_for "$@"; }

# settle: a step: until the program has taken the keys sent and drawn.
settle() { step "the program takes the keys and settles" wait_settled; }

check_eq() {  # check_eq DESCRIPTION EXPECTED ACTUAL
  E2E_CHECKS=$((E2E_CHECKS + 1))
  if [ "$2" == "$3" ]; then
    echo "ok - $1"
  else
    echo "not ok - $1"
    echo "   expected: [$2]"
    echo "   actual:   [$3]"
    E2E_FAILURES=$((E2E_FAILURES + 1))
  fi
}

finish() {
  # A script that checked nothing has shown nothing: that is a failure.
  if [ "$E2E_CHECKS" -eq 0 ]; then
    echo "not ok - the script made no check"
    E2E_CHECKS=1
    E2E_FAILURES=1
  fi
  if [ "$E2E_FAILURES" -ne 0 ]; then
    echo "--- last screen:"
    screen
  fi
  echo "$((E2E_CHECKS - E2E_FAILURES)) passed, $E2E_FAILURES failed"
  [ "$E2E_FAILURES" -eq 0 ]
}

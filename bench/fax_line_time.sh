#!/usr/bin/env bash
# FAX's estimate of the time on the line beside the time the call really
# took, on the fax lab's soft-modem loop (efax, then a private HylaFAX
# server), for text faxes of 1 to 40 pages. Figures are printed, not
# asserted. Needs root and the fax lab packages; about an hour in all.
# Usage: bench/fax_line_time.sh FAX_BINARY [efax|hylafax|both] [PAGES...]
# (FAX_SAID=FILE keeps what FAX said in FILE.)
set -u
FAX_BIN=$(readlink -f "${1:?the FAX binary}")
LINES=${2:-both}
shift 2 2>/dev/null || shift $#
PAGES=("$@")
[ ${#PAGES[@]} -gt 0 ] || PAGES=(memo 1 2 5 10 40/20)
. "$(dirname "$0")/../tests/e2e/faxlab/faxlab.sh"

WORK=$(mktemp -d /tmp/fax-line-time.XXXXXX)
# The HylaFAX daemons run as uucp: the lab must be theirs to reach.
chmod 755 "$WORK"
trap 'faxlab_stop; rm -rf "$WORK"' EXIT
mkdir -p "$WORK/config/vestral" "$WORK/inbox" "$WORK/tmp"
export XDG_CONFIG_HOME=$WORK/config XDG_DATA_HOME=$WORK/data XDG_STATE_HOME=$WORK/state TMPDIR=$WORK/tmp

# document N: N pages of ordinary text (62 lines a page, as FAX lays it
# out); "memo": a note of two lines; N/L: N pages of L lines each.
document() {
  python3 - "$1" "$WORK/doc${1//\//-}.txt" <<'PY'
import sys
kind, path = sys.argv[1], sys.argv[2]
if kind == "memo":
    open(path, "w").write("Quarterly memo\nsent from the phone book\n")
    sys.exit(0)
n, lines = (int(x) for x in kind.split("/")) if "/" in kind else (int(kind), 62)
words = "the quarterly figures are attached as agreed with your office last week".split()
with open(path, "w") as f:
    for p in range(n):
        for l in range(lines):
            line = " ".join(words[(p + l + i) % len(words)] for i in range(11))
            f.write(f"{p + 1:3d}.{l + 1:02d} {line}\n")
        if lines < 62 and p < n - 1:
            f.write("\f")
PY
}

# measure LINE N: FAX SEND of the N-page document; prints the estimate and
# the seconds from the estimate to FAX's end (the call).
measure() {
  local line=$1 n=$2
  python3 - "$FAX_BIN" "$WORK/doc${n//\//-}.txt" "$line" "$n" ${FAX_SAID:+"$FAX_SAID"} <<'PY'
import re, subprocess, sys, time
fax, doc, line, n = sys.argv[1:5]
p = subprocess.Popen([fax, "SEND", doc, "TO", "5550100"], stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                     stdin=subprocess.DEVNULL, text=True)
said, start, estimate = [], None, ""
for row in p.stdout:
    said.append(row)
    m = re.search(r"pages? to send, (.*) on the line", row)
    if m:
        start, estimate = time.monotonic(), m.group(1)
p.wait()
if len(sys.argv) > 5:
    open(sys.argv[5], "a").write("".join(said) + "\n")
real = time.monotonic() - start if start else -1
low = high = None
m = re.match(r"about (\d+) (seconds|minutes)", estimate)
unit = lambda u: 60 if u.startswith("minute") else 1
if m:
    low = high = int(m.group(1)) * unit(m.group(2))
m = re.match(r"between (\d+) (?:(seconds|minutes) )?and (\d+) (seconds|minutes)", estimate)
if m:
    low, high = int(m.group(1)) * unit(m.group(2) or m.group(4)), int(m.group(3)) * unit(m.group(4))
ok = p.returncode == 0
ratio = f"{low / real:.2f}-{high / real:.2f}" if ok and low else "-"
print(f"{line:8s} {n:>5s} pages  estimate {estimate:28s} real {real:7.1f} s  estimate/real {ratio}"
      + ("" if ok else "  (FAX failed: " + said[-1].strip() + ")"), flush=True)
PY
}

for n in "${PAGES[@]}"; do document "$n"; done
echo "FAX $("$FAX_BIN" --version | head -1); $(date '+%Y-%m-%d %H:%M')"

if [ "$LINES" != hylafax ]; then
  mkdir -p "$WORK/lab/inbox"
  faxlab_efax_pair "$WORK/lab"
  printf 'line = efax\nefax.device = %s\nefax.options = %s\n' "$FAXLAB_A" "$EFAX_OPTIONS" \
    >"$WORK/config/vestral/fax.conf"
  sleep 6   # the soft modems refuse calls for 5 s after a reset
  for n in "${PAGES[@]}"; do
    faxlab_efax_receiver "p${n//\//-}"
    sleep 7   # the answering modem refuses calls while efax sets it up
    measure efax "$n"
    faxlab_wait_receiver
  done
  faxlab_stop
fi

if [ "$LINES" != efax ]; then
  mkdir -p "$WORK/hlab"
  faxlab_hylafax_pair "$WORK/hlab"
  printf 'line = hylafax\nhylafax.host = localhost\nhylafax.port = %s\n' "$FAXLAB_PORT" \
    >"$WORK/config/vestral/fax.conf"
  sleep 6
  for n in "${PAGES[@]}"; do measure hylafax "$n"; sleep 6; done
fi

# A fax loop on one machine for the fax engine tests: two iaxmodem soft
# modems that dial each other over 127.0.0.1 (IAX2, no exchange between),
# and optionally a private HylaFAX server on them. Every daemon is started
# here and stopped by its PID. Needs root (the daemons run as uucp).
# Usage: . faxlab.sh; faxlab_packages P...; faxlab_efax_pair DIR, or
# faxlab_hylafax_pair DIR; trap faxlab_stop on EXIT.
# The packages come from the README's set-up step (scripts/packages.sh).

FAXLAB_PIDS=()
FAXLAB_LOCKS=()   # lock files the lab's modems leave in /var/lock

# faxlab_packages PACKAGE...: fails the test, saying how to set the lab up,
# when one is missing. Tests never install anything: the README's set-up
# (scripts/packages.sh) does.
faxlab_packages() {
  local missing=() p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "not ok - the fax lab needs ${missing[*]}"
  echo "   set it up with: . scripts/packages.sh && ensure_packages \$vestral_faxlab_packages"
  echo "   (or leave the lab out: ctest -LE faxlab)"
  exit 1
}

faxlab_start() {  # faxlab_start LOG COMMAND...
  local log=$1
  shift
  setsid "$@" >"$log" 2>&1 </dev/null &
  FAXLAB_PIDS+=($!)
}

faxlab_stop() {
  local i p
  for ((i = ${#FAXLAB_PIDS[@]} - 1; i >= 0; i--)); do kill -TERM "${FAXLAB_PIDS[i]}" 2>/dev/null; done
  for i in $(seq 30); do
    local alive=0
    for p in "${FAXLAB_PIDS[@]}"; do kill -0 "$p" 2>/dev/null && alive=1; done
    [ $alive = 0 ] && break
    sleep 0.1
  done
  for p in "${FAXLAB_PIDS[@]}"; do kill -KILL "$p" 2>/dev/null; done
  FAXLAB_PIDS=()
  rm -f "${FAXLAB_LOCKS[@]}"
  FAXLAB_LOCKS=()
}

# faxlab_ports N: N consecutive ports free for UDP and TCP here, one a
# line, so that the labs of runs side by side (other worktrees, a retry)
# never answer each other's calls.
faxlab_ports() {
  local n=$1 try base p used
  for ((try = 0; try < 50; try++)); do
    base=$((20000 + (RANDOM * 7 + $$) % 30000))
    used=0
    for ((p = base; p < base + n; p++)); do
      { ss -Hlnu "sport = :$p"; ss -Hlnt "sport = :$p"; } | grep -q . && used=1
    done
    [ $used = 0 ] && { seq "$base" $((base + n - 1)); return 0; }
  done
  return 1
}

# faxlab_modem DIR NAME PORT PEERPORT OWNER: a soft modem at DIR/NAME that
# calls the one on PEERPORT.
faxlab_modem() {
  local dir=$1 name=$2 port=$3 peer=$4 owner=$5
  cat >"$dir/$name.cfg" <<CFG
device		$dir/$name
owner		$owner
mode		660
port		$port
refresh		0
server		127.0.0.1:$peer
peername	$name
secret		x
cidnumber	555$port
codec		slinear
CFG
  # iaxmodem reads only /etc/iaxmodem/NAME; a relative NAME escapes that directory.
  faxlab_start "$dir/$name.iax.log" /usr/bin/iaxmodem "../..$dir/$name.cfg"
}

# faxlab_wait_devices PATH...: until the soft modems' devices exist (5 s).
faxlab_wait_devices() {
  local i p ok
  for i in $(seq 50); do
    ok=1
    for p in "$@"; do [ -e "$p" ] || ok=0; done
    [ $ok = 1 ] && return 0
    sleep 0.1
  done
  return 1
}

# faxlab_pair DIR NAME_A NAME_B OWNER [PORT_A PORT_B]: soft modems DIR/NAME_A
# and DIR/NAME_B that call each other, on the ports given or on two free
# ones. Sets FAXLAB_DIR, FAXLAB_A and FAXLAB_B (the devices); fails the test
# when they do not start.
faxlab_pair() {
  local dir=$1 a=$2 b=$3 owner=$4 ports=("${@:5}")
  if [ ${#ports[@]} -lt 2 ]; then
    ports=($(faxlab_ports 2)) || { echo "not ok - no free ports for the soft modems"; exit 1; }
  fi
  FAXLAB_DIR=$dir FAXLAB_A=$dir/$a FAXLAB_B=$dir/$b
  faxlab_modem "$dir" "$a" "${ports[0]}" "${ports[1]}" "$owner"
  faxlab_modem "$dir" "$b" "${ports[1]}" "${ports[0]}" "$owner"
  faxlab_wait_devices "$FAXLAB_A" "$FAXLAB_B" || { echo "not ok - soft modems did not start"; cat "$dir"/*.iax.log; exit 1; }
}

# faxlab_efax_pair DIR: the soft modems DIR/ttyVEA and DIR/ttyVEB for efax,
# and EFAX_OPTIONS for them: no UUCP lock, Class 1, and 9600 bit/s both
# ways: at 14400 their training over a loopback sometimes fails as a noisy
# line does.
faxlab_efax_pair() {
  faxlab_pair "$1" ttyVEA ttyVEB root:root
  EFAX_OPTIONS="LOCK= CLASSINIT=-o1 TXCAP=-c1,3,0,2,0,0,0,0 RXCAP=-c1,3,0,2,0,0,0,0"
}

# faxlab_efax_receiver PREFIX: efax answers the next call on modem B into
# DIR/inbox/PREFIX.NNN, its output in DIR/receiver-PREFIX.log.
faxlab_efax_receiver() {
  faxlab_start "$FAXLAB_DIR/receiver-$1.log" bash -c "cd '$FAXLAB_DIR/inbox' && exec fax DEV=../..$FAXLAB_B $EFAX_OPTIONS 'RXINIT=\"-jS0=1 -w\"' receive $1"
  FAXLAB_RECEIVER=${FAXLAB_PIDS[-1]}
}

# faxlab_receiver_ready PREFIX: until that efax waits for the call (30 s),
# then the 6 s the soft modems refuse calls after its reset. A loaded
# machine can take longer than any fixed wait to set the modem up, and a
# call made before then meets NO DIALTONE.
faxlab_receiver_ready() {
  local i
  for i in $(seq 300); do
    grep -q "waiting for activity" "$FAXLAB_DIR/receiver-$1.log" 2>/dev/null && break
    sleep 0.1
  done
  sleep 6
}

# faxlab_wait_receiver: until that efax has ended (10 s).
faxlab_wait_receiver() {
  local i
  for i in $(seq 100); do kill -0 "$FAXLAB_RECEIVER" 2>/dev/null || break; sleep 0.1; done
}

# faxlab_hylafax_pair DIR: a private HylaFAX server on two soft modems in
# DIR, which the daemons (uucp) must be able to read. Sets FAXLAB_A (the
# sending modem), FAXLAB_B (the answering one) and FAXLAB_PORT (hfaxd's);
# fails the test, with the server's state, when it does not come up.
faxlab_hylafax_pair() {
  local dir=$1 ports
  ports=($(faxlab_ports 3)) || { echo "not ok - no free ports for the lab"; exit 1; }
  FAXLAB_PORT=${ports[2]}
  # Lock files go by the device's name, in /var/lock: one of this lab's own.
  local a=ttyHFA${ports[0]} b=ttyHFB${ports[0]}
  FAXLAB_LOCKS+=("/var/lock/LCK..$a" "/var/lock/LCK..$b")
  # The daemons run as uucp: the lab must be readable by it.
  chmod 755 "$dir"
  faxlab_pair "$dir" "$a" "$b" uucp:uucp "${ports[0]}" "${ports[1]}"
  if ! faxlab_hylafax "$dir" "$FAXLAB_PORT" "$FAXLAB_A" "$FAXLAB_B"; then
    echo "not ok - the HylaFAX server did not come up"
    faxstat -h "localhost:$FAXLAB_PORT"
    tail -n 5 "$dir"/*.log
    exit 1
  fi
}

# faxlab_hylafax DIR PORT SENDDEV RECVDEV: a private HylaFAX server on the
# two modems, hfaxd on 127.0.0.1:PORT; the spool is DIR/spool.
# FAXLAB_RECV_ID: the answering modem's identity (its LocalIdentifier).
faxlab_hylafax() {
  local dir=$1 port=$2 send=$3 recv=$4 dev id
  local spool=$dir/spool
  cp -a /var/spool/hylafax "$spool"
  cp -a /etc/hylafax/. "$spool/etc/"
  for dev in "$send" "$recv"; do
    id=$(echo "$dev" | tr / _)
    cat >"$spool/etc/config.$id" <<CFG
CountryCode:		1
AreaCode:		800
FAXNumber:		+1.800.555.0001
LongDistancePrefix:	1
InternationalPrefix:	011
DialStringRules:	etc/dialrules
RecvFileMode:		0644
RingsBeforeAnswer:	1
LocalIdentifier:	"$([ "$dev" = "$recv" ] && echo "${FAXLAB_RECV_ID:-faxlab}" || echo faxlab)"
TagLineFont:		etc/lutRS18.pcf
TagLineFormat:		"From %%l|%c|Page %%P of %%T"
ModemType:		Class1
ModemRate:		19200
ModemFlowControl:	rtscts
ModemResetCmds:		"ATH1\nAT+VCID=1"
ModemReadyCmds:		ATH0
Class1AdaptRecvCmd:	AT+FAR=1
Class1TMConnectDelay:	400
LogFileMode:		0644
CFG
    # LogFileMode: the session logs are the client's to read (when a call
    # began and ended, for FAX's journal).
    # The receiving modem only answers, or the server dials out on it too.
    [ "$dev" = "$recv" ] && echo "ModemReadyState:	B" >>"$spool/etc/config.$id"
    chown uucp:uucp "$spool/etc/config.$id"
  done
  # Short retry times: a failed first try must not wait five minutes.
  printf 'JobReqBusy:\t15\nJobReqOther:\t15\nJobReqNoAnswer:\t15\nJobReqNoCarrier:\t15\n' >>"$spool/etc/config"
  faxlab_start "$dir/faxq.log" /usr/sbin/faxq -D -q "$spool"
  faxlab_start "$dir/hfaxd.log" /usr/sbin/hfaxd -d -q "$spool" -l 127.0.0.1 -i "$port"
  faxlab_start "$dir/faxgetty-recv.log" /usr/sbin/faxgetty -q "$spool" "$recv"
  faxlab_start "$dir/faxgetty-send.log" /usr/sbin/faxgetty -q "$spool" "$send"
  local i
  for i in $(seq 300); do
    [ "$(faxstat -h "localhost:$port" 2>/dev/null | grep -c 'Running and idle')" = 2 ] && return 0
    sleep 0.1
  done
  return 1
}

# faxlab_wait_match REGEX [SECONDS]: until a row of the pane matches REGEX.
faxlab_wait_match() {
  local i
  for ((i = 0; i < ${2:-10} * 20; i++)); do
    screen | grep -qE -- "$1" && return 0
    sleep 0.05
  done
  return 1
}

# faxlab_wait_words TEXT [SECONDS]: until TEXT is on the screen, FAX's
# messages being wrapped at blanks: the rows are joined and runs of blanks
# count as one.
faxlab_wait_words() {
  local text limit=${2:-10} i
  text=$(printf '%s' "$1" | tr -s ' ')
  for ((i = 0; i < limit * 10; i++)); do
    screen | tr '\n' ' ' | tr -s ' ' | grep -qF -- "$text" && return 0
    sleep 0.1
  done
  return 1
}

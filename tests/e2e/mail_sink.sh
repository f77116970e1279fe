# A local mail system for the tests: msmtp as the `sendmail` FAX finds
# first on PATH, delivering to an SMTP sink (mail_sink.py, aiosmtpd) on
# 127.0.0.1 at a free port. msmtp reads its own configuration file under
# XDG_CONFIG_HOME, never /etc. Started and stopped by the test, by PID.
# Usage: . mail_sink.sh; mail_sink_start DIR (sets MAIL_SINK_DIR, and
# MAIL_PATH: the directory to put first on PATH); mail_sink_stop.
MAIL_SINK_PID=
MAIL_SINK_SCRIPT=$(readlink -f "$(dirname "${BASH_SOURCE[0]}")/mail_sink.py")

mail_sink_packages() {
  local p missing=()
  for p in msmtp python3-aiosmtpd poppler-utils libtiff-tools; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "not ok - the mail tests need ${missing[*]} (scripts/packages.sh installs them)"
  exit 1
}

# mail_sink_start DIR CONFIG_HOME: the sink keeps its mail in DIR/mail;
# msmtp's configuration goes to CONFIG_HOME/msmtp/config.
mail_sink_start() {
  local dir=$1 config=$2 i
  MAIL_SINK_DIR=$dir/mail
  mkdir -p "$MAIL_SINK_DIR" "$dir/mailbin" "$config/msmtp"
  rm -f "$MAIL_SINK_DIR/port"
  setsid /usr/bin/python3 "$MAIL_SINK_SCRIPT" "$MAIL_SINK_DIR" \
    >"$dir/mail-sink.log" 2>&1 </dev/null &
  MAIL_SINK_PID=$!
  for i in $(seq 100); do [ -s "$MAIL_SINK_DIR/port" ] && break; sleep 0.05; done
  [ -s "$MAIL_SINK_DIR/port" ] || { echo "not ok - the SMTP sink did not start"; cat "$dir/mail-sink.log"; exit 1; }
  MAIL_SINK_PORT=$(cat "$MAIL_SINK_DIR/port")
  printf 'defaults\nauth off\ntls off\nport %s\nhost 127.0.0.1\nfrom fax@office.example\n\naccount sink\naccount default : sink\n' \
    "$MAIL_SINK_PORT" >"$config/msmtp/config"
  chmod 600 "$config/msmtp/config"
  ln -sf "$(command -v msmtp)" "$dir/mailbin/sendmail"
  MAIL_PATH=$dir/mailbin
}

mail_sink_stop() {
  [ -n "$MAIL_SINK_PID" ] || return 0
  kill -TERM "$MAIL_SINK_PID" 2>/dev/null
  wait "$MAIL_SINK_PID" 2>/dev/null
  MAIL_SINK_PID=
}

# mail_count: how many whole messages the sink holds.
mail_count() { ls "$MAIL_SINK_DIR"/mail-*.eml 2>/dev/null | wc -l; }

# mail_wait N [SECONDS]: until the sink holds N messages.
mail_wait() {
  local i
  for ((i = 0; i < ${2:-10} * 20; i++)); do [ "$(mail_count)" -ge "$1" ] && return 0; sleep 0.05; done
  return 1
}

# mail_pdf_pages FILE.eml: the pages of the PDF the message carries, by pdfinfo.
mail_pdf_pages() {
  /usr/bin/python3 - "$1" "$1.pdf" <<'PY'
import email, sys
from email import policy
m = email.message_from_binary_file(open(sys.argv[1], "rb"), policy=policy.default)
for part in m.iter_attachments():
    if part.get_content_type() == "application/pdf":
        open(sys.argv[2], "wb").write(part.get_content())
        break
PY
  pdfinfo "$1.pdf" 2>/dev/null | sed -n 's/^Pages: *//p'
}

# mail_header FILE.eml NAME: the header decoded (RFC 2047), on one line.
mail_header() {
  /usr/bin/python3 - "$1" "$2" <<'PY'
import email, sys
from email import policy
m = email.message_from_binary_file(open(sys.argv[1], "rb"), policy=policy.default)
print(m.get(sys.argv[2], ""))
PY
}

# The program's own pseudo-terminal fed into pyte (python3-pyte), under two
# TERMs: screen (no background colour erase: every blank is drawn) and
# xterm (erases fill with the background). Not xterm-256color: pyte takes
# the bright colours 90-97 for bold and keeps the bold after 30-37.
# Usage: test_pyte.sh VESTRAL RENDER_MODEL
. "$(dirname "$0")/render_lib.sh"
render_python pyte || exit 1
render_need tput || exit 1
status=0
for term in screen xterm; do
  "$RENDER_PYTHON" "$RENDER_DIR/render_check.py" pyte "$term" "$1" "$2" || status=1
done
exit $status

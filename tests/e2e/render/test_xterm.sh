# The program in an xterm on an Xvfb display of its own, under the TERMs
# xterm offers (xterm-256color and xterm), each screen read through
# xterm's print-immediate with every cell's attributes and colours.
# Usage: test_xterm.sh VESTRAL RENDER_MODEL
. "$(dirname "$0")/render_lib.sh"
render_python pyte || exit 1
render_need Xvfb xterm xdotool tput || exit 1
status=0
for term in xterm-256color xterm; do
  "$RENDER_PYTHON" "$RENDER_DIR/render_check.py" xterm "$term" "$1" "$2" || status=1
done
exit $status

# The program in an xterm on an Xvfb display of its own, each screen read
# through xterm's print-immediate (every cell's attributes and colours) and
# a picture of the window (xwd: the background of the blanks the print
# leaves out, and the cursor): under xterm-256color with the alternate
# screen, and under xterm with it ignored (quitting must then leave a
# cleared screen).
# Usage: test_xterm.sh VESTRAL RENDER_MODEL
. "$(dirname "$0")/render_lib.sh"
render_python pyte || exit 1
render_need Xvfb xterm xdotool xwd tput || exit 1
status=0
"$RENDER_PYTHON" "$RENDER_DIR/render_check.py" xterm xterm-256color "$1" "$2" || status=1
"$RENDER_PYTHON" "$RENDER_DIR/render_check.py" xterm-no-alternate-screen xterm "$1" "$2" || status=1
exit $status

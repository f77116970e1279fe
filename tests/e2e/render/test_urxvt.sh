# The program in rxvt-unicode on an Xvfb display of its own, under the TERM
# it sets (rxvt-unicode-256color): the glyphs from its print, the
# backgrounds and the cursor from a picture of the window (xwd), and its
# keypad typed with xdotool with NumLock off and on.
# Usage: test_urxvt.sh VESTRAL RENDER_MODEL
. "$(dirname "$0")/render_lib.sh"
render_python pyte || exit 1
render_need Xvfb urxvt xdotool xwd tput || exit 1
"$RENDER_PYTHON" "$RENDER_DIR/render_check.py" urxvt rxvt-unicode-256color "$1" "$2"

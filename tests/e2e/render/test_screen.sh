# The program in a GNU screen window, under the TERMs screen sets (screen
# and screen-256color): the glyphs from screen's hardcopy, the colours,
# blinking and cursor from the display screen draws (read with pyte).
# Usage: test_screen.sh VESTRAL RENDER_MODEL
. "$(dirname "$0")/render_lib.sh"
render_python pyte || exit 1
render_need screen tput || exit 1
status=0
for term in screen screen-256color; do
  "$RENDER_PYTHON" "$RENDER_DIR/render_check.py" screen "$term" "$1" "$2" || status=1
done
exit $status

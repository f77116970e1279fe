# Shared by the render checks: the Python that runs render_check.py.
# Usage: . "$(dirname "$0")/render_lib.sh"; render_python MODULE...
set -u
RENDER_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}

# render_python [MODULE...]: sets RENDER_PYTHON to a Python 3 that has the
# modules; a Python of its own on PATH (pyenv and the like) may lack the
# system's packages, so the system's comes first.
render_python() {
  local candidate imports="import sys" m
  for m in "$@"; do imports="$imports; import $m"; done
  for candidate in /usr/bin/python3 python3; do
    if command -v "$candidate" >/dev/null && "$candidate" -c "$imports" 2>/dev/null; then
      RENDER_PYTHON=$candidate
      return 0
    fi
  done
  echo "not ok - no python3 with: $* (see scripts/packages.sh)"
  return 1
}

# render_need COMMAND...: each command is installed, or the check fails.
render_need() {
  local c missing=0
  for c in "$@"; do
    command -v "$c" >/dev/null || { echo "not ok - $c is not installed (see scripts/packages.sh)"; missing=1; }
  done
  return $missing
}

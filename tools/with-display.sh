#!/usr/bin/env bash
# Runs a command with an X display: the current one, else a private Xvfb with Mesa's software GL.
set -euo pipefail
export LIBGL_ALWAYS_SOFTWARE=1
if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then exec "$@"; fi
exec xvfb-run -a -s "-screen 0 1280x1024x24 -noreset +extension GLX +extension RANDR" "$@"

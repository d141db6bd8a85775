#!/usr/bin/env bash
# Runs a command on a virtual X server of its own and ends the server after it:
#
#   with-xvfb.sh [--screen WxHxD] [--wm] [--] COMMAND [ARGS...]
#
# The server chooses a free display itself and names it on a pipe (Xvfb -displayfd), so any
# number of runs can start at once without two of them taking the same display (xvfb-run -a
# guesses the number from lock files and races). --wm starts a window manager (openbox) on the
# display first, for tests of maximising, stacking and drops. A server or window manager that
# does not come up is reported at once, with exit status 125; otherwise the command's status is
# the script's.
set -uo pipefail
screen=1280x1024x24
wm=0
while (($#)); do
  case $1 in
    --screen) screen=$2; shift 2 ;;
    --wm) wm=1; shift ;;
    --) shift; break ;;
    *) break ;;
  esac
done
if ((!$#)); then
  echo "with-xvfb.sh: no command to run" >&2
  exit 2
fi
if ! command -v Xvfb >/dev/null; then
  echo "with-xvfb.sh: could not start the X server: Xvfb is not installed" >&2
  exit 125
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/jx-xvfb.XXXXXX") || exit 125
server=0 manager=0
cleanup() {
  ((manager)) && kill "$manager" 2>/dev/null
  if ((server)); then
    kill "$server" 2>/dev/null
    wait "$server" 2>/dev/null
  fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 143' TERM
trap 'exit 130' INT

mkfifo "$work/display" || exit 125
Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp -noreset 3>"$work/display" \
  >"$work/server.log" 2>&1 &
server=$!
# The server writes its display number once it listens; if it dies first, the pipe's writer
# closes and the read ends empty. The time limit covers a server that hangs.
number=""
read -r -t 30 number <"$work/display"
if [[ ! $number =~ ^[0-9]+$ ]]; then
  echo "with-xvfb.sh: could not start the X server (Xvfb):" >&2
  tail -n 12 "$work/server.log" | sed 's/^/  /' >&2
  exit 125
fi
export DISPLAY=":$number"
unset WAYLAND_DISPLAY XAUTHORITY

if ((wm)); then
  if ! command -v openbox >/dev/null; then
    echo "with-xvfb.sh: could not start the window manager: openbox is not installed" >&2
    exit 125
  fi
  openbox --sm-disable >"$work/wm.log" 2>&1 &
  manager=$!
  # The manager owns the screen's selection once it manages windows.
  for ((i = 0; i < 100; i++)); do
    if xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; then break; fi
    if ! kill -0 "$manager" 2>/dev/null; then i=100; break; fi
    sleep 0.1
  done
  if ((i >= 100)); then
    echo "with-xvfb.sh: could not start the window manager (openbox):" >&2
    sed 's/^/  /' "$work/wm.log" >&2
    exit 125
  fi
fi

# A command started in the background ignores SIGINT unless it is given back its default.
( trap - INT QUIT; exec "$@" ) &
child=$!
trap 'kill -TERM "$child" 2>/dev/null' TERM
trap 'kill -INT "$child" 2>/dev/null' INT
status=0
wait "$child" || status=$?
# A signal passed on interrupts the first wait; wait again for the command's own end.
while kill -0 "$child" 2>/dev/null; do
  wait "$child" || status=$?
done
exit "$status"

#!/usr/bin/env bash
# Starts the stand-in server with a demo account set on 127.0.0.1 (unless a
# server already answers there), then the client; stops the server it
# started when the client exits. Builds nothing: `make run` has built. Installs
# the help viewer when it is missing.
#
#   scripts/run-demo.sh [build-dir]
#
# LANLI_DEMO_PASSWORD  password of the demo staff when the demo data is
#                      created (default: a random one, printed once)
# LANLI_DEMO_PORT      port (default 8026)
# LANLI_DEMO_DATA      server data folder (default ~/.local/share/lanli-server-demo)
set -euo pipefail

BUILD_DIR="${1:-build}"
BIN="$(cd "$BUILD_DIR/bin" && pwd)"
HOST=127.0.0.1
PORT="${LANLI_DEMO_PORT:-8026}"
DATA="${LANLI_DEMO_DATA:-${XDG_DATA_HOME:-$HOME/.local/share}/lanli-server-demo}"

for exe in lanli-server lanli-client; do
  if [ ! -x "$BIN/$exe" ]; then
    echo "run-demo: $BIN/$exe is missing; run 'make run' (it builds first)." >&2
    exit 1
  fi
done

# 帮助 → 帮助文件 opens the help in kchmviewer, the packaged CHM viewer that
# shows its Chinese pages formatted (xchm on Debian 12 shows their HTML source).
# Only the demo needs it, so it is installed here and not by install-deps.sh.
if ! command -v kchmviewer >/dev/null 2>&1; then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  echo "run-demo: installing kchmviewer, the viewer of the help file 帮助.CHM"
  if ! { $SUDO env DEBIAN_FRONTEND=noninteractive apt-get update -q &&
         $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends kchmviewer; }; then
    echo "run-demo: kchmviewer could not be installed; 帮助文件 will say what to install." >&2
  fi
fi

answers() {
  # A TCP connect is enough: anything listening there is taken as the server.
  (exec 3<>"/dev/tcp/$HOST/$PORT") 2>/dev/null
}

SERVER_PID=""
SERVER_LOG=""
cleanup() {
  if [ -n "$SERVER_PID" ] && kill -0 "$SERVER_PID" 2>/dev/null; then
    kill "$SERVER_PID" 2>/dev/null || true
    wait "$SERVER_PID" 2>/dev/null || true
  fi
  if [ -n "$SERVER_LOG" ]; then rm -f "$SERVER_LOG"; fi
}
trap cleanup EXIT INT TERM

if answers; then
  echo "run-demo: a server already answers on $HOST:$PORT; using it."
else
  args=(--listen "$HOST" --port "$PORT" --data "$DATA")
  if [ ! -d "$DATA" ] || [ -z "$(ls -A "$DATA" 2>/dev/null)" ]; then
    mkdir -p "$DATA"
    chmod 700 "$DATA"
    PASSWORD="${LANLI_DEMO_PASSWORD:-}"
    if [ -z "$PASSWORD" ]; then
      PASSWORD="$(head -c 12 /dev/urandom | base64 | tr -dc 'A-Za-z0-9' | head -c 10)"
    fi
    args+=(--demo)
    export LANLI_DEMO_PASSWORD="$PASSWORD"
    echo "run-demo: creating the demo account set in $DATA"
    echo "run-demo: demo staff password: $PASSWORD   (shown only now)"
  else
    echo "run-demo: using the demo data in $DATA (its password was shown when it was created;"
    echo "          remove that folder to start over with a new one)"
  fi
  SERVER_LOG="$(mktemp)"
  "$BIN/lanli-server" "${args[@]}" >"$SERVER_LOG" 2>&1 &
  SERVER_PID=$!
  for _ in $(seq 1 100); do
    if grep -q "listening on" "$SERVER_LOG" 2>/dev/null; then break; fi
    if ! kill -0 "$SERVER_PID" 2>/dev/null; then
      echo "run-demo: lanli-server stopped at start:" >&2
      cat "$SERVER_LOG" >&2
      exit 1
    fi
    sleep 0.1
  done
  if ! grep -q "listening on" "$SERVER_LOG"; then
    echo "run-demo: lanli-server did not start listening:" >&2
    cat "$SERVER_LOG" >&2
    exit 1
  fi
  echo "run-demo: $(grep -m1 'listening on' "$SERVER_LOG")"
fi

# Headless (xvfb-run, or no display at all): nobody can click the client's
# message boxes, so they close themselves and print their text instead.
if [ -z "${LANLI_AUTOCLOSE_DIALOGS:-}" ]; then
  if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
    export LANLI_AUTOCLOSE_DIALOGS=1
  elif [[ "${XAUTHORITY:-}" == *xvfb-run* ]]; then
    export LANLI_AUTOCLOSE_DIALOGS=1
  fi
fi
if [ "${LANLI_AUTOCLOSE_DIALOGS:-}" = 1 ]; then
  echo "run-demo: no desktop to click on; the client's dialogs close themselves."
fi

status=0
"$BIN/lanli-client" || status=$?
echo "run-demo: lanli-client exited with $status"
exit "$status"

#!/usr/bin/env bash
# Runs a command inside an X server of its own (Xvfb picks a free display itself, so
# tests running in parallel never share a screen, a pointer or a keyboard focus).
set -u
if ! command -v Xvfb >/dev/null 2>&1; then
    echo "with_xvfb: Xvfb is not installed (package xvfb)" >&2
    exit 1
fi
tmp=$(mktemp -d)
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$tmp/display" 2>"$tmp/log" &
server=$!
display=""
for _ in $(seq 200); do
    if grep -q . "$tmp/display" 2>/dev/null && [[ "$(tail -c 1 "$tmp/display" | od -An -c)" == *'\n'* ]]; then
        display=$(tr -d '[:space:]' <"$tmp/display")
        break
    fi
    if ! kill -0 "$server" 2>/dev/null; then break; fi
    sleep 0.05
done
if [[ -z "$display" ]]; then
    echo "with_xvfb: Xvfb did not start:" >&2
    cat "$tmp/log" >&2
    kill "$server" 2>/dev/null
    rm -rf "$tmp"
    exit 1
fi
export DISPLAY=":$display"
"$@"
status=$?
kill "$server" 2>/dev/null
wait "$server" 2>/dev/null
rm -rf "$tmp"
exit "$status"

#!/usr/bin/env bash
# Runs a command inside an X server of its own, so tests running in parallel never share a
# screen, a pointer or a keyboard focus. Display numbers are taken at random well above :0,
# which is where JUCE looks when DISPLAY is unset: tests that run without a server must not
# find one of these there.
set -u
if ! command -v Xvfb >/dev/null 2>&1; then
    echo "with_xvfb: Xvfb is not installed (package xvfb)" >&2
    exit 1
fi
tmp=$(mktemp -d)
server=""
display=""
for _ in $(seq 40); do
    n=$(( 100 + RANDOM % 30000 ))
    [[ -e "/tmp/.X11-unix/X$n" || -e "/tmp/.X$n-lock" ]] && continue
    Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp -noreset >"$tmp/log" 2>&1 &
    server=$!
    for _ in $(seq 200); do
        if [[ -S "/tmp/.X11-unix/X$n" ]] && kill -0 "$server" 2>/dev/null; then
            display=$n
            break
        fi
        kill -0 "$server" 2>/dev/null || break
        sleep 0.02
    done
    [[ -n "$display" ]] && break
    # Another server took the number first: try another.
    kill "$server" 2>/dev/null
    wait "$server" 2>/dev/null
done
if [[ -z "$display" ]]; then
    echo "with_xvfb: Xvfb did not start:" >&2
    cat "$tmp/log" >&2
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

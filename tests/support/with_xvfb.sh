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
# The wait for the server to start is as many times longer, at most, as the machine's time
# scale says.
source "$(dirname "$0")/time_scale.sh"
scale=$(tarvo2_time_scale)

# Whether the process runs (a process that has ended but is not yet reaped counts as gone).
running() {
    local stat
    [[ -e "/proc/$1/stat" ]] || return 1
    stat=$(<"/proc/$1/stat") || return 1
    stat=${stat##*) }
    [[ ${stat%% *} != Z ]]
}

# Waits up to two seconds of wall-clock time for the server to end; true when it has (after
# SIGTERM, SIGKILL follows: a longer wait would only hold the test).
ended_soon() {
    local deadline=$(( ${EPOCHREALTIME/./} + 2000000 ))
    while running "$server"; do
        (( ${EPOCHREALTIME/./} < deadline )) || return 1
        sleep 0.05 # the step between two looks, inside the wait
    done
}

# Stops the server: SIGTERM, a short grace, then SIGKILL. Xvfb now and then misses SIGTERM
# (it sits in epoll_wait with the signal handled), so nothing here waits on it without a limit.
stop_server() {
    [[ -n "$server" ]] || return 0
    kill -TERM "$server" 2>/dev/null
    if ! ended_soon; then
        echo "with_xvfb: Xvfb ignored SIGTERM; sending SIGKILL" >&2
        kill -KILL "$server" 2>/dev/null
        ended_soon
    fi
    # Reaped only once it has ended: a server stuck even past SIGKILL is left, not waited on.
    running "$server" || wait "$server" 2>/dev/null
    server=""
}
# Processes the command left behind that still write where it wrote and use its display: a
# child it forked that never went on to exec (under qemu-user 7.2, a child forked while another
# thread held glib's allocator lock waits for that lock forever), which would keep CTest reading
# the test's output until its time-out. Stopped once the command has ended.
stop_leftovers() {
    local ours fd pid
    ours=$(readlink "/proc/$$/fd/1") || return 0
    [[ $ours =~ ^pipe:\[([0-9]+)\]$ ]] || return 0
    for fd in $(find /proc/[0-9]*/fd/1 /proc/[0-9]*/fd/2 -maxdepth 0 -lname "pipe:\[${BASH_REMATCH[1]}\]" 2>/dev/null); do
        pid=${fd#/proc/}
        pid=${pid%%/*}
        [[ $pid != "$$" ]] || continue
        if tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -qx "DISPLAY=:$display"; then
            echo "with_xvfb: stopping process $pid, left behind by the test: $(tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null)" >&2
            kill -KILL "$pid" 2>/dev/null
        fi
    done
}
# A test stopped from outside (ctest's time-out, Ctrl-C) takes its server with it.
trap 'stop_server; rm -rf "$tmp"; exit 143' TERM
trap 'stop_server; rm -rf "$tmp"; exit 130' INT
for _ in $(seq 40); do
    n=$(( 100 + RANDOM % 30000 ))
    [[ -e "/tmp/.X11-unix/X$n" || -e "/tmp/.X$n-lock" ]] && continue
    # -r: no key autorepeat. The tests press keys with xdotool; a key whose release reaches the
    # server 660 ms or more after its press (xdotool or the server put off on a busy machine)
    # would otherwise be pressed again by the server, and a second "Down" lights the next item.
    Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp -noreset -r >"$tmp/log" 2>&1 &
    server=$!
    for _ in $(seq $((200 * scale))); do
        if [[ -S "/tmp/.X11-unix/X$n" ]] && kill -0 "$server" 2>/dev/null; then
            display=$n
            break
        fi
        kill -0 "$server" 2>/dev/null || break
        sleep 0.02 # the step between two looks, inside the wait
    done
    [[ -n "$display" ]] && break
    # Another server took the number first: try another.
    stop_server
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
stop_leftovers
stop_server
rm -rf "$tmp"
exit "$status"

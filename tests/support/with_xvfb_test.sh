#!/usr/bin/env bash
# with_xvfb.sh against an X server that misses SIGTERM: the wrapper must still return soon
# after its command, with the command's status, and leave no server behind. The stand-in
# server handles SIGTERM and does nothing, as Xvfb sometimes does while it sits in epoll_wait.
set -u
here=$(cd "$(dirname "$0")" && pwd)
fake=$(mktemp -d)
record="$fake/servers"
: >"$record"
cleanup() {
    [[ -f "$fake/children" ]] && xargs -r kill -KILL <"$fake/children" 2>/dev/null
    while read -r pid path; do
        kill -KILL "$pid" 2>/dev/null
        rm -f "$path"
    done <"$record"
    rm -rf "$fake"
}
trap cleanup EXIT

# The system's interpreter where there is one: a version manager's shim takes seconds to start.
python=$(command -v /usr/bin/python3 || command -v python3)
{
echo '#!/usr/bin/env bash'
echo "exec $python - \"\$@\" <<'PY'"
cat <<'SERVER'
import os, signal, socket, sys, time
signal.signal(signal.SIGTERM, lambda *_: None)
os.makedirs("/tmp/.X11-unix", exist_ok=True)
path = "/tmp/.X11-unix/X" + sys.argv[1].lstrip(":")
server = socket.socket(socket.AF_UNIX)
server.bind(path)
server.listen(1)
with open(os.environ["FAKE_XVFB_RECORD"], "a") as f:
    f.write("%d %s\n" % (os.getpid(), path))
while True:
    time.sleep(1)
PY
SERVER
} >"$fake/Xvfb"
chmod +x "$fake/Xvfb"

# The machine's time scale, the same for the wrapper: its waits and this test's bound grow alike.
source "$here/time_scale.sh"
export TARVO2_TIME_SCALE
TARVO2_TIME_SCALE=$(tarvo2_time_scale)
# Whether a process runs (one that has ended but is not yet reaped counts as gone).
alive() {
    local stat
    stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
    stat=${stat##*) }
    [[ ${stat%% *} != Z ]]
}
failures=0
for expected in 0 3; do
    rm -f "$fake/ended"
    PATH="$fake:$PATH" FAKE_XVFB_RECORD="$record" timeout $((60 * TARVO2_TIME_SCALE)) "$here/with_xvfb.sh" \
        sh -c "date +%s%N >'$fake/ended'; exit $expected"
    status=$?
    now=$(date +%s%N)
    ended=$(cat "$fake/ended" 2>/dev/null || echo "$now")
    elapsed_ms=$(( (now - ended) / 1000000 ))
    echo "command status $expected: wrapper returned $status, $elapsed_ms ms after the command ended"
    if [[ $status -ne $expected ]]; then
        echo "FAIL: the wrapper returned $status, the command $expected"
        failures=$((failures + 1))
    fi
    if (( elapsed_ms > 10000 * TARVO2_TIME_SCALE )); then
        echo "FAIL: the wrapper took $elapsed_ms ms to return after its command"
        failures=$((failures + 1))
    fi
    while read -r pid path; do
        if kill -0 "$pid" 2>/dev/null; then
            echo "FAIL: the server $pid is still running"
            failures=$((failures + 1))
        fi
    done <"$record"
done

# A process the command leaves behind on its output and display (under the emulator, a child
# forked while another thread held an allocator lock never reaches exec and waits forever) is
# stopped once the command has ended, so the reader of the output (CTest) sees its end; one on
# the display that writes elsewhere is the command's business and is left running.
PATH="$fake:$PATH" FAKE_XVFB_RECORD="$record" timeout $((60 * TARVO2_TIME_SCALE)) "$here/with_xvfb.sh" \
    sh -c "sleep 600 & echo \$! >>'$fake/children'; echo \$! >'$fake/held'
           sleep 600 </dev/null >/dev/null 2>&1 & echo \$! >>'$fake/children'; echo \$! >'$fake/apart'
           date +%s%N >'$fake/ended'" | timeout $((60 * TARVO2_TIME_SCALE)) cat
statuses=("${PIPESTATUS[@]}")
now=$(date +%s%N)
ended=$(cat "$fake/ended" 2>/dev/null || echo "$now")
elapsed_ms=$(( (now - ended) / 1000000 ))
echo "a child left on the output: the output ended $elapsed_ms ms after the command"
if [[ ${statuses[0]} -ne 0 || ${statuses[1]} -ne 0 ]]; then
    echo "FAIL: the wrapper returned ${statuses[0]}, the output's reader ${statuses[1]} (124: the output never ended)"
    failures=$((failures + 1))
fi
if alive "$(cat "$fake/held")"; then
    echo "FAIL: the child left on the output is still running"
    failures=$((failures + 1))
fi
if ! alive "$(cat "$fake/apart")"; then
    echo "FAIL: a child that writes elsewhere was stopped"
    failures=$((failures + 1))
fi
exit $(( failures > 0 ))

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
exit $(( failures > 0 ))

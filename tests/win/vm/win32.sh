# Sourced by tests/win/run.sh where this machine's kernel cannot start 32-bit x86 programs: the
# 32-bit checks under Wine run in an emulated VM (tests/win/vm/boot.sh), in one boot, while
# run.sh goes on with the 64-bit ones. In the VM run.sh runs again with "--in-vm": the 32-bit
# plug-in in the test host, its factory programs rendered and compared with the Linux build's,
# its editor against the reference picture, its preferences and user library, and the 32-bit
# standalone program. Its "ok" and "FAILED" lines come back through the exchange folder and
# are counted here as run.sh's own; a VM that does not boot or does not finish is a failure,
# shown with its console output.
#
# Uses run.sh's src, build, linux_build, scale, ok, fail and vm_work.

win32_vm_pid=""
win32_vm_prepared=""

# win32_vm_unseen_folders <folder...>: prints those of the folders the VM cannot see. It sees
# this machine's root through 9p, with its own /tmp, /run, /dev, /proc and /sys over it
# (tests/win/vm/init); its exchange folder and kernel folder need no such look: the first is
# shared on its own, the second read by QEMU here.
win32_vm_unseen_folders() {
    local folder real
    for folder in "$@"; do
        real=$(realpath -m "$folder")
        case "$real/" in
            /tmp/* | /run/* | /dev/* | /proc/* | /sys/*) echo "$folder" ;;
        esac
    done
}

# win32_vm_start <exchange folder>: the kernel made or found, the VM started in the background.
win32_vm_start() {
    win32_vm_exchange=$1
    win32_vm_started=$SECONDS
    rm -rf "$win32_vm_exchange"
    mkdir -p "$win32_vm_exchange"
    local kernel=${TARVO2_VM_DIR:-${build[win32]}/vm-kernel}
    if ! "$src/tests/win/vm/prepare.sh" "$kernel" >"$win32_vm_exchange/prepare.log" 2>&1; then
        return
    fi
    win32_vm_prepared=yes
    # The job, run as root in the VM from /exchange: this script's 32-bit part, its output kept,
    # with this machine's time scale (the VM's own load says nothing of this machine's).
    {
        echo 'set -o pipefail'
        echo "export TARVO2_TIME_SCALE=$scale"
        printf '%q ' "$src/tests/win/run.sh" --in-vm /exchange "$linux_build" "${build[win64]}" "${build[win32]}"
        echo '2>&1 | tee /exchange/output.txt'
    } >"$win32_vm_exchange/job.sh"
    # Its own process group, so that stopping it stops QEMU too. 40 minutes at most on a quiet
    # machine, where it takes about 6 (see README), and the time scale's times that on this one.
    setsid "$src/tests/win/vm/boot.sh" "$kernel" "$win32_vm_exchange" $((2400 * scale)) >"$win32_vm_exchange/console.log" 2>&1 &
    win32_vm_pid=$!
}

win32_vm_stop() {
    if [[ -n $win32_vm_pid ]]; then
        kill -TERM -- "-$win32_vm_pid" 2>/dev/null
        wait "$win32_vm_pid" 2>/dev/null
        win32_vm_pid=""
    fi
}

# Waits for the VM and counts the checks it ran.
win32_vm_collect() {
    local exchange=$win32_vm_exchange
    echo "== win32 under Wine in the VM"
    if [[ -z $win32_vm_prepared ]]; then
        cat "$exchange/prepare.log"
        fail "win32: the VM's kernel and initramfs could not be made (tests/win/vm/prepare.sh)"
        return
    fi
    local status
    wait "$win32_vm_pid"
    status=$?
    win32_vm_pid=""
    # The run in the VM names its files in its own memory; they are copied to files/ here.
    local line summary=""
    if [[ -f "$exchange/output.txt" ]]; then
        while IFS= read -r line; do
            line=${line//$vm_work/$exchange/files}
            case "$line" in
                "ok "*) ok "${line#ok }" ;;
                "FAILED "*) fail "${line#FAILED }" ;;
                "== win32 in the VM: "*)
                    summary=$line
                    echo "   $line"
                    ;;
                "") echo ;;
                *) echo "   $line" ;;
            esac
        done <"$exchange/output.txt"
    fi
    echo "   the VM ran for $((SECONDS - win32_vm_started)) s (console: $exchange/console.log)"
    if [[ -z $summary ]] || ((status != 0 && status != 1)); then
        echo "   the VM's console, last lines:"
        tail -n 60 "$exchange/console.log" | sed 's/^/   | /'
        # The console carries the same lines as output.txt: a summary there and not in the
        # file means the file was cut short on its way out.
        if [[ -z $summary ]] && grep -q '\] == win32 in the VM: ' "$exchange/console.log"; then
            fail "win32: the VM's output file $exchange/output.txt was cut short (a write error or a full disk; df -h $exchange), its console above ran to the end"
        elif ((status == 125)); then
            fail "win32: the VM did not boot or did not finish its run (console above)"
        else
            fail "win32: the run in the VM ended with status $status before its summary (console above)"
        fi
    fi
}

#!/usr/bin/env bash
# Runs <exchange>/job.sh as root in an emulated x86-64 VM (QEMU's TCG: no KVM needed) booting
# Debian 12's kernel, whose IA32 emulation starts 32-bit x86 programs where this machine's
# kernel cannot:
#   tests/win/vm/boot.sh <kernel folder> <exchange folder> <seconds>
#
# The kernel folder is tests/win/vm/prepare.sh's. In the VM this machine's root is the root,
# read-only under a tmpfs overlay (see tests/win/vm/init), and the exchange folder is at
# /exchange, writable, the job's working folder. /tmp there is an empty tmpfs. The console
# (the kernel's and init's messages, the job's output) goes to standard output, each line after
# the seconds since the start. Exits with the job's status; 125 when the job gave none (the VM
# did not boot, crashed or ran out of time).
set -uo pipefail
kernel=$(cd "${1:?usage: boot.sh <kernel folder> <exchange folder> <seconds>}" && pwd) || exit 125
exchange=$(cd "${2:?}" && pwd) || exit 125
seconds=${3:?}
rm -f "$exchange/status"
# -cpu max without SMAP: with SMAP, QEMU's TCG does the stack reads of a 32-bit iret as the
# kernel's own accesses, and every 32-bit process brings the guest kernel down. Two virtual
# CPUs, each a host thread (thread=multi); 4 GB, of which the overlay's tmpfs may use 3.
timeout -k 10 "$seconds" qemu-system-x86_64 \
    -machine q35 -accel tcg,thread=multi,tb-size=512 -cpu max,-smap -smp 2 -m 4096 \
    -kernel "$kernel/vmlinuz" -initrd "$kernel/initrd.gz" \
    -append "console=ttyS0 quiet loglevel=3 panic=-1" \
    -nodefaults -display none -serial stdio -monitor none -no-reboot -nic none \
    -virtfs local,path=/,mount_tag=hostroot,security_model=none,readonly=on,multidevs=remap \
    -virtfs "local,path=$exchange,mount_tag=exchange,security_model=none,multidevs=remap" \
    </dev/null 2>&1 | while IFS= read -r line; do
        printf '[%4d] %s\n' "$SECONDS" "${line%$'\r'}"
    done
qemu_status=${PIPESTATUS[0]}
if [[ ! -f "$exchange/status" ]]; then
    if ((qemu_status == 124 || qemu_status == 137)); then
        echo "boot.sh: the VM was stopped after $seconds s"
    else
        echo "boot.sh: the VM ended (QEMU's status $qemu_status) without the job's status"
    fi
    exit 125
fi
exit "$(cat "$exchange/status")"

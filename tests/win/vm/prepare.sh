#!/usr/bin/env bash
# Makes what tests/win/vm/boot.sh boots, in a cache folder of its own:
#   tests/win/vm/prepare.sh <folder>    ->  <folder>/vmlinuz, <folder>/initrd.gz
#
# The kernel is Debian 12's own (linux-image-amd64's versioned package, whose kernel has IA32
# emulation), fetched with apt-get download and unpacked with dpkg-deb: nothing is installed on
# this machine and /boot is not touched. Of the package, the folder keeps the kernel and the
# few modules the VM needs (kernel/). The initramfs holds busybox-static, those modules and
# tests/win/vm/init. Needs the packages qemu-system-x86, busybox-static and cpio
# (.ci/packages.txt). Once the folder holds a kernel, a call only remakes the initramfs when
# init, this script or busybox changed.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
out=${1:?usage: prepare.sh <folder>}
mkdir -p "$out"
out=$(cd "$out" && pwd)
# The virtio, 9p and overlay modules, in the order they depend on each other (the package's
# modules.dep is not read).
modules="virtio_ring virtio virtio_pci_modern_dev virtio_pci_legacy_dev virtio_pci 9pnet 9pnet_virtio netfs fscache 9p overlay"

kernel="$out/kernel"
if [[ ! -f "$kernel/vmlinuz" ]]; then
    package=$(apt-cache depends linux-image-amd64 2>/dev/null | sed -n 's/^ *Depends: \(linux-image-[0-9][^ ]*\)$/\1/p' | head -n 1)
    if [[ -z "$package" ]]; then
        echo "prepare.sh: apt knows no linux-image-amd64 package (run apt-get update)" >&2
        exit 1
    fi
    version=${package#linux-image-}
    echo "prepare.sh: fetching $package"
    rm -rf "$out/download" "$kernel"
    mkdir -p "$out/download"
    # As root apt hands downloads to its own user, who may not write here.
    sandbox=()
    [[ $(id -u) -eq 0 ]] && sandbox=(-o APT::Sandbox::User=root)
    (cd "$out/download" && apt-get download "${sandbox[@]}" "$package" >/dev/null)
    dpkg-deb -x "$out/download/${package}"_*.deb "$out/download/tree"
    mkdir -p "$out/kernel.part/modules"
    for module in $modules; do
        file=$(find "$out/download/tree/lib/modules/$version" -name "$module.ko" -print -quit)
        if [[ -z "$file" ]]; then
            echo "prepare.sh: the module $module is not in $package" >&2
            exit 1
        fi
        cp "$file" "$out/kernel.part/modules/"
    done
    cp "$out/download/tree/boot/vmlinuz-$version" "$out/kernel.part/vmlinuz"
    echo "$package" >"$out/kernel.part/package"
    mv "$out/kernel.part" "$kernel"
    rm -rf "$out/download"
fi

stamp="$(cat "$kernel/package") $(cat "$here/init" "$0" /bin/busybox | sha256sum | cut -c1-16)"
if [[ -f "$out/vmlinuz" && -f "$out/initrd.gz" && "$(cat "$out/initrd.stamp" 2>/dev/null)" == "$stamp" ]]; then
    exit 0
fi
tree="$out/initramfs"
rm -rf "$tree"
mkdir -p "$tree/bin" "$tree/lib/modules" "$tree/proc" "$tree/sys" "$tree/dev"
cp /bin/busybox "$tree/bin/busybox"
cp "$kernel"/modules/*.ko "$tree/lib/modules/"
echo "$modules" >"$tree/lib/modules/order"
install -m 755 "$here/init" "$tree/init"
(cd "$tree" && find . | cpio -o -H newc --quiet) | gzip -1 >"$out/initrd.gz.part"
mv "$out/initrd.gz.part" "$out/initrd.gz"
cp "$kernel/vmlinuz" "$out/vmlinuz"
rm -rf "$tree"
echo "$stamp" >"$out/initrd.stamp"
echo "prepare.sh: $(cat "$kernel/package") and an initramfs of $(du -k "$out/initrd.gz" | cut -f1) KB in $out"

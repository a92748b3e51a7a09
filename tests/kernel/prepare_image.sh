#!/usr/bin/env bash
# Makes, once per kernel package, what every VM boots: the kernel's
# uncompressed ELF (it boots directly, sparing the decompression under TCG)
# and the base initramfs of busybox, the USB, HID, usbmon and 9p modules,
# and Debian's udevd. Both stay in the package folder, next to a stamp
# naming the packages they came from, and are made again only when the
# packages change.
# Usage: prepare_image.sh <package folder>
set -euo pipefail
packages=$(cd "${1:?usage: prepare_image.sh <package folder>}" && pwd)
fail() { echo "prepare_image: $*" >&2; exit 1; }

shopt -s nullglob
kernel_debs=("$packages"/linux-image-*-amd64_*.deb)
udev_debs=("$packages"/udev_*.deb)
((${#kernel_debs[@]} == 1)) || fail "want one kernel package in $packages (scripts/install-deps fetches it)"
((${#udev_debs[@]} == 1)) || fail "want one udev package in $packages (scripts/install-deps fetches it)"
stamp="$(basename "${kernel_debs[0]}") $(basename "${udev_debs[0]}") $(sha256sum "$0" | cut -c1-16)"
if [[ -f $packages/image.stamp && $(cat "$packages/image.stamp") == "$stamp" &&
      -f $packages/vmlinux && -f $packages/base.cpio ]]; then
  exit 0
fi
rm -f "$packages/image.stamp"

work=$(mktemp -d "$packages/prepare.XXXXXX")
trap 'rm -rf "$work"' EXIT
dpkg-deb -x "${kernel_debs[0]}" "$work/kernel"
dpkg-deb -x "${udev_debs[0]}" "$work/udev"

# The ELF behind the xz stream in vmlinuz.
vmlinuz=("$work"/kernel/boot/vmlinuz-*)
offset=$(grep -abo $'\xfd7zXZ\x00' "${vmlinuz[0]}" | head -1 | cut -d: -f1)
[[ -n $offset ]] || fail "no xz stream in ${vmlinuz[0]}"
tail -c +$((offset + 1)) "${vmlinuz[0]}" | xz -dc >"$work/vmlinux" 2>/dev/null || true
[[ $(head -c 4 "$work/vmlinux" | od -An -tx1 | tr -d ' ') == 7f454c46 ]] || fail "vmlinuz held no ELF"

root=$work/root
mkdir -p "$root"/{bin,sbin,dev,proc,sys,tmp,run,out,etc/udev/rules.d,lib/systemd}
cp /bin/busybox "$root/bin/busybox"
for tool in sh mount umount mkdir modprobe depmod poweroff cat sleep ls ln cp rm grep sed \
            timeout kill mknod date head tail wc echo test printf stat readlink find sort \
            dmesg chmod od dd seq tr cut basename dirname env sync true false usleep; do
  ln -sf busybox "$root/bin/$tool"
done

release=$(basename "$work"/kernel/lib/modules/*)
modules=(usb-common usbcore udc-core dummy_hcd configfs libcomposite usb_f_hid gadgetfs hid usbhid
         hid-generic usbmon virtio_ring virtio virtio_pci_modern_dev virtio_pci_legacy_dev
         virtio_pci 9pnet 9pnet_virtio netfs fscache 9p)
for module in "${modules[@]}"; do
  found=$(find "$work/kernel/lib/modules/$release" -name "$module.ko" | head -1)
  [[ -n $found ]] || fail "no module $module in the kernel package"
  relative=${found#"$work/kernel/"}
  mkdir -p "$root/$(dirname "$relative")"
  cp "$found" "$root/$relative"
done
"$root/bin/busybox" depmod -b "$root" "$release"

# Debian's udevd, its rules and helpers, and the libraries they load.
cp -a "$work/udev/bin/udevadm" "$root/bin/udevadm"
ln -sf ../../bin/udevadm "$root/lib/systemd/systemd-udevd"
cp -a "$work/udev/lib/udev" "$root/lib/udev"
rm -rf "$root/lib/udev/hwdb.d"  # the hardware database: not needed for rules
cp -a "$work/udev/etc/udev/udev.conf" "$root/etc/udev/udev.conf"
copy_libraries() {
  local library
  for library in $(ldd "$@" 2>/dev/null | grep -o '/[^ ]*\.so[^ ]*' | sort -u); do
    mkdir -p "$root/$(dirname "$library")"
    cp -L "$library" "$root/$library"
  done
}
copy_libraries "$root/bin/udevadm"
echo "root:x:0:0::/:/bin/sh" >"$root/etc/passwd"
printf 'root:x:0:\ninput:x:101:\nplugdev:x:46:\n' >"$root/etc/group"

(cd "$root" && find . | cpio -o -H newc --quiet) >"$work/base.cpio"
mv "$work/vmlinux" "$packages/vmlinux"
mv "$work/base.cpio" "$packages/base.cpio"
echo "$stamp" >"$packages/image.stamp"

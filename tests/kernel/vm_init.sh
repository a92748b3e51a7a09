#!/bin/sh
# The VM's first process: the kernel's USB gadget and HID stack, the share
# the results leave through, the group's scenarios, then power off. The
# VM powers off whatever happens here: a failing init panics the kernel,
# and qemu, started with -no-reboot, ends.
export PATH=/bin:/sbin:/quillon/bin
mount -t proc proc /proc
mount -t sysfs sysfs /sys
mount -t devtmpfs devtmpfs /dev
mount -t tmpfs tmpfs /tmp
mount -t tmpfs tmpfs /run
mount -t debugfs debugfs /sys/kernel/debug
for module in dummy_hcd gadgetfs usbhid hid-generic usbmon virtio_pci 9pnet_virtio 9p; do
  modprobe "$module" || echo "vm: cannot load $module"
done
mount -t 9p -o trans=virtio,version=9p2000.L,msize=262144 out /out || echo "vm: no results share"
mkdir -p /dev/gadget
mount -t gadgetfs gadgetfs /dev/gadget || echo "vm: no gadgetfs"
# shellcheck source=scenario_lib.sh
. /quillon/scenario_lib.sh
# shellcheck source=/dev/null # one of groups/, each checked on its own
. /quillon/group.sh
echo "all scenarios ran" >/out/done
sync
umount /out
poweroff -f

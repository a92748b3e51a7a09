#!/usr/bin/env bash
# Boots Debian's kernel under qemu with the base initramfs and, on top, the
# programs given, the udev rule, the scenario helpers and one group of
# scenarios; the results come back in the out folder through a 9p share.
# qemu is killed when the time limit runs out; the run fails then, and when
# the group did not reach its end.
# Usage: run_vm.sh <package folder> <group script> <out folder> <limit s> <program>...
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source_root=$(cd "$here/../.." && pwd)
packages=${1:?usage: run_vm.sh <package folder> <group script> <out folder> <limit s> <program>...}
group=$2 out=$3 limit=$4
shift 4

"$here/prepare_image.sh" "$packages"
rm -rf "$out"
mkdir -p "$out/results"
root=$out/root
mkdir -p "$root/quillon/bin" "$root/etc/udev/rules.d"
install -m 755 "$here/vm_init.sh" "$root/init"
cp "$here/scenario_lib.sh" "$root/quillon/scenario_lib.sh"
cp "$group" "$root/quillon/group.sh"
cp "$source_root/cli/70-quillon.rules" "$root/etc/udev/rules.d/"
for program in "$@"; do
  cp "$program" "$root/quillon/bin/"
  for library in $(ldd "$program" | grep -o '/[^ ]*\.so[^ ]*' | sort -u); do
    mkdir -p "$root/$(dirname "$library")"
    cp -L "$library" "$root/$library"
  done
done
(cd "$root" && find . | cpio -o -H newc --quiet) >"$out/programs.cpio"
cat "$packages/base.cpio" "$out/programs.cpio" >"$out/initrd"
rm -rf "$root" "$out/programs.cpio"

started=$(date +%s)
status=0
# TCG: no /dev/kvm on these machines.
timeout -s KILL "$limit" qemu-system-x86_64 -nographic -no-reboot -m 1024 -smp 2 \
  -accel tcg,thread=multi -cpu max -bios /usr/share/qemu/qboot.rom -nic none \
  -kernel "$packages/vmlinux" -initrd "$out/initrd" \
  -virtfs "local,path=$out/results,mount_tag=out,security_model=none" \
  -append "console=ttyS0 panic=-1 oops=panic quiet loglevel=3 rdinit=/init" \
  </dev/null >"$out/console.log" 2>&1 || status=$?
rm -f "$out/initrd"
echo "vm: $(($(date +%s) - started)) s, qemu status $status" >>"$out/console.log"
if ((status == 137)); then
  echo "run_vm: the VM did not power off within $limit s" >&2
  tail -n 30 "$out/console.log" >&2
  exit 1
fi
if grep -q "Kernel panic\|BUG:" "$out/console.log"; then
  echo "run_vm: the VM's kernel failed" >&2
  grep -A 30 "BUG:\|Kernel panic" "$out/console.log" | head -n 40 >&2
  exit 1
fi
if [[ ! -f $out/results/done ]]; then
  echo "run_vm: the group did not reach its end" >&2
  tail -n 30 "$out/console.log" >&2
  exit 1
fi

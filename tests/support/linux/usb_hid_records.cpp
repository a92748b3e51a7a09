/*
 * Builds the umockdev record text for one USB HID device as four records, from the USB device down
 * to its hidraw node, together with the node paths and the sysfs paths a later Remove needs.
 * RecordsOf derives every path from the port, devnum, ids, hidSequence and hidraw number, so two
 * devices that differ in these get separate entries. The usbfs node's content is the descriptor
 * bytes from Descriptors, while the hidraw node has no content and therefore gets a pty behind it.
 */
#include "tests/support/linux/usb_hid_records.h"

#include <cstdio>

namespace quillon::test {
namespace {

// Zero-padded to `digits`: Hex(0x1A34, 4, true) gives "1A34", and Hex(0x1A34, 4) gives "1a34", the
// form used by idVendor and idProduct.
std::string Hex(unsigned value, int digits, bool upper = false) {
  char text[16];
  std::snprintf(text, sizeof text, upper ? "%0*X" : "%0*x", digits, value);
  return text;
}

// Little-endian 16-bit field of a descriptor.
std::string Le16(unsigned value) { return Hex(value & 0xFF, 2, true) + Hex(value >> 8, 2, true); }

// Device descriptor, one configuration with one HID interface, its HID
// descriptor and an interrupt IN and OUT endpoint of 64 bytes.
std::string Descriptors(const HidAttributes& ids) {
  // Only the vendor and product ids vary from device to device; they are spliced in little-endian
  // through Le16.
  return "12010002000000"
         "40" +
         Le16(ids.vendorId) + Le16(ids.productId) +
         "0001"
         "010203"
         "01" +
         "0902"
         "2900"
         "0101"
         "00"
         "A0"
         "32" +
         "0904"
         "0000"
         "02"
         "030000"
         "00" +
         "0921"
         "1101"
         "00"
         "01"
         "22"
         "2100" +
         "0705"
         "81"
         "03"
         "4000"
         "01" +
         "0705"
         "01"
         "03"
         "4000"
         "01";
}

// The interface's endpoint entries, as the kernel lists them beside its
// attributes: the OUT endpoint first, as sysfs sorts them.
std::string EndpointEntries(const UsbHidDevice& device) {
  // With no interval, the interface record carries only its class and number.
  if (device.inputPollInterval.empty()) return {};
  return "A: ep_01/type=Interrupt\nA: ep_01/direction=out\nA: ep_01/interval=1ms\n"
         "A: ep_81/type=Interrupt\nA: ep_81/direction=in\nA: ep_81/interval=" +
         device.inputPollInterval + "\n";
}

}  // namespace

DeviceRecords RecordsOf(const UsbHidDevice& device) {
  const std::string bus = "001";
  // The usbfs node's numbers are decimal.
  char number[8];
  // For example, devnum 2 gives "002" and the node bus/usb/001/002.
  std::snprintf(number, sizeof number, "%03d", device.devnum);
  const std::string usbNodeName = "bus/usb/" + bus + "/" + number;

  const std::string usb = "/devices/pci0000:00/0000:00:14.0/usb1/" + device.port;
  const std::string interface = usb + "/" + device.port + ":1.0";
  // Each part has 4 uppercase hex digits, so vendor 0x1A34, product 0xF516 and sequence 1 give
  // 0003:1A34:F516.0001.
  const std::string hid = interface + "/0003:" + Hex(device.ids.vendorId, 4, true) + ":" +
                          Hex(device.ids.productId, 4, true) + "." +
                          Hex(device.hidSequence, 4, true);
  const std::string hidrawName = "hidraw" + std::to_string(device.hidraw);
  const std::string hidraw = hid + "/hidraw/" + hidrawName;
  const std::string descriptors = Descriptors(device.ids);

  DeviceRecords records;
  records.hidrawNode = "/dev/" + hidrawName;
  records.usbNode = "/dev/" + usbNodeName;
  // This order is what Testbed::Remove expects: hidraw, then HID, then interface, then USB device.
  records.syspathsChildrenFirst = {"/sys" + hidraw, "/sys" + hid, "/sys" + interface, "/sys" + usb};
  // Records are separated by blank lines, each parent before its children. HID_ID widens vendor
  // and product to 8 digits, and the hidraw "N:" line has no "=" content, unlike the usbfs node.
  records.text = "P: " + usb + "\n" + "N: " + usbNodeName + "=" + descriptors + "\n" +
                 "E: SUBSYSTEM=usb\nE: DEVTYPE=usb_device\nE: DRIVER=usb\n" + "E: BUSNUM=" + bus +
                 "\nE: DEVNUM=" + number + "\n" + "E: DEVNAME=" + records.usbNode + "\n" +
                 "A: idVendor=" + Hex(device.ids.vendorId, 4) + "\n" +
                 "A: idProduct=" + Hex(device.ids.productId, 4) + "\n" +
                 "A: busnum=1\nA: devnum=" + std::to_string(device.devnum) + "\nA: speed=12\n" +
                 "A: bConfigurationValue=1\nA: bNumConfigurations=1\n" +
                 "H: descriptors=" + descriptors + "\n\n" + "P: " + interface + "\n" +
                 "E: SUBSYSTEM=usb\nE: DEVTYPE=usb_interface\nE: DRIVER=usbhid\n" +
                 "A: bInterfaceClass=03\nA: bInterfaceNumber=00\n" + EndpointEntries(device) +
                 "\n" + "P: " + hid + "\n" + "E: SUBSYSTEM=hid\nE: DRIVER=hid-generic\n" +
                 "E: HID_ID=0003:0000" + Hex(device.ids.vendorId, 4, true) + ":0000" +
                 Hex(device.ids.productId, 4, true) + "\n" +
                 "E: HID_NAME=Quillon test device\nE: HID_PHYS=usb-0000:00:14.0-" + device.port +
                 "/input0\nE: HID_UNIQ=\n\n" + "P: " + hidraw + "\n" + "N: " + hidrawName + "\n" +
                 "E: SUBSYSTEM=hidraw\nE: DEVNAME=" + records.hidrawNode + "\n" +
                 "E: MAJOR=241\nE: MINOR=" + std::to_string(device.hidraw) + "\n";
  return records;
}

}  // namespace quillon::test

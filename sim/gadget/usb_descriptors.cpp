#include "sim/gadget/usb_descriptors.h"

#include <initializer_list>

namespace quillon::sim {
namespace {

constexpr std::uint8_t kDeviceType = 0x01;
constexpr std::uint8_t kConfigurationType = 0x02;
constexpr std::uint8_t kInterfaceType = 0x04;
constexpr std::uint8_t kEndpointType = 0x05;
constexpr std::uint8_t kHidType = 0x21;
constexpr std::uint8_t kReportType = 0x22;
constexpr std::uint8_t kHidClass = 0x03;
constexpr std::uint8_t kInterruptTransfer = 0x03;

std::uint8_t Low(std::size_t value) { return static_cast<std::uint8_t>(value & 0xFF); }
std::uint8_t High(std::size_t value) { return static_cast<std::uint8_t>(value >> 8 & 0xFF); }

void Append(std::vector<std::uint8_t>& descriptor, std::initializer_list<std::uint8_t> bytes) {
  for (const std::uint8_t byte : bytes) descriptor.push_back(byte);
}

// A main item's count of 8-bit fields, in the shortest form that holds it.
void AppendReportCount(std::vector<std::uint8_t>& descriptor, std::size_t count) {
  if (count <= 0xFF) {
    Append(descriptor, {0x95, Low(count)});
  } else {
    Append(descriptor, {0x96, Low(count), High(count)});
  }
}

}  // namespace

std::vector<std::uint8_t> DeviceDescriptor(const HidAttributes& ids) {
  // No string indexes: the host asks for no string by itself, so every
  // string request the adapter sees comes from a program.
  return {18,
          kDeviceType,
          0x00,
          0x02,  // USB 2.0
          0x00,
          0x00,
          0x00,  // class per interface
          64,    // endpoint 0's packets
          Low(ids.vendorId),
          High(ids.vendorId),
          Low(ids.productId),
          High(ids.productId),
          0x00,
          0x01,  // release 1.00
          0,
          0,
          0,
          1};
}

std::vector<std::uint8_t> ReportDescriptor(const ReportLengths& lengths) {
  std::vector<std::uint8_t> descriptor{
      0x06, 0x00, 0xFF,  // usage page: vendor defined
      0x09, 0x01,        // usage
      0xA1, 0x01,        // collection: application
      0x09, 0x02,        // usage
      0x15, 0x00,        // logical minimum 0
      0x26, 0xFF, 0x00,  // logical maximum 255
      0x75, 0x08,        // 8-bit fields
  };
  AppendReportCount(descriptor, lengths.input);
  Append(descriptor, {0x81, 0x02,  // input: data, variable
                      0x09, 0x03,  // usage
                      0x15, 0x00, 0x26, 0xFF, 0x00, 0x75, 0x08});
  AppendReportCount(descriptor, lengths.output);
  Append(descriptor, {0x91, 0x02,  // output: data, variable
                      0xC0});      // end collection
  return descriptor;
}

std::vector<std::uint8_t> HidDescriptor(const ReportLengths& lengths) {
  const std::size_t reportLength = ReportDescriptor(lengths).size();
  return {9,
          kHidType,
          0x11,
          0x01,  // HID 1.11
          0x00,  // no country
          1,
          kReportType,
          Low(reportLength),
          High(reportLength)};
}

std::vector<std::uint8_t> EndpointDescriptor(std::uint8_t address, std::uint8_t pollInterval) {
  return {
      7,           kEndpointType, address, kInterruptTransfer, Low(kMaxPacket), High(kMaxPacket),
      pollInterval};
}

std::vector<std::uint8_t> ConfigurationDescriptor(const ReportLengths& lengths,
                                                  std::uint8_t pollInterval) {
  const std::vector<std::uint8_t> interface { 9, kInterfaceType, 0, 0, 2, kHidClass, 0, 0, 0 };
  const auto hid = HidDescriptor(lengths);
  const auto in = EndpointDescriptor(kInEndpoint, pollInterval);
  const auto out = EndpointDescriptor(kOutEndpoint, pollInterval);
  const std::size_t total = 9 + interface.size() + hid.size() + in.size() + out.size();
  std::vector<std::uint8_t> configuration{9,    kConfigurationType, Low(total), High(total), 1, 1,
                                          0,     // no string
                                          0x80,  // bus-powered
                                          50};   // 100 mA
  for (const auto* part : {&interface, &hid, &in, &out})
    configuration.insert(configuration.end(), part->begin(), part->end());
  return configuration;
}

}  // namespace quillon::sim

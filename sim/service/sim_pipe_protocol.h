#pragma once
// How the simulated-adapter program talks with the test rig's own hid.dll and
// setupapi.dll and with the tests. Every pipe is a message-mode named pipe;
// a request is one message and its answer one message.
//
// The control pipe:
//   "list"  -> the present interfaces, one line each: "VVVV PPPP <device path>\n"
//              (vendor and product id in hex)
//   "save"  -> the record and the flash are written to their files; "ok"
//   "quit"  -> as "save", then the program ends
//   "unplug"  -> the adapter leaves the bus, whatever it is doing; "ok"
//   "plug-in" -> it is back in update mode, flash and identity kept; "ok"
//   "connections" -> how many device-pipe connections are being served, in
//              decimal (a connection the adapter refused a report on ends)
//   "holding" -> "yes" while the report of --pause-at is held, else "no"
//   "resume"  -> the held report goes on to the adapter; "ok"
//
// A device pipe (the device path of one interface):
//   - a message of exactly one report (65 bytes) is an output report. The
//     writer's write completes only once the adapter has taken the report,
//     and fails when the adapter refuses it. An answered command's input
//     report comes back as one 65-byte message.
//   - any shorter message is a request of the HID library, answered at once
//     and never counted as a report:
//       {kAttributesRequest} -> {kAttributesRequest, vendor id, product id,
//                                version number} (each 16 bits, low byte first)
//       {kIndexedStringRequest, string index, buffer length (each 32 bits,
//        low byte first)} -> {kIndexedStringRequest, the string's bytes, at
//        most the buffer length}
//     or {kRequestFailed} when the interface cannot answer it.

#include <cstddef>
#include <cstdint>
#include <string>

namespace quillon::sim::pipe {

inline constexpr char kControlPipe[] = R"(\\.\pipe\quillon-sim-control)";
// The control pipe of the adapter on a port of the virtual HID bus (1 to
// 9): that of port 1 is the one every simulated adapter serves alone.
inline std::string ControlPipeOf(int port) {
  return port == 1 ? std::string(kControlPipe)
                   : std::string(kControlPipe) + '-' + static_cast<char>('0' + port);
}
inline constexpr char kUpdateModePath[] = R"(\\.\pipe\quillon-sim-update-mode)";
inline constexpr char kNormalModePath[] = R"(\\.\pipe\quillon-sim-normal-mode)";

inline constexpr std::uint8_t kAttributesRequest = 'A';
inline constexpr std::uint8_t kIndexedStringRequest = 'S';
inline constexpr std::uint8_t kRequestFailed = '-';

inline constexpr std::size_t kAttributesAnswerSize = 7;
inline constexpr std::size_t kIndexedStringRequestSize = 9;
// Longer than any request of the HID library, shorter than a report.
inline constexpr std::size_t kLargestRequest = 64;

}  // namespace quillon::sim::pipe

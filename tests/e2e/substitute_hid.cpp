// The test rig's hid.dll: a device handle is a handle to one of the
// simulated-adapter program's device pipes, and the HID library's requests
// travel on it as short messages that the simulator does not count as
// reports. Only what the program calls is here.

#include <windows.h>
extern "C" {
#include <hidsdi.h>
}

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "hid_interface_class.h"
#include "pipe_messages.h"
#include "sim_pipe_protocol.h"

namespace {

namespace pipe = quillon::sim::pipe;

void PutLittleEndian32(std::uint8_t* at, ULONG value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

USHORT LittleEndian16(const std::uint8_t* at) { return static_cast<USHORT>(at[0] | at[1] << 8); }

BOOLEAN Fail() {
  SetLastError(ERROR_GEN_FAILURE);
  return FALSE;
}

}  // namespace

void NTAPI HidD_GetHidGuid(LPGUID guid) { *guid = quillon::rig::kHidInterfaceClass; }

BOOLEAN NTAPI HidD_GetAttributes(HANDLE device, PHIDD_ATTRIBUTES attributes) {
  if (!attributes) return Fail();
  // Every handle the program opens has its attributes read first: from here
  // on its reads take whole messages, one report each.
  if (!quillon::rig::UseMessageReads(device)) return Fail();
  const std::array<std::uint8_t, 1> request{pipe::kAttributesRequest};
  std::array<std::uint8_t, pipe::kAttributesAnswerSize> answer{};
  const auto size = quillon::rig::Transact(device, request, answer);
  if (size != answer.size() || answer[0] != pipe::kAttributesRequest) return Fail();
  attributes->Size = sizeof(HIDD_ATTRIBUTES);
  attributes->VendorID = LittleEndian16(&answer[1]);
  attributes->ProductID = LittleEndian16(&answer[3]);
  attributes->VersionNumber = LittleEndian16(&answer[5]);
  return TRUE;
}

BOOLEAN NTAPI HidD_GetIndexedString(HANDLE device, ULONG index, PVOID buffer, ULONG length) {
  if (!buffer) return Fail();
  std::array<std::uint8_t, pipe::kIndexedStringRequestSize> request{pipe::kIndexedStringRequest};
  PutLittleEndian32(&request[1], index);
  PutLittleEndian32(&request[5], length);
  std::vector<std::uint8_t> answer(std::size_t{length} + 1);
  const auto size = quillon::rig::Transact(device, request, answer);
  if (!size || *size == 0 || answer[0] != pipe::kIndexedStringRequest) return Fail();
  std::memcpy(buffer, answer.data() + 1, *size - 1);
  return TRUE;
}

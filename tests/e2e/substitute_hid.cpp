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

#include "engine/adapter_protocol.h"
#include "engine/byte_order.h"
#include "sim/service/sim_pipe_protocol.h"
#include "tests/e2e/hid_interface_class.h"
#include "tests/e2e/pipe_messages.h"

namespace {

namespace pipe = quillon::sim::pipe;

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
  attributes->VendorID = quillon::LoadLittleEndian16(std::span(answer).subspan<1, 2>());
  attributes->ProductID = quillon::LoadLittleEndian16(std::span(answer).subspan<3, 2>());
  attributes->VersionNumber = quillon::LoadLittleEndian16(std::span(answer).subspan<5, 2>());
  return TRUE;
}

BOOLEAN NTAPI HidD_GetIndexedString(HANDLE device, ULONG index, PVOID buffer, ULONG length) {
  if (!buffer) return Fail();
  std::array<std::uint8_t, pipe::kIndexedStringRequestSize> request{pipe::kIndexedStringRequest};
  quillon::StoreLittleEndian32(std::span(request).subspan<1, 4>(), index);
  quillon::StoreLittleEndian32(std::span(request).subspan<5, 4>(), length);
  std::vector<std::uint8_t> answer(std::size_t{length} + 1);
  const auto size = quillon::rig::Transact(device, request, answer);
  if (!size || *size == 0 || answer[0] != pipe::kIndexedStringRequest) return Fail();
  std::memcpy(buffer, answer.data() + 1, *size - 1);
  return TRUE;
}

// Drops the messages already waiting on the device's pipe, as the system
// drops the input reports queued on a handle.
BOOLEAN NTAPI HidD_FlushQueue(HANDLE device) {
  std::array<std::uint8_t, quillon::protocol::kReportSize> discarded;
  for (;;) {
    DWORD waiting = 0;
    if (!PeekNamedPipe(device, nullptr, 0, nullptr, &waiting, nullptr)) return Fail();
    if (waiting == 0) return TRUE;
    if (!quillon::rig::ReadMessage(device, discarded, quillon::rig::kRequestWaitMs)) return Fail();
  }
}

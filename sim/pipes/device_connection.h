#pragma once
// One connection to a device pipe: the HID library's requests and the
// program's reports, as the pipe protocol carries them.

#include <windows.h>

#include "sim/service/adapter_service.h"

namespace quillon::sim {

// Returns when the other side closed its handle or the adapter refused the
// connection; the caller disconnects and closes the pipe.
void ServeDeviceConnection(HANDLE pipe, AdapterService& service, AdapterMode pathMode);

}  // namespace quillon::sim

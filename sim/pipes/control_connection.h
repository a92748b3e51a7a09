#pragma once
// One connection to the control pipe: the interface list for the rig's
// setupapi.dll, and saving and quitting for the tests.

#include <windows.h>

#include <filesystem>

#include "sim/service/adapter_service.h"

namespace quillon::sim {

// `quit` is signalled once a "quit" request has been answered.
void ServeControlConnection(HANDLE pipe, AdapterService& service,
                            const std::filesystem::path& saveFolder, HANDLE quit);

}  // namespace quillon::sim

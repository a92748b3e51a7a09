#pragma once
// One connection to the simulated adapter's control pipe, on the virtual
// HID bus. Beside "list", "save", "quit", "unplug", "plug-in", "holding" and
// "resume" of the named-pipe simulator:
//   "hold-scanner"    every HID-attributes request waits until the next
//                     report reaches the adapter: "held" once one waits
//   "release-scanner" lets them go on: "released"
//   "await-scanner"   "published" once the scanner has published the
//                     adapter's device as it is plugged now
//   "send-unasked"    a report of 64 bytes 0xA5 without a request: "sent"
//   "release-answer"  the answer kept back: "sent"
//   "send-unasked-soon", "release-answer-soon"
//                     as those two, answered "sending <performance count>"
//                     at once: the count is the moment, 100 ms on, when the
//                     report will be put in the endpoint (by a paced adapter
//                     just after the host's poll)
//   "last-transit"    how long the last of these four reports took from
//                     being put in the endpoint to every open handle's
//                     queue: whole microseconds
//   "replug"          the adapter leaves and comes back: "replugged"
// "save" and "quit" also leave pacing.txt (see pacing_record.h). A request
// that cannot be carried out is answered with what went wrong.

#include <windows.h>

#include <filesystem>

#include "sim/vhid/adapter/stack_adapter.h"
#include "sim/vhid/adapter/stack_test_hooks.h"
#include "sim/service/adapter_service.h"

namespace quillon::sim {

// `quit` is signalled once a "quit" request has been answered.
void ServeStackControlConnection(HANDLE pipe, StackAdapter& adapter, StackTestHooks& hooks,
                                 AdapterService& service, const std::filesystem::path& saveFolder,
                                 HANDLE quit);

}  // namespace quillon::sim

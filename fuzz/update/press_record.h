#pragma once
// What one press of "Update Firmware" did, as the adapter and the user saw
// it: every report write and read in order, and every message box.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/device_handle.h"
#include "engine/update_outcome.h"
#include "engine/window_services.h"

namespace quillon::fuzz {

// Which query an answer was made for.
struct AnswerOrigin {
  int press = 0;
  std::uint8_t command = 0;
};

struct IoEvent {
  enum class Kind { Write, Read };
  Kind kind = Kind::Write;
  int handle = 0;  // the number of the opened handle that carried it
  bool ok = false;
  // A write: the report the engine handed over, whatever became of it.
  // A read that succeeded: the report the engine got.
  Report report{};
  std::optional<AnswerOrigin> origin;  // a read that succeeded
  std::string failure;                 // a call that failed: why, as the handle tells it
};

struct ShownPrompt {
  std::string text;
  std::string caption;
  PromptStyle style = PromptStyle::Plain;
  std::size_t position = 0;  // how many I/O events of the press came before it
  PromptAnswer answer = PromptAnswer::Ok;
};

struct PressRecord {
  int press = 0;
  bool published = true;  // false: no adapter handle was published for it
  std::vector<IoEvent> io;
  std::vector<ShownPrompt> prompts;
  std::vector<bool> cursor;  // true: busy cursor shown, false: cleared
  std::vector<std::string> diagnostics;
  // How the engine said the press ended, each time it said so.
  std::vector<UpdateOutcome> ended;
};

}  // namespace quillon::fuzz

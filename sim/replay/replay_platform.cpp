// quillon-cli's platform for a recorded session: the HID system is the
// record named by the environment variable QUILLON_REPLAY, played back. A
// record that cannot be read ends the program with the usage status; the
// calls that did not match the record are told on the error stream when
// the program ends.

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "cli/exit_status.h"
#include "cli/platform.h"
#include "sim/replay/replay_hid_system.h"

namespace quillon::cli {
namespace {

class ReplayPlatform final : public Platform {
 public:
  explicit ReplayPlatform(sim::SessionRecording recording) : hid_(std::move(recording)) {}
  ~ReplayPlatform() override {
    for (const std::string& divergence : hid_.Divergences())
      std::fprintf(stderr, "quillon-cli-replay: not as recorded: %s\n", divergence.c_str());
  }

  HidSystem& Hid() override { return hid_; }
  std::vector<DeniedNode> DeniedNodes() const override { return {}; }
  std::string AccessAdvice() const override { return {}; }

 private:
  sim::ReplayHidSystem hid_;
};

[[noreturn]] void Refuse(const std::string& why) {
  std::fprintf(stderr, "quillon-cli-replay: %s\n", why.c_str());
  std::exit(ToInt(ExitStatus::kUsage));
}

}  // namespace

std::unique_ptr<Platform> OpenPlatform() {
  const char* path = std::getenv("QUILLON_REPLAY");
  if (!path || !*path) Refuse("QUILLON_REPLAY names no record to play back");
  std::ifstream file(path);
  if (!file) Refuse(std::string(path) + ": cannot open");
  std::string error;
  std::optional<sim::SessionRecording> recording = sim::ReadSessionRecording(file, error);
  if (!recording) Refuse(std::string(path) + ": " + error);
  return std::make_unique<ReplayPlatform>(std::move(*recording));
}

}  // namespace quillon::cli

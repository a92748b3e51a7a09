#pragma once
// The simulated adapter as a USB device on the kernel's dummy UDC, run from
// user space through GadgetFS: endpoint 0's requests are answered here, the
// reports of the OUT endpoint go to SimAdapter, and its answers leave
// through the IN endpoint. ModeSwitchingAdapter decides the identity; when
// it changes, the device leaves the bus and comes back as the other.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "sim/gadget/gadget_options.h"
#include "sim/model/mode_switching_adapter.h"

struct usb_ctrlrequest;

namespace quillon::sim {

class GadgetAdapter {
 public:
  explicit GadgetAdapter(const GadgetOptions& options);
  GadgetAdapter(const GadgetAdapter&) = delete;
  GadgetAdapter& operator=(const GadgetAdapter&) = delete;
  ~GadgetAdapter();

  // Serves until `stop` is set; false, with a line on standard error, when
  // GadgetFS refuses the device.
  bool Serve(const std::atomic<bool>& stop);

  // The adapter's record (see SaveAdapter) and setup-packets.txt: every
  // request endpoint 0 received, one "bmRequestType bRequest wValue wIndex
  // wLength" line each in hex, as usbmon shows them.
  bool Save(const std::filesystem::path& folder) const;

 private:
  std::chrono::milliseconds Now() const;
  bool PlugIn(AdapterMode mode);
  void PlugInAgainWhenDue();
  void PullUpOff();
  void Unplug();
  bool TakeEvents();
  void Answer(const usb_ctrlrequest& setup);
  bool StartEndpoints();
  void StopEndpoints();
  void TakeReports(int out);
  void SendInput(int in);
  // Queues one input report, the answer's first bytes at the input
  // report's length.
  void Queue(const Report& answer);
  bool Stopping() const;

  const GadgetOptions options_;
  const std::shared_ptr<ModeSwitchingAdapter> modes_;
  const std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  // What the bus shows now; written by Serve's thread before the endpoint
  // threads start and after they end.
  AdapterAppearance shown_;
  int control_ = -1;  // endpoint 0
  int in_ = -1;
  int out_ = -1;
  std::thread taking_;
  std::thread sending_;
  std::atomic<bool> takingDone_{true};
  std::atomic<bool> sendingDone_{true};

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool stopping_ = false;
  std::deque<std::vector<std::uint8_t>> input_;
  int inputSent_ = 0;
  int reportsTaken_ = 0;
  std::optional<std::chrono::milliseconds> vanishedAt_;
  // The report thread's own: the --vanish-at report has come.
  bool pulledOut_ = false;
  std::vector<std::string> setups_;
  std::optional<std::chrono::steady_clock::time_point> firstReport_;
  std::chrono::steady_clock::time_point lastReport_;
};

}  // namespace quillon::sim

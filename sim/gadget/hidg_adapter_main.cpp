// quillon-hidg-adapter: the simulated adapter as a USB device through the
// kernel's own HID gadget function, so that several adapters can be on the
// bus at once (GadgetFS serves one device per kernel). The program makes
// the configfs gadget /sys/kernel/config/usb_gadget/qK with its HID
// function where it is not there yet (configfs mounted, libcomposite and
// usb_f_hid loaded), binds it to dummy_udc.K, serves the function's
// /dev/hidgN, and carries the
// adapter's restarts onto the bus: unbound while it restarts, bound again
// under the identity of the mode it restarts in, on the same port. The
// kernel's function answers every string request itself, so an adapter in
// normal mode here never restarts by request. Serves until SIGTERM or
// SIGINT, then unbinds and leaves its record in the save folder.

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "sim/program/adapter_save.h"
#include "sim/program/sim_program_options.h"
#include "text/hex.h"

namespace {

using namespace quillon;
using namespace std::chrono_literals;

std::atomic<bool> stopRequested{false};

void RequestStop(int) { stopRequested = true; }

constexpr std::string_view kOwnOptions[] = {"--slot"};
constexpr std::size_t kReportBytes = 64;

// A configfs attribute written whole; false when it could not be.
bool WriteAttribute(const std::string& path, const std::string& value) {
  std::ofstream file(path);
  file << value << '\n';
  file.flush();
  if (!file) std::fprintf(stderr, "quillon-hidg-adapter: cannot write %s\n", path.c_str());
  return static_cast<bool>(file);
}

// Vendor page, 64-byte input and output reports without report IDs.
constexpr std::uint8_t kReportDescriptor[] = {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x09, 0x02,
                                              0x15, 0x00, 0x26, 0xFF, 0x00, 0x75, 0x08, 0x95, 0x40,
                                              0x81, 0x02, 0x09, 0x03, 0x15, 0x00, 0x26, 0xFF, 0x00,
                                              0x75, 0x08, 0x95, 0x40, 0x91, 0x02, 0xC0};

// The gadget and its function, unbound; the function's device node. Empty
// when it cannot be made.
std::string MakeGadget(const std::string& gadget, unsigned slot) {
  namespace fs = std::filesystem;
  const std::string name = "hid.q" + std::to_string(slot);
  const fs::path function = fs::path(gadget) / "functions" / name;
  std::error_code error;
  if (!fs::exists(function)) {
    fs::create_directories(fs::path(gadget) / "strings" / "0x409", error);
    fs::create_directories(fs::path(gadget) / "configs" / "c.1", error);
    fs::create_directory(function, error);
    const bool made =
        WriteAttribute(gadget + "/bcdUSB", "0x0200") &&
        WriteAttribute(gadget + "/strings/0x409/serialnumber", "quillon-" + std::to_string(slot)) &&
        WriteAttribute(function / "protocol", "0") && WriteAttribute(function / "subclass", "0") &&
        WriteAttribute(function / "report_length", "64");
    std::ofstream descriptor(function / "report_desc", std::ios::binary);
    descriptor.write(reinterpret_cast<const char*>(kReportDescriptor), sizeof kReportDescriptor);
    descriptor.flush();
    fs::create_directory_symlink(function, fs::path(gadget) / "configs" / "c.1" / name, error);
    if (!made || !descriptor || error) return {};
    WriteAttribute(gadget + "/max_speed", "full-speed");
  }
  // "major:minor": the nodes are numbered by the functions' creation.
  std::ifstream dev(function / "dev");
  std::string numbers;
  dev >> numbers;
  const std::size_t colon = numbers.find(':');
  return colon == std::string::npos ? std::string() : "/dev/hidg" + numbers.substr(colon + 1);
}

class HidgAdapter {
 public:
  HidgAdapter(const sim::SimProgramOptions& options, unsigned slot)
      : options_(options),
        gadget_("/sys/kernel/config/usb_gadget/q" + std::to_string(slot)),
        udc_("dummy_udc." + std::to_string(slot)),
        node_(MakeGadget(gadget_, slot)),
        adapter_(std::make_shared<sim::SimAdapter>(options.identity)),
        modes_(adapter_, options.startMode, options.normalModeProductId, options.restartTime) {
    sim::SimFaults faults = options.faults;
    faults.corruptAtReport = options.corruptReportAt;
    adapter_->SetFaults(faults);
  }

  bool Serve() {
    if (node_.empty()) {
      std::fprintf(stderr, "quillon-hidg-adapter: cannot make the gadget %s\n", gadget_.c_str());
      return false;
    }
    bool ok = true;
    while (!stopRequested) {
      const sim::AdapterAppearance now = modes_.AppearanceAt(Now());
      if (now != shown_ && !Show(now)) ok = false;
      if (shown_.mode == sim::AdapterMode::Update) {
        TakeReport();
      } else {
        ::usleep(20'000);
      }
    }
    Show({});
    return ok;
  }

  bool Save() const { return sim::SaveAdapter(options_.saveFolder, modes_, times_); }

 private:
  std::chrono::milliseconds Now() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 start_);
  }

  // Off the bus, then on it under the appearance's identity.
  bool Show(const sim::AdapterAppearance& appearance) {
    bool ok = true;
    if (shown_.mode != sim::AdapterMode::Absent) {
      ::close(nodeFd_);
      nodeFd_ = -1;
      ok = WriteAttribute(gadget_ + "/UDC", "");
    }
    shown_ = appearance;
    if (appearance.mode == sim::AdapterMode::Absent) return ok;
    const HidAttributes ids = modes_.Attributes(appearance.mode);
    ok = WriteAttribute(gadget_ + "/idVendor", "0x" + text::LowerHex(ids.vendorId, 4)) && ok;
    ok = WriteAttribute(gadget_ + "/idProduct", "0x" + text::LowerHex(ids.productId, 4)) && ok;
    ok = WriteAttribute(gadget_ + "/UDC", udc_) && ok;
    nodeFd_ = ::open(node_.c_str(), O_RDWR | O_CLOEXEC);
    if (nodeFd_ < 0) std::fprintf(stderr, "quillon-hidg-adapter: cannot open %s\n", node_.c_str());
    return ok && nodeFd_ >= 0;
  }

  // The next output report, if one comes within a moment, and the answers
  // it makes.
  void TakeReport() {
    pollfd wait{nodeFd_, POLLIN, 0};
    if (::poll(&wait, 1, 20) <= 0 || !(wait.revents & POLLIN)) return;
    std::uint8_t data[kReportBytes];
    const ssize_t got = ::read(nodeFd_, data, sizeof data);
    if (got <= 0) return;
    Report report{};
    report[0] = protocol::kReportId;
    std::copy_n(data, static_cast<std::size_t>(got), report.begin() + 1);
    times_.last = std::chrono::steady_clock::now();
    if (!times_.first) times_.first = times_.last;
    if (!adapter_->Write(report)) return;
    for (Report answer; adapter_->Read(answer, 0ms);)
      if (::write(nodeFd_, answer.data() + 1, kReportBytes) < 0) return;
  }

  const sim::SimProgramOptions options_;
  const std::string gadget_;
  const std::string udc_;
  const std::string node_;
  const std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  const std::shared_ptr<sim::SimAdapter> adapter_;
  sim::ModeSwitchingAdapter modes_;
  sim::AdapterAppearance shown_;
  sim::ReportTimes times_;
  int nodeFd_ = -1;
};

}  // namespace

int main(int argc, char** argv) {
  unsigned slot = 0;
  std::string error;
  const std::optional<sim::SimProgramOptions> options = sim::ParseWithOwnOptions(
      argc, argv, kOwnOptions, 31,
      [&](std::string_view, unsigned long count) {
        slot = static_cast<unsigned>(count);
        return true;
      },
      error);
  if (!options) {
    std::fprintf(stderr,
                 "quillon-hidg-adapter: %s\nusage: quillon-hidg-adapter --slot K (0 to 31) <the "
                 "options of quillon-sim-adapter>\n%s",
                 error.c_str(), sim::kSimProgramUsage);
    return 2;
  }
  struct sigaction stop {};
  stop.sa_handler = RequestStop;
  sigaction(SIGTERM, &stop, nullptr);
  sigaction(SIGINT, &stop, nullptr);

  HidgAdapter adapter(*options, slot);
  const bool served = adapter.Serve();
  if (!adapter.Save()) {
    std::fprintf(stderr, "quillon-hidg-adapter: cannot save to %s\n", options->saveFolder.c_str());
    return 1;
  }
  return served ? 0 : 1;
}

#include "sim/gadget/gadget_adapter.h"

#include <endian.h>
#include <fcntl.h>
#include <linux/usb/ch9.h>
#include <linux/usb/gadgetfs.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "engine/adapter_protocol.h"
#include "sim/program/adapter_save.h"

namespace quillon::sim {
namespace {

constexpr char kController[] = "/dev/gadget/dummy_udc";
constexpr char kInFile[] = "/dev/gadget/ep-bin";
constexpr char kOutFile[] = "/dev/gadget/ep-aout";
// The UDC's pull-up: without it the host sees the device leave, as when its
// cable is pulled. Binding the device again turns it back on.
constexpr char kPullUp[] = "/sys/class/udc/dummy_udc.0/soft_connect";
// How often the appearance is looked at while endpoint 0 is quiet.
constexpr int kLookEveryMs = 10;

bool IsQuery(const Report& report) {
  return report[1] == protocol::kLeadByte &&
         (report[2] == protocol::kQueryDevice || report[2] == protocol::kQueryChecksum);
}

std::uint16_t Host16(__le16 value) { return le16toh(value); }

void Complain(const char* what) {
  std::fprintf(stderr, "quillon-gadget-adapter: %s: %s\n", what, std::strerror(errno));
}

// Interrupts an endpoint's transfer: GadgetFS then gives up the request. A
// transfer left waiting would hold the endpoint's lock, and taking the
// device off the bus waits for that lock.
constexpr int kInterruptSignal = SIGUSR1;

void Ignore(int) {}

void PrepareInterruptions() {
  struct sigaction interrupt {};
  interrupt.sa_handler = Ignore;  // no SA_RESTART: the transfer ends with EINTR
  sigaction(kInterruptSignal, &interrupt, nullptr);
}

// The endpoint threads leave the program's stop signals to the main thread.
void KeepStopSignalsAway() {
  sigset_t stops;
  sigemptyset(&stops);
  sigaddset(&stops, SIGTERM);
  sigaddset(&stops, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stops, nullptr);
}

// The faults the device carries out on the bus itself, not in SimAdapter.
SimFaults WithoutBusFaults(SimFaults faults) {
  faults.failWriteAt = 0;
  faults.vanishAtReport = 0;
  return faults;
}

}  // namespace

GadgetAdapter::GadgetAdapter(const GadgetOptions& options)
    : options_(options),
      modes_(std::make_shared<ModeSwitchingAdapter>(
          std::make_shared<SimAdapter>(options.adapter.identity), options.adapter.startMode,
          options.adapter.normalModeProductId, options.adapter.restartTime)) {
  modes_->Adapter().SetFaults(WithoutBusFaults(options.adapter.faults));
  PrepareInterruptions();
}

GadgetAdapter::~GadgetAdapter() { Unplug(); }

std::chrono::milliseconds GadgetAdapter::Now() const {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                               start_);
}

bool GadgetAdapter::Serve(const std::atomic<bool>& stop) {
  while (!stop) {
    PlugInAgainWhenDue();
    const AdapterAppearance appearance = modes_->AppearanceAt(Now());
    if (appearance != shown_) {
      Unplug();
      shown_ = appearance;
      if (appearance.mode != AdapterMode::Absent && !PlugIn(appearance.mode)) return false;
    }
    if (control_ < 0) {
      ::usleep(kLookEveryMs * 1000);
      continue;
    }
    pollfd entry{control_, POLLIN, 0};
    const int ready = ::poll(&entry, 1, kLookEveryMs);
    if (ready < 0 && errno != EINTR) {
      Complain("poll");
      return false;
    }
    if (ready > 0 && !TakeEvents()) return false;
  }
  Unplug();
  return true;
}

void GadgetAdapter::PullUpOff() {
  std::ofstream pullUp(kPullUp);
  pullUp << "disconnect";
  pullUp.close();
  if (!pullUp) Complain(kPullUp);
}

void GadgetAdapter::PlugInAgainWhenDue() {
  std::lock_guard lock(mutex_);
  if (!vanishedAt_ || options_.backAfter.count() == 0 || Now() < *vanishedAt_ + options_.backAfter)
    return;
  vanishedAt_.reset();
  modes_->PlugIn();
}

bool GadgetAdapter::PlugIn(AdapterMode mode) {
  control_ = ::open(kController, O_RDWR | O_CLOEXEC);
  if (control_ < 0) {
    Complain(kController);
    return false;
  }
  // Tag 0, the full-speed configuration, the device descriptor.
  std::vector<std::uint8_t> descriptors(4, 0);
  const auto configuration = ConfigurationDescriptor(options_.lengths, options_.pollInterval);
  const auto device = DeviceDescriptor(modes_->Attributes(mode));
  descriptors.insert(descriptors.end(), configuration.begin(), configuration.end());
  descriptors.insert(descriptors.end(), device.begin(), device.end());
  if (::write(control_, descriptors.data(), descriptors.size()) !=
      static_cast<ssize_t>(descriptors.size())) {
    Complain("configuring endpoint 0");
    return false;
  }
  return true;
}

void GadgetAdapter::Unplug() {
  if (control_ < 0) return;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  // Off the bus first: GadgetFS can fault when endpoint 0 is closed while
  // the host still sends it requests.
  PullUpOff();
  StopEndpoints();
  ::close(control_);
  control_ = -1;
}

bool GadgetAdapter::TakeEvents() {
  usb_gadgetfs_event events[5];
  const ssize_t got = ::read(control_, events, sizeof events);
  if (got < 0) {
    if (errno == EINTR || errno == EAGAIN) return true;
    Complain("reading endpoint 0's events");
    return false;
  }
  for (std::size_t i = 0; i < static_cast<std::size_t>(got) / sizeof events[0]; ++i) {
    switch (events[i].type) {
      case GADGETFS_SETUP:
        Answer(events[i].u.setup);
        break;
      case GADGETFS_DISCONNECT:
        StopEndpoints();
        break;
      default:
        break;
    }
  }
  return true;
}

void GadgetAdapter::Answer(const usb_ctrlrequest& setup) {
  const std::uint16_t value = Host16(setup.wValue);
  const std::uint16_t index = Host16(setup.wIndex);
  const std::uint16_t length = Host16(setup.wLength);
  {
    char line[40];
    std::snprintf(line, sizeof line, "%02x %02x %04x %04x %04x", setup.bRequestType, setup.bRequest,
                  value, index, length);
    std::lock_guard lock(mutex_);
    setups_.push_back(line);
  }
  const bool in = (setup.bRequestType & USB_DIR_IN) != 0;
  const auto send = [&](std::vector<std::uint8_t> answer) {
    answer.resize(std::min<std::size_t>(answer.size(), length));
    if (::write(control_, answer.data(), answer.size()) < 0) Complain("answering on endpoint 0");
  };
  const auto acknowledge = [&] {
    if (::read(control_, nullptr, 0) < 0) Complain("acknowledging on endpoint 0");
  };
  // A transfer the wrong way stalls endpoint 0; the error it returns is
  // that stall.
  const auto stall = [&] {
    std::uint8_t none = 0;
    [[maybe_unused]] const ssize_t stalled =
        in ? ::read(control_, &none, 0) : ::write(control_, &none, 0);
  };

  const std::uint8_t descriptorType = value >> 8;
  if (setup.bRequest == USB_REQ_SET_CONFIGURATION && setup.bRequestType == 0) {
    if (value != 0 && in_ < 0 && !StartEndpoints()) return stall();
    return acknowledge();
  }
  if (setup.bRequest == USB_REQ_GET_DESCRIPTOR &&
      setup.bRequestType == (USB_DIR_IN | USB_RECIP_DEVICE) && descriptorType == USB_DT_STRING) {
    // Only the normal-mode firmware answers; its answer is a string
    // descriptor holding the name the model gives.
    std::vector<std::uint8_t> name(length);
    if (!modes_->TakeStringRequest(static_cast<std::uint8_t>(value), name, Now())) return stall();
    name.resize(std::min<std::size_t>(name.size(), 252) & ~std::size_t{1});
    std::vector<std::uint8_t> answer{static_cast<std::uint8_t>(2 + name.size()), USB_DT_STRING};
    answer.insert(answer.end(), name.begin(), name.end());
    return send(answer);
  }
  if (setup.bRequest == USB_REQ_GET_DESCRIPTOR &&
      setup.bRequestType == (USB_DIR_IN | USB_RECIP_INTERFACE)) {
    if (descriptorType == 0x22) return send(ReportDescriptor(options_.lengths));
    if (descriptorType == 0x21) return send(HidDescriptor(options_.lengths));
    return stall();
  }
  constexpr std::uint8_t kSetIdle = 0x0A;
  if (setup.bRequest == kSetIdle &&
      setup.bRequestType == (USB_DIR_OUT | USB_TYPE_CLASS | USB_RECIP_INTERFACE))
    return acknowledge();
  stall();
}

bool GadgetAdapter::StartEndpoints() {
  in_ = ::open(kInFile, O_RDWR | O_CLOEXEC);
  out_ = ::open(kOutFile, O_RDWR | O_CLOEXEC);
  if (in_ < 0 || out_ < 0) {
    Complain("opening the endpoints");
    return false;
  }
  // Tag 1, the full-speed and the high-speed descriptor.
  for (const auto& [fd, address] : {std::pair{in_, kInEndpoint}, std::pair{out_, kOutEndpoint}}) {
    std::vector<std::uint8_t> configuration{1, 0, 0, 0};
    const auto endpoint = EndpointDescriptor(address, options_.pollInterval);
    for (int speed = 0; speed < 2; ++speed)
      configuration.insert(configuration.end(), endpoint.begin(), endpoint.end());
    if (::write(fd, configuration.data(), configuration.size()) < 0) {
      Complain("configuring an endpoint");
      return false;
    }
  }
  {
    std::lock_guard lock(mutex_);
    stopping_ = false;
    input_.clear();
  }
  takingDone_ = false;
  sendingDone_ = false;
  taking_ = std::thread([this, out = out_] {
    KeepStopSignalsAway();
    TakeReports(out);
    takingDone_ = true;
  });
  sending_ = std::thread([this, in = in_] {
    KeepStopSignalsAway();
    SendInput(in);
    sendingDone_ = true;
  });
  return true;
}

void GadgetAdapter::StopEndpoints() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  for (auto [thread, done] : {std::pair{&taking_, &takingDone_}, {&sending_, &sendingDone_}}) {
    if (!thread->joinable()) continue;
    // Again until it ends: the signal may come just before its transfer.
    while (!*done) {
      pthread_kill(thread->native_handle(), kInterruptSignal);
      ::usleep(5000);
    }
    thread->join();
  }
  for (int* fd : {&in_, &out_}) {
    if (*fd >= 0) ::close(*fd);
    *fd = -1;
  }
}

bool GadgetAdapter::Stopping() const {
  std::lock_guard lock(mutex_);
  return stopping_;
}

void GadgetAdapter::TakeReports(int out) {
  const SimFaults& faults = options_.adapter.faults;
  for (;;) {
    int next;
    {
      std::unique_lock lock(mutex_);
      next = reportsTaken_ + 1;
      if (next == options_.stopTakingAt) {
        // The host's writes wait until its own limit ends them.
        changed_.wait(lock, [&] { return stopping_; });
        return;
      }
    }
    if (modes_->AppearanceAt(Now()) != shown_) {
      // Restarting: it takes nothing more until it has left the bus.
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [&] { return stopping_; });
      return;
    }
    if (next == faults.vanishAtReport && !pulledOut_) {
      // Gone before the report is taken, once: the main loop takes the
      // device off the bus.
      {
        std::lock_guard lock(mutex_);
        vanishedAt_ = Now();
      }
      pulledOut_ = true;
      modes_->Unplug();
      return;
    }
    if (next == faults.failWriteAt) {
      // A write on an OUT endpoint halts it: the host's transfer stalls.
      std::uint8_t none = 0;
      [[maybe_unused]] const ssize_t halted = ::write(out, &none, 0);
    }
    // One packet: a report of 64 bytes fills it, and no shorter packet
    // follows to end a longer transfer.
    std::uint8_t data[kMaxPacket];
    const ssize_t got = ::read(out, data, sizeof data);
    if (got < 0) {
      if (errno == EINTR && !Stopping()) continue;
      return;  // unplugged, unconfigured or stopped
    }
    Report report{};
    report[0] = protocol::kReportId;
    std::copy_n(data, std::min<std::size_t>(static_cast<std::size_t>(got), 64), report.begin() + 1);
    {
      std::lock_guard lock(mutex_);
      ++reportsTaken_;
      lastReport_ = std::chrono::steady_clock::now();
      if (!firstReport_) firstReport_ = lastReport_;
    }
    SimAdapter& adapter = modes_->Adapter();
    if (adapter.Write(report) && IsQuery(report))
      if (Report answer; adapter.Read(answer, std::chrono::milliseconds(0))) Queue(answer);
    if (next == options_.unaskedAfter) {
      Report unasked{};
      std::fill(unasked.begin() + 1, unasked.end(), 0xA5);
      int sentBefore;
      {
        std::lock_guard lock(mutex_);
        sentBefore = inputSent_ + static_cast<int>(input_.size());
      }
      for (int i = 0; i < options_.unaskedCount; ++i) Queue(unasked);
      std::unique_lock lock(mutex_);
      changed_.wait(lock,
                    [&] { return stopping_ || inputSent_ >= sentBefore + options_.unaskedCount; });
    }
    if (Stopping()) return;
  }
}

void GadgetAdapter::Queue(const Report& answer) {
  std::vector<std::uint8_t> input(options_.lengths.input, 0);
  std::copy_n(answer.begin() + 1, std::min<std::size_t>(input.size(), 64), input.begin());
  {
    std::lock_guard lock(mutex_);
    input_.push_back(std::move(input));
  }
  changed_.notify_all();
}

void GadgetAdapter::SendInput(int in) {
  for (;;) {
    std::vector<std::uint8_t> input;
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [&] { return stopping_ || !input_.empty(); });
      if (stopping_) return;
      input = std::move(input_.front());
      input_.pop_front();
    }
    // dummy_hcd polls every endpoint each 1 ms frame, whatever bInterval
    // says: a slower poll is played by holding the report the rest of a
    // whole interval first, the longest a host leaves one in the endpoint.
    std::this_thread::sleep_for(std::chrono::milliseconds(options_.pollInterval - 1));
    // Returns once the host has taken the report.
    const ssize_t sent = ::write(in, input.data(), input.size());
    {
      std::lock_guard lock(mutex_);
      if (sent < 0 && stopping_) return;
      ++inputSent_;
    }
    changed_.notify_all();
  }
}

bool GadgetAdapter::Save(const std::filesystem::path& folder) const {
  std::vector<std::string> setups;
  ReportTimes times;
  {
    std::lock_guard lock(mutex_);
    setups = setups_;
    times = {firstReport_, lastReport_};
  }
  std::ofstream file(folder / "setup-packets.txt", std::ios::trunc);
  for (const std::string& line : setups) file << line << "\n";
  file.close();
  return SaveAdapter(folder, *modes_, times) && file.good();
}

}  // namespace quillon::sim

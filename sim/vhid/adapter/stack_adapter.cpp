#include "sim/vhid/adapter/stack_adapter.h"

#include <algorithm>
#include <cstdio>
#include <thread>

#include "sim/service/sim_pipe_protocol.h"

namespace quillon::sim {
namespace {

using namespace std::chrono_literals;

constexpr LONG kStatusUnsuccessful = static_cast<LONG>(0xC0000001);
constexpr LONG kStatusNoSuchDevice = static_cast<LONG>(0xC000000E);
// How often the adapter's appearance is looked at: its restarts are timed.
constexpr auto kPresencePoll = 5ms;
constexpr auto kInterfaceWait = 20s;
// The devices of another identity: a vendor ID for testing.
constexpr std::uint16_t kOtherVendorId = 0x1209;
// How far ahead of its moment a paced adapter hands the bus a completion or
// an answer (the bus holds it until then): more than the hand-over takes
// on a busy machine, mostly.
constexpr auto kAheadOfMoment = 400us;

void Put32(std::vector<std::uint8_t>& message, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8)
    message.push_back(static_cast<std::uint8_t>(value >> shift));
}

bool Listed(const DeviceIdentityOnBus& identity, ULONG serial) {
  return !HidPathsOf(identity, serial).empty();
}

// Listed, and its attributes can be read through a handle of its own. (Not
// while the scanner is held: the check's own attributes request would wait.)
bool Answers(const DeviceIdentityOnBus& identity, ULONG serial) {
  for (const std::string& path : HidPathsOf(identity, serial))
    if (AttributesReadable(path)) return true;
  return false;
}

bool WaitUntil(bool (*ready)(const DeviceIdentityOnBus&, ULONG),
               const DeviceIdentityOnBus& identity, ULONG serial) {
  const auto deadline = std::chrono::steady_clock::now() + kInterfaceWait;
  while (!ready(identity, serial)) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

}  // namespace

StackAdapter::StackAdapter(AdapterService& service, ModeSwitchingAdapter& adapter,
                           const StackAdapterOptions& options)
    : service_(service), adapter_(adapter), options_(options), pacing_(options.usbPollMs) {}

bool StackAdapter::Start(std::string& error) {
  constexpr int kBusWaitSeconds = 20;
  presenceBus_ = VirtualHidBus::Open(kBusWaitSeconds);
  for (auto& bus : requestBuses_) bus = VirtualHidBus::Open(kBusWaitSeconds);
  controlBus_ = VirtualHidBus::Open(kBusWaitSeconds);
  if (!presenceBus_ || !requestBuses_[0] || !requestBuses_[1] || !controlBus_) {
    error = "the virtual HID bus is not there (is it installed in this prefix?)";
    return false;
  }
  for (int i = 0; i < options_.otherDevices; ++i) {
    const DeviceIdentityOnBus other{kOtherVendorId, static_cast<std::uint16_t>(i + 1), 0x0100, 64};
    if (!presenceBus_->Plug(other, L"Quillon", L"Another HID device")) {
      error = "the bus refused another device";
      return false;
    }
  }
  for (auto& bus : requestBuses_)
    std::thread(&StackAdapter::ServeRequests, this, std::ref(*bus)).detach();
  const AdapterAppearance first = service_.Connect(AdapterMode::Absent).appearance;
  if (!PlugAppearance(first)) {
    error = "the adapter's device did not appear";
    return false;
  }
  std::optional<Plugged> plugged;
  {
    std::lock_guard lock(mutex_);
    plugged = plugged_;
  }
  if (plugged && !WaitUntil(Answers, plugged->identity, plugged->serial)) {
    error = "the adapter's device does not answer";
    return false;
  }
  std::thread(&StackAdapter::WatchPresence, this).detach();
  return true;
}

bool StackAdapter::PlugAppearance(const AdapterAppearance& appearance) {
  std::lock_guard plugging(presenceMutex_);
  std::optional<Plugged> old;
  {
    std::lock_guard lock(mutex_);
    old = std::exchange(plugged_, std::nullopt);
    shown_ = appearance;
  }
  if (old) presenceBus_->Unplug(old->serial);
  if (appearance.mode == AdapterMode::Absent) return true;

  const HidAttributes ids = adapter_.Attributes(appearance.mode);
  Plugged plugged{0,
                  {appearance.mode, appearance},
                  {ids.vendorId, ids.productId, 0x0100, options_.reportLength}};
  const auto serial = presenceBus_->Plug(plugged.identity, L"Quillon", L"Quillon adapter");
  if (!serial) return false;
  plugged.serial = *serial;
  {
    std::lock_guard lock(mutex_);
    plugged_ = plugged;
  }
  return WaitUntil(Listed, plugged.identity, plugged.serial);
}

void StackAdapter::WatchPresence() {
  for (;;) {
    std::this_thread::sleep_for(kPresencePoll);
    const AdapterAppearance now = service_.Connect(AdapterMode::Absent).appearance;
    bool changed;
    {
      std::lock_guard lock(mutex_);
      changed = !(now == shown_);
    }
    if (!changed) continue;
    {
      // A reset leaves the bus only after the host saw its command taken:
      // a report on its way is completed first (one the adapter holds, at
      // a pause, is not waited for).
      std::unique_lock lock(mutex_);
      while (completing_ > 0 && !service_.Holding()) completed_.wait_for(lock, kPresencePoll);
    }
    if (!PlugAppearance(now))
      std::fprintf(stderr, "quillon-stack-adapter: the adapter's device did not appear\n");
  }
}

std::optional<Connection> StackAdapter::ConnectionOf(ULONG serial) {
  std::lock_guard lock(mutex_);
  if (!plugged_ || plugged_->serial != serial) return std::nullopt;
  return plugged_->connection;
}

void StackAdapter::ServeRequests(VirtualHidBus& bus) {
  vhid_request request;
  while (bus.NextRequest(request)) {
    const LONGLONG taken = UsbPacing::Clock::Count();
    std::lock_guard serving(serving_);
    switch (request.kind) {
      case VHID_OUTPUT_REPORT:
        ServeReport(bus, request, taken);
        break;
      case VHID_INDEXED_STRING:
        ServeString(bus, request);
        break;
      case VHID_ATTRIBUTES_HELD:
        CountHeld(request.serial);
        break;
      default:
        bus.Answer(request.id, kStatusUnsuccessful);
    }
  }
  std::fprintf(stderr, "quillon-stack-adapter: the bus stopped handing out requests (error %lu)\n",
               GetLastError());
}

void StackAdapter::CountHeld(ULONG serial) {
  std::lock_guard lock(mutex_);
  if (plugged_ && plugged_->serial == serial) ++heldForAdapter_;
  attributesHeld_.notify_all();
}

void StackAdapter::ServeReport(VirtualHidBus& bus, const vhid_request& request, LONGLONG taken) {
  const auto connection = ConnectionOf(request.serial);
  if (!connection) {
    bus.Answer(request.id, kStatusNoSuchDevice);
    return;
  }
  // The adapter's logic takes whole 65-byte reports: a device with other
  // report lengths gets its bytes cut or filled with zeros.
  Report report{};
  report[0] = protocol::kReportId;
  std::copy_n(request.data, std::min<std::size_t>(request.length, report.size() - 1),
              report.begin() + 1);
  // The report reaches the adapter at the end of the frame it reached the
  // bus in, and its transfer completes then, before the adapter acts on it
  // (see WatchPresence).
  ReportWay way{request.queued, request.handed, taken};
  const auto end = pacing_.CompletionOf(UsbPacing::Clock::At(request.queued));
  UsbPacing::SleepUntil(end - kAheadOfMoment);
  way.boundary = UsbPacing::Clock::CountAt(end);
  {
    std::lock_guard lock(mutex_);
    ++completing_;
  }
  const ReportOutcome outcome = service_.TakeReport(*connection, report);
  way.called = UsbPacing::Clock::Count();
  way.completed = bus.Answer(request.id, outcome.taken ? 0 : kStatusUnsuccessful, {},
                             pacing_.Paced() ? way.boundary : 0)
                      .value_or(0);
  {
    std::lock_guard lock(mutex_);
    --completing_;
  }
  completed_.notify_all();

  if (outcome.answer == ReportOutcome::Answer::Ready) {
    bool keep;
    {
      std::lock_guard lock(mutex_);
      keep = ++answersSent_ == options_.holdAnswerAt;
      if (keep) heldAnswer_.emplace(request.serial, outcome.answerReport);
    }
    // In the endpoint once the request's transfer is done: it leaves at the
    // next poll.
    const auto done = way.completed ? UsbPacing::Clock::At(way.completed) : UsbPacing::Clock::now();
    if (!keep)
      pacing_.AtNextPoll(
          done,
          [&](UsbPacing::Clock::time_point poll) {
            way.answerSent = UsbPacing::Clock::CountAt(poll);
            const auto times = bus.SendInput(request.serial, InputReport(outcome.answerReport),
                                             pacing_.Paced() ? way.answerSent : 0);
            if (times) way.answerDelivered = times->delivered;
          },
          kAheadOfMoment);
  }
  record_.Add(way);
  bool release;
  {
    std::lock_guard lock(mutex_);
    release = std::exchange(releaseAtNextReport_, false);
  }
  if (release) ReleaseScanner();
}

std::vector<std::uint8_t> StackAdapter::InputReport(const Report& answer) const {
  std::vector<std::uint8_t> input(options_.reportLength, 0);
  std::copy_n(answer.begin() + 1, std::min<std::size_t>(input.size(), answer.size() - 1),
              input.begin());
  return input;
}

void StackAdapter::ServeString(VirtualHidBus& bus, const vhid_request& request) {
  const auto connection = ConnectionOf(request.serial);
  if (!connection) {
    bus.Answer(request.id, kStatusNoSuchDevice);
    return;
  }
  // The adapter's logic answers the HID library's request as its pipe
  // carries it.
  std::vector<std::uint8_t> message{pipe::kIndexedStringRequest};
  Put32(message, request.index);
  Put32(message, request.length);
  const auto answer = service_.AnswerRequest(*connection, message);
  if (answer.empty() || answer[0] != pipe::kIndexedStringRequest) {
    bus.Answer(request.id, kStatusUnsuccessful);
    return;
  }
  bus.Answer(request.id, 0, std::span(answer).subspan(1));
}

std::string StackAdapter::InterfaceList() {
  std::optional<Plugged> plugged;
  {
    std::lock_guard lock(mutex_);
    plugged = plugged_;
  }
  std::string list;
  if (!plugged) return list;
  for (const std::string& path : HidPathsOf(plugged->identity, plugged->serial)) {
    char ids[16];
    std::snprintf(ids, sizeof ids, "%04X %04X ", plugged->identity.vendorId,
                  plugged->identity.productId);
    list += ids + path + "\n";
  }
  return list;
}

bool StackAdapter::HoldScanner(std::chrono::milliseconds wait) {
  int before;
  {
    std::lock_guard lock(mutex_);
    before = heldForAdapter_;
    releaseAtNextReport_ = true;
  }
  {
    std::lock_guard lock(controlMutex_);
    if (!controlBus_->HoldAttributes(true)) return false;
  }
  std::unique_lock lock(mutex_);
  return attributesHeld_.wait_for(lock, wait, [&] { return heldForAdapter_ > before; });
}

bool StackAdapter::AwaitScanner(std::chrono::milliseconds wait) {
  for (int cycle = 0; cycle < 2; ++cycle) {
    const bool held = HoldScanner(wait);
    ReleaseScanner();
    if (!held) return false;
  }
  return true;
}

void StackAdapter::ReleaseScanner() {
  {
    std::lock_guard lock(mutex_);
    releaseAtNextReport_ = false;
  }
  std::lock_guard lock(controlMutex_);
  controlBus_->HoldAttributes(false);
}

bool StackAdapter::SendUnasked(std::uint8_t fill) {
  ULONG serial;
  {
    std::lock_guard lock(mutex_);
    if (!plugged_) return false;
    serial = plugged_->serial;
  }
  return SendOnControlBus(serial, std::vector<std::uint8_t>(options_.reportLength, fill));
}

bool StackAdapter::ReleaseHeldAnswer() {
  std::optional<std::pair<ULONG, Report>> held;
  {
    std::lock_guard lock(mutex_);
    held = std::exchange(heldAnswer_, std::nullopt);
  }
  return held && SendOnControlBus(held->first, InputReport(held->second));
}

bool StackAdapter::SendOnControlBus(ULONG serial, const std::vector<std::uint8_t>& report) {
  UsbPacing::Clock::time_point putIn;
  {
    std::lock_guard lock(mutex_);
    putIn = sentAt_;
  }
  UsbPacing::Clock::time_point left;
  std::optional<vhid_input_times> times;
  pacing_.AtNextPoll(putIn, [&](UsbPacing::Clock::time_point) {
    std::lock_guard lock(controlMutex_);
    left = UsbPacing::Clock::now();
    times = controlBus_->SendInput(serial, report);
  });
  if (!times) return false;
  const auto after = [putIn](UsbPacing::Clock::time_point when) {
    return std::chrono::duration<double, std::milli>(when - putIn).count();
  };
  const auto delivered = UsbPacing::Clock::At(times->delivered);
  std::fprintf(stderr,
               "quillon-stack-adapter: a report put in the endpoint left it after %.1f ms; the bus "
               "had it after %.1f ms, the class driver's read after %.1f ms, every open handle's "
               "queue after %.1f ms\n",
               after(left), after(UsbPacing::Clock::At(times->received)),
               after(UsbPacing::Clock::At(times->taken)), after(delivered));
  std::lock_guard lock(mutex_);
  lastTransit_ = delivered - putIn;
  return true;
}

LONGLONG StackAdapter::MarkSent() {
  const LONGLONG count = UsbPacing::Clock::Count();
  std::lock_guard lock(mutex_);
  sentAt_ = UsbPacing::Clock::At(count);
  return count;
}

LONGLONG StackAdapter::PlanSend(std::chrono::milliseconds lead) {
  const auto putIn = pacing_.PollFrom(UsbPacing::Clock::now() + lead);
  std::lock_guard lock(mutex_);
  sentAt_ = putIn;
  return UsbPacing::Clock::CountAt(putIn);
}

long long StackAdapter::LastTransitUs() {
  std::lock_guard lock(mutex_);
  return std::chrono::ceil<std::chrono::microseconds>(lastTransit_).count();
}

bool StackAdapter::SavePacing(const std::filesystem::path& folder) const {
  return record_.Save(folder);
}

bool StackAdapter::HoldsAnswer() {
  std::lock_guard lock(mutex_);
  return heldAnswer_.has_value();
}

bool StackAdapter::Replug() {
  AdapterAppearance appearance;
  {
    std::lock_guard lock(mutex_);
    if (!plugged_) return false;
    appearance = shown_;
  }
  return PlugAppearance(appearance);
}

}  // namespace quillon::sim

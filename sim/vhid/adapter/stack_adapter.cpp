/*
 * Puts the simulated adapter on the virtual HID bus and serves it there. Start opens one bus
 * handle for plugging and two for requests, plugs the adapter and leaves detached threads in
 * ServeRequests, one per request handle, and in WatchPresence. WatchPresence and PlugAppearance
 * turn changes in the service's appearance into an unplug and a plug, keeping plugged_ and shown_
 * under mutex_. An output report goes through ServeReport to CompleteInFrame, which waits for its
 * frame's end, hands it to the service and completes the transfer; an answer then leaves in
 * SendAnswer at the next poll. completing_ and completed_ let a replug wait for a report in
 * flight.
 */
#include "sim/vhid/adapter/stack_adapter.h"

#include <algorithm>
#include <cstdio>
#include <thread>

#include "sim/service/sim_pipe_protocol.h"

namespace quillon::sim {
namespace {

using namespace std::chrono_literals;

// Status values the bus gets for a failed request; a status of 0 in Answer is success.
constexpr LONG kStatusUnsuccessful = static_cast<LONG>(0xC0000001);
constexpr LONG kStatusNoSuchDevice = static_cast<LONG>(0xC000000E);
// How often the adapter's appearance is looked at: its restarts are timed.
constexpr auto kPresencePoll = 5ms;
// How long WaitUntil looks for the device's interface before it gives up.
constexpr auto kInterfaceWait = 20s;
// The devices of another identity: a vendor ID for testing.
constexpr std::uint16_t kOtherVendorId = 0x1209;
// How far ahead of its moment a paced adapter hands the bus a completion or
// an answer (the bus holds it until then): more than the hand-over takes
// on a busy machine, mostly.
constexpr auto kAheadOfMoment = 400us;

// Appends the value least significant byte first: 0x00000102 becomes 02 01 00 00.
void Put32(std::vector<std::uint8_t>& message, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8)
    message.push_back(static_cast<std::uint8_t>(value >> shift));
}

// Listed once the HID stack has at least one interface path for the serial.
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

// Looks again every 10 ms; false only once kInterfaceWait has passed since the call without ready
// turning true.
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
                           const StackAdapterOptions& options, UsbPacing& pacing,
                           StackTestHooks& hooks)
    : service_(service), adapter_(adapter), options_(options), pacing_(pacing), hooks_(hooks) {}

bool StackAdapter::Start(std::string& error) {
  constexpr int kWait = VirtualHidBus::kSimulatorWaitSeconds;
  presenceBus_ = VirtualHidBus::Open(kWait);
  for (auto& bus : requestBuses_) bus = VirtualHidBus::Open(kWait);
  // All three bus handles and the hooks' handle must open; any that does not is reported as the
  // bus not being there.
  if (!presenceBus_ || !requestBuses_[0] || !requestBuses_[1] || !hooks_.Start()) {
    error = "the virtual HID bus is not there (is it installed in this prefix?)";
    return false;
  }
  // The other devices get product IDs 1, 2, … on the adapter's port and are plugged before the
  // adapter.
  for (int i = 0; i < options_.otherDevices; ++i) {
    const DeviceIdentityOnBus other{kOtherVendorId, static_cast<std::uint16_t>(i + 1), 0x0100, 64,
                                    options_.port};
    if (!presenceBus_->Plug(other, L"Quillon", L"Another HID device")) {
      error = "the bus refused another device";
      return false;
    }
  }
  // The detached threads use this object for as long as the process runs.
  for (auto& bus : requestBuses_)
    std::thread(&StackAdapter::ServeRequests, this, std::ref(*bus)).detach();
  // The appearance the service gives now is the one plugged first.
  const AdapterAppearance first = service_.Connect(AdapterMode::Absent).appearance;
  if (!PlugAppearance(first)) {
    error = "the adapter's device did not appear";
    return false;
  }
  // plugged_ is copied under the lock: the request threads already read it.
  std::optional<Plugged> plugged;
  {
    std::lock_guard lock(mutex_);
    plugged = plugged_;
  }
  // An Absent first appearance leaves nothing plugged, and Start goes on without waiting for an
  // answer.
  if (plugged && !WaitUntil(Answers, plugged->identity, plugged->serial)) {
    error = "the adapter's device does not answer";
    return false;
  }
  // Watching starts only after the first plug, so it compares against the shown_ set by it.
  std::thread(&StackAdapter::WatchPresence, this).detach();
  return true;
}

bool StackAdapter::PlugAppearance(const AdapterAppearance& appearance) {
  // presenceMutex_ keeps the watcher and Replug from plugging at once; mutex_ is held only for the
  // swaps, so request threads are not held up by the bus calls and waits below.
  std::lock_guard plugging(presenceMutex_);
  std::optional<Plugged> old;
  {
    std::lock_guard lock(mutex_);
    // plugged_ is cleared before the unplug, so a request for the old serial finds no connection
    // and is answered with no-such-device.
    old = std::exchange(plugged_, std::nullopt);
    // shown_ takes the new appearance even if the plug below fails, so the watcher does not plug
    // the same appearance again.
    shown_ = appearance;
  }
  if (old) presenceBus_->Unplug(old->serial);
  if (appearance.mode == AdapterMode::Absent) return true;

  // The device's identity is the mode's vendor and product IDs, version 0x0100, the configured
  // report length and port; the serial comes from the bus.
  const HidAttributes ids = adapter_.Attributes(appearance.mode);
  Plugged plugged{0,
                  {appearance.mode, appearance},
                  {ids.vendorId, ids.productId, 0x0100, options_.reportLength, options_.port}};
  const auto serial = presenceBus_->Plug(plugged.identity, L"Quillon", L"Quillon adapter");
  if (!serial) return false;
  plugged.serial = *serial;
  {
    std::lock_guard lock(mutex_);
    plugged_ = plugged;
  }
  // The interface must be listed before each of its paths can be given the port's location path.
  if (!WaitUntil(Listed, plugged.identity, plugged.serial)) return false;
  for (const std::string& path : HidPathsOf(plugged.identity, plugged.serial))
    if (!GiveLocationPath(path, options_.port)) return false;
  return true;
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
    // A failed plug is only logged; the loop plugs again only when the appearance next changes.
    if (!PlugAppearance(now))
      std::fprintf(stderr, "quillon-stack-adapter: the adapter's device did not appear\n");
  }
}

std::optional<Connection> StackAdapter::ConnectionOf(ULONG serial) {
  std::lock_guard lock(mutex_);
  // After a replug, a request still carrying the earlier serial finds no connection.
  if (!plugged_ || plugged_->serial != serial) return std::nullopt;
  return plugged_->connection;
}

void StackAdapter::ServeRequests(VirtualHidBus& bus) {
  vhid_request request;
  // Each thread loops until NextRequest fails, then logs the error and ends.
  while (bus.NextRequest(request, options_.port)) {
    // Stamped before serving_ is locked, so the record includes any wait for the other thread's
    // request.
    const LONGLONG taken = UsbPacing::Clock::Count();
    // One request at a time over both handles reaches the adapter's logic.
    std::lock_guard serving(serving_);
    switch (request.kind) {
      case VHID_OUTPUT_REPORT:
        ServeReport(bus, request, taken);
        break;
      case VHID_INDEXED_STRING:
        ServeString(bus, request);
        break;
      case VHID_ATTRIBUTES_HELD:
        // A held attributes request counts for the hooks only if its serial is the adapter's
        // present one.
        hooks_.AttributesHeld(ConnectionOf(request.serial).has_value());
        break;
      default:
        // Any other kind of request is failed.
        bus.Answer(request.id, kStatusUnsuccessful);
    }
  }
  std::fprintf(stderr, "quillon-stack-adapter: the bus stopped handing out requests (error %lu)\n",
               GetLastError());
}

void StackAdapter::ServeReport(VirtualHidBus& bus, const vhid_request& request, LONGLONG taken) {
  const auto connection = ConnectionOf(request.serial);
  if (!connection) {
    bus.Answer(request.id, kStatusNoSuchDevice);
    return;
  }
  // queued and handed are the bus's own stamps; the later fields are filled in as the report goes
  // on.
  ReportWay way{request.queued, request.handed, taken};
  const ReportOutcome outcome = CompleteInFrame(bus, request, *connection, way);
  // An answer the hooks keep back is not sent here, and its way is recorded without answer times.
  if (outcome.answer == ReportOutcome::Answer::Ready) {
    const auto input = InputReport(outcome.answerReport);
    if (!hooks_.KeepsAnswer(request.serial, input)) SendAnswer(bus, request.serial, input, way);
  }
  // Recorded after the answer is sent, so the way carries its answer times.
  record_.Add(way);
  hooks_.ReportTaken();
}

ReportOutcome StackAdapter::CompleteInFrame(VirtualHidBus& bus, const vhid_request& request,
                                            const Connection& connection, ReportWay& way) {
  // The adapter's logic takes whole 65-byte reports: a device with other
  // report lengths gets its bytes cut or filled with zeros.
  Report report{};
  // Byte 0 is the report ID and the request's bytes follow: with a report length of 32, bytes 1 to
  // 32 are the request's and the rest stay zero.
  report[0] = protocol::kReportId;
  std::copy_n(request.data, std::min<std::size_t>(request.length, report.size() - 1),
              report.begin() + 1);
  // The report reaches the adapter at the end of the frame it reached the
  // bus in, and its transfer completes then, before the adapter acts on it
  // (see WatchPresence).
  const auto end = pacing_.CompletionOf(UsbPacing::Clock::At(request.queued));
  // The thread wakes kAheadOfMoment (400 µs) before the frame ends; a paced bus holds the
  // completion until the boundary passed to it below.
  UsbPacing::SleepUntil(end - kAheadOfMoment);
  way.boundary = UsbPacing::Clock::CountAt(end);
  {
    std::lock_guard lock(mutex_);
    // completing_ is raised before the service takes the report and lowered only after the bus has
    // the completion, so WatchPresence waits out this span before it plugs again.
    ++completing_;
  }
  const ReportOutcome outcome = service_.TakeReport(connection, report);
  way.called = UsbPacing::Clock::Count();
  // A paced bus gets the boundary's count to complete at, an unpaced one 0; completed is 0 if the
  // bus gives back no time.
  way.completed = bus.Answer(request.id, outcome.taken ? 0 : kStatusUnsuccessful, {},
                             pacing_.Paced() ? way.boundary : 0)
                      .value_or(0);
  {
    std::lock_guard lock(mutex_);
    --completing_;
  }
  // Notified after the lock is let go; the watcher also looks again every kPresencePoll.
  completed_.notify_all();
  return outcome;
}

void StackAdapter::SendAnswer(VirtualHidBus& bus, ULONG serial,
                              const std::vector<std::uint8_t>& input, ReportWay& way) {
  // In the endpoint once the request's transfer is done.
  const auto done = way.completed ? UsbPacing::Clock::At(way.completed) : UsbPacing::Clock::now();
  // For the host's first poll after done, kAheadOfMoment early, the poll's moment is stamped as
  // answerSent and, when paced, handed to the bus as the moment to deliver.
  pacing_.AtNextPoll(
      done,
      [&](UsbPacing::Clock::time_point poll) {
        way.answerSent = UsbPacing::Clock::CountAt(poll);
        const auto times = bus.SendInput(serial, input, pacing_.Paced() ? way.answerSent : 0);
        // answerDelivered stays 0 if SendInput fails.
        if (times) way.answerDelivered = times->delivered;
      },
      kAheadOfMoment);
}

std::vector<std::uint8_t> StackAdapter::InputReport(const Report& answer) const {
  // The answer's report ID byte is dropped: with a length of 32, answer bytes 1 to 32 are copied;
  // with 100, the bytes past the answer stay zero.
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
  // The answer must start with the same kind byte; the rest goes to the bus as the string.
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
  // Empty while nothing is plugged.
  if (!plugged) return list;
  for (const std::string& path : HidPathsOf(plugged->identity, plugged->serial)) {
    // "%04X %04X " takes 10 characters and the terminator, within 16.
    char ids[16];
    std::snprintf(ids, sizeof ids, "%04X %04X ", plugged->identity.vendorId,
                  plugged->identity.productId);
    list += ids + path + "\n";
  }
  return list;
}

std::optional<ULONG> StackAdapter::AdapterSerial() {
  std::lock_guard lock(mutex_);
  if (!plugged_) return std::nullopt;
  return plugged_->serial;
}

std::vector<std::uint8_t> StackAdapter::FilledReport(std::uint8_t fill) const {
  return std::vector<std::uint8_t>(options_.reportLength, fill);
}

bool StackAdapter::SavePacing(const std::filesystem::path& folder) const {
  return record_.Save(folder);
}

bool StackAdapter::Replug() {
  AdapterAppearance appearance;
  {
    std::lock_guard lock(mutex_);
    // Only a plugged adapter is replugged, with the same appearance; PlugAppearance unplugs and
    // plugs it again, under a serial the bus gives anew.
    if (!plugged_) return false;
    appearance = shown_;
  }
  return PlugAppearance(appearance);
}

}  // namespace quillon::sim

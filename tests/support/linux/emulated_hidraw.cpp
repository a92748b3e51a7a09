/*
 * Stands in for a hidraw node through a umockdev ioctl handler. Writes become reports passed to
 * the simulated adapter, and answers to queries are queued for every open descriptor and handed
 * out by nonblocking reads. Readiness is signalled through the node's pty pair: each queued answer
 * writes one token to the master, and each answer taken or discarded reads one back from the
 * test's own slave descriptor. Queues is a shared object, so close notices that arrive after the
 * handler is gone still find it.
 */
#include "tests/support/linux/emulated_hidraw.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "engine/adapter_protocol.h"

namespace quillon::test {
namespace {

void MakeRaw(int fd) {
  termios settings{};
  // Raw mode lets each token through at once, without line buffering or echo.
  if (tcgetattr(fd, &settings) != 0) return;
  cfmakeraw(&settings);
  tcsetattr(fd, TCSANOW, &settings);
}

bool IsQuery(const Report& report) {
  return report[1] == protocol::kLeadByte &&
         (report[2] == protocol::kQueryDevice || report[2] == protocol::kQueryChecksum);
}

}  // namespace

EmulatedHidraw::EmulatedHidraw(Testbed& testbed, std::string node,
                               std::shared_ptr<sim::SimAdapter> adapter, sim::ReportLengths lengths,
                               std::function<bool()> reaches, std::function<void()> onReport)
    : testbed_(testbed),
      node_(std::move(node)),
      adapter_(std::move(adapter)),
      lengths_(lengths),
      reaches_(std::move(reaches)),
      onReport_(std::move(onReport)),
      handler_(umockdev_ioctl_base_new()) {
  g_signal_connect(handler_.get(), "handle-write", G_CALLBACK(OnWrite), this);
  g_signal_connect(handler_.get(), "handle-read", G_CALLBACK(OnRead), this);
  g_signal_connect(handler_.get(), "client-connected", G_CALLBACK(OnConnected), this);
  testbed_.Attach(node_, handler_.get());
}

EmulatedHidraw::~EmulatedHidraw() {
  // Disconnected before detaching, so that no callback reaches this object once it is destroyed.
  g_signal_handlers_disconnect_by_data(handler_.get(), this);
  testbed_.Detach(node_);
}

void EmulatedHidraw::Connect() {
  std::lock_guard lock(queues_->mutex);
  queues_->ptyMaster = testbed_.DeviceFd(node_);
  queues_->ptySlave =
      UniqueFd(open(testbed_.Resolve(node_).c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  MakeRaw(queues_->ptyMaster);
  MakeRaw(queues_->ptySlave.get());
}

void EmulatedHidraw::WakePollers() {
  std::lock_guard lock(queues_->mutex);
  const char token = 1;
  [[maybe_unused]] const ssize_t put = write(queues_->ptyMaster, &token, 1);
}

int EmulatedHidraw::OpenDescriptors() const {
  std::lock_guard lock(queues_->mutex);
  return static_cast<int>(queues_->queued.size());
}

gboolean EmulatedHidraw::OnWrite(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer self) {
  static_cast<EmulatedHidraw*>(self)->Write(client);
  return TRUE;
}

gboolean EmulatedHidraw::OnRead(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer self) {
  static_cast<EmulatedHidraw*>(self)->Read(client);
  return TRUE;
}

void EmulatedHidraw::OnConnected(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer self) {
  static_cast<EmulatedHidraw*>(self)->queues_->Opened(client);
}

void EmulatedHidraw::Write(UMockdevIoctlClient* client) {
  UMockdevIoctlData* data = umockdev_ioctl_client_get_arg(client);
  const std::span<const std::uint8_t> written(data->data, static_cast<std::size_t>(data->data_len));
  // While the appearance is gone or the device is not in update mode, every write fails with
  // ENODEV.
  if (!reaches_()) {
    umockdev_ioctl_client_complete(client, -1, ENODEV);
    return;
  }
  // What the device receives: the bytes after report ID 0 (a first byte
  // other than 0 would be sent along as data), as many as its output report
  // holds.
  const std::size_t idBytes = !written.empty() && written[0] == 0 ? 1 : 0;
  // For example, 65 bytes starting with 0 and a 64-byte output report give idBytes 1, taken 64 and
  // a result of 65; 64 bytes starting with 0x01 send all 64, the 0x01 included.
  const std::size_t taken = std::min(written.size() - idBytes, lengths_.output);
  Report report{};
  report[0] = protocol::kReportId;
  std::copy_n(written.begin() + idBytes, std::min<std::size_t>(taken, 64), report.begin() + 1);

  long result = static_cast<long>(idBytes + taken);
  int error = 0;
  if (!adapter_->Write(report)) {
    result = -1;
    // A failed write gives EIO while the device is still there, and ENODEV if it vanished in the
    // meantime.
    error = reaches_() ? EIO : ENODEV;
  } else if (Report answer;
             IsQuery(report) && adapter_->Read(answer, std::chrono::milliseconds(0))) {
    // The answer at the input report's length: cut off, or padded with
    // zeros.
    Input input(lengths_.input);
    // Only query answers are read back, at once and without waiting; each open descriptor gets its
    // own copy.
    std::copy_n(answer.begin() + 1, std::min<std::size_t>(input.size(), 64), input.begin());
    queues_->QueueForEveryone(input);
  }
  // Before the program goes on: once it has, the test may end and take the
  // adapter away.
  onReport_();
  umockdev_ioctl_client_complete(client, result, error);
}

void EmulatedHidraw::Read(UMockdevIoctlClient* client) {
  if (!reaches_()) {
    umockdev_ioctl_client_complete(client, -1, ENODEV);
    return;
  }
  const std::optional<Input> input = queues_->Take(client);
  if (!input) {
    // With no answer queued for this descriptor, the read reports EAGAIN instead of waiting.
    umockdev_ioctl_client_complete(client, -1, EAGAIN);
    return;
  }
  UMockdevIoctlData* data = umockdev_ioctl_client_get_arg(client);
  // A buffer shorter than the input report receives only its first bytes; the rest is dropped
  // along with the answer.
  const std::size_t length =
      std::min<std::size_t>(input->size(), static_cast<std::size_t>(data->data_len));
  std::copy_n(input->begin(), length, data->data);
  umockdev_ioctl_client_complete(client, static_cast<glong>(length), 0);
}

void EmulatedHidraw::Queues::Opened(UMockdevIoctlClient* client) {
  {
    std::lock_guard lock(mutex);
    // An empty queue registers the descriptor, so it counts as open and receives answers from now
    // on, but not those queued before.
    queued[client];
  }
  // Freed by the notice, which keeps the queues alive until it comes.
  g_object_weak_ref(G_OBJECT(client), Closed, new std::shared_ptr<Queues>(shared_from_this()));
}

// Runs when the client object is finalized; the unique_ptr frees the shared_ptr handed over in
// Opened, after which the queues may go.
void EmulatedHidraw::Queues::Closed(gpointer queues, GObject* client) {
  const std::unique_ptr<std::shared_ptr<Queues>> kept(
      static_cast<std::shared_ptr<Queues>*>(queues));
  Queues& me = **kept;
  std::lock_guard lock(me.mutex);
  const auto found = me.queued.find(reinterpret_cast<UMockdevIoctlClient*>(client));
  if (found == me.queued.end()) return;
  // Takes back one token per unread answer, so the node no longer reads as ready for answers that
  // nobody can take.
  me.DropTokens(found->second.size());
  me.queued.erase(found);
}

void EmulatedHidraw::Queues::QueueForEveryone(const Input& input) {
  std::lock_guard lock(mutex);
  const char token = 1;
  for (auto& [client, queue] : queued) {
    queue.push_back(input);
    // A token lost here shows as an answer never read.
    [[maybe_unused]] const ssize_t put = write(ptyMaster, &token, 1);
  }
}

std::optional<EmulatedHidraw::Input> EmulatedHidraw::Queues::Take(UMockdevIoctlClient* client) {
  std::lock_guard lock(mutex);
  std::deque<Input>& queue = queued[client];
  if (queue.empty()) return std::nullopt;
  const Input input = queue.front();
  queue.pop_front();
  // One token per answer taken keeps the pending tokens equal to the answers still queued.
  DropTokens(1);
  return input;
}

void EmulatedHidraw::Queues::DropTokens(std::size_t count) {
  char token;
  // Stops at the first failed read, when the slave holds no more tokens.
  for (std::size_t i = 0; i < count; ++i)
    if (read(ptySlave.get(), &token, 1) != 1) return;
}

}  // namespace quillon::test

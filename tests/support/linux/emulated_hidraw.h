#pragma once
// A hidraw node of the testbed, served by the test the way the kernel serves
// a USB HID device without numbered reports: a write's report-ID byte 0 is
// dropped and the 64 bytes after it reach the simulated adapter; each answer
// the adapter gives is queued on every descriptor open on the node, as
// hidraw queues input reports per open file, and a read takes 64 bytes
// without a report-ID byte.
//
// umockdev diverts read, write and ioctl but not poll, which sees the pty
// behind the node: one byte is kept in the pty per answer queued, so that
// poll wakes when an answer is there.

#include <umockdev.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/linux/unique_handle.h"
#include "sim/model/report_lengths.h"
#include "sim/model/sim_adapter.h"
#include "tests/support/linux/testbed.h"
#include "tests/support/linux/unique_glib.h"

namespace quillon::test {

class EmulatedHidraw {
 public:
  // `reaches` tells whether the adapter is still behind this node; once it
  // is not (unplugged, restarted), every call fails with ENODEV, as on a
  // device that is gone. `onReport` runs after every report written.
  EmulatedHidraw(Testbed& testbed, std::string node, std::shared_ptr<sim::SimAdapter> adapter,
                 sim::ReportLengths lengths, std::function<bool()> reaches,
                 std::function<void()> onReport);
  EmulatedHidraw(const EmulatedHidraw&) = delete;
  EmulatedHidraw& operator=(const EmulatedHidraw&) = delete;
  ~EmulatedHidraw();

  // Once the node has been added.
  void Connect();
  // The device is gone: a kernel wakes every poll on its node then, and the
  // read that follows fails.
  void WakePollers();
  // Descriptors open on the node now.
  int OpenDescriptors() const;

 private:
  using Input = std::vector<std::uint8_t>;

  static gboolean OnWrite(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer self);
  static gboolean OnRead(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer self);
  static void OnConnected(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer self);

  void Write(UMockdevIoctlClient* client);
  void Read(UMockdevIoctlClient* client);

  // The open descriptors' queues and the pty's tokens. umockdev drops a
  // client's object on umockdev's thread some time after its descriptor is
  // closed (this umockdev emits no "client-vanished" for it), possibly after
  // this object is gone: what that notice touches lives on with it.
  struct Queues : std::enable_shared_from_this<Queues> {
    void Opened(UMockdevIoctlClient* client);
    static void Closed(gpointer queues, GObject* client);
    void QueueForEveryone(const Input& input);
    // The oldest input queued for the client, if any.
    std::optional<Input> Take(UMockdevIoctlClient* client);
    void DropTokens(std::size_t count);

    mutable std::mutex mutex;
    std::map<UMockdevIoctlClient*, std::deque<Input>> queued;
    int ptyMaster = -1;  // the testbed's
    UniqueFd ptySlave;   // the test's own, to take tokens back
  };

  Testbed& testbed_;
  const std::string node_;
  const std::shared_ptr<sim::SimAdapter> adapter_;
  // hidraw hands each input report at its length, and a write returns what
  // the device took.
  const sim::ReportLengths lengths_;
  const std::function<bool()> reaches_;
  const std::function<void()> onReport_;
  const std::shared_ptr<Queues> queues_ = std::make_shared<Queues>();
  const UniqueGObject<UMockdevIoctlBase> handler_;
};

}  // namespace quillon::test

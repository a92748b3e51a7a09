#include "engine/device_handle.h"

#include <thread>

namespace quillon {

void DropInputUntilQuiet(DeviceHandle& handle) {
  constexpr int kMostDropped = 64;
  const std::chrono::milliseconds settle = handle.InputSettleTime();
  handle.DiscardQueuedInput();
  for (int dropped = 0; dropped < kMostDropped && handle.DropNextInput(settle); ++dropped) {
  }
}

PublishedDevice::~PublishedDevice() { delete current_.load(); }

void PublishedDevice::Publish(std::shared_ptr<DeviceHandle> handle) {
  Slot* replaced = current_.exchange(handle ? new Slot{std::move(handle)} : nullptr);
  if (!replaced) return;
  // A take that counted itself in after the exchange finds the new slot; one
  // that did so before may still be copying from the replaced one.
  while (taking_.load() != 0) std::this_thread::yield();
  delete replaced;
}

std::shared_ptr<DeviceHandle> PublishedDevice::Take() const {
  taking_.fetch_add(1);
  const Slot* slot = current_.load();
  std::shared_ptr<DeviceHandle> handle = slot ? slot->handle : nullptr;
  taking_.fetch_sub(1);
  return handle;
}

}  // namespace quillon

#pragma once
// The device context of one WM_PAINT, released when it goes out of scope.

#include <windows.h>

#include "platform/win32/unique_handle.h"

namespace quillon::window {

// The paint structure travels with the owner: EndPaint needs it back.
struct PaintDcTraits {
  using Value = HDC;
  static Value None() { return nullptr; }
  void Release(Value) const { EndPaint(window, &paint); }

  HWND window = nullptr;
  PAINTSTRUCT paint{};
};

using PaintDc = UniqueResource<PaintDcTraits>;

inline PaintDc BeginPaintDc(HWND window) {
  PaintDcTraits traits{window};
  const HDC dc = BeginPaint(window, &traits.paint);
  return PaintDc(dc, traits);
}

}  // namespace quillon::window

#pragma once
// The hourglass a window shows around a long operation.

#include <windows.h>

namespace quillon::window {

class BusyCursor {
 public:
  // Shows the hourglass now and keeps it over the window until Clear.
  void Show();
  void Clear();
  // For the window's WM_SETCURSOR: true when busy, after setting the
  // hourglass; false leaves the cursor to the default handling.
  bool OnSetCursor() const;

 private:
  bool busy_ = false;
};

}  // namespace quillon::window

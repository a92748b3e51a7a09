/*
 * The busy flag keeps the hourglass in place each time the window receives WM_SETCURSOR, until
 * Clear.
 */
#include "app/window/busy_cursor.h"

namespace quillon::window {

void BusyCursor::Show() {
  busy_ = true;
  SetCursor(LoadCursorA(nullptr, IDC_WAIT));
}

void BusyCursor::Clear() {
  busy_ = false;
  SetCursor(LoadCursorA(nullptr, IDC_ARROW));
}

bool BusyCursor::OnSetCursor() const {
  if (busy_) {
    SetCursor(LoadCursorA(nullptr, IDC_WAIT));
  }
  return busy_;
}

}  // namespace quillon::window

#pragma once
// Ctrl-C. While the tool waits for the adapter it stops the wait; while an
// update runs it only says that the update goes on: a flash left half
// written is worse than a wait.

#include <string>

namespace quillon::cli::interruption {

// Routes the console's Ctrl-C here.
void Install();
// The user asked to stop while nothing was being changed.
bool Requested();
// From now on Ctrl-C does not stop the tool, until EndUpdate().
void BeginUpdate();
void EndUpdate();
// What to say, once, of each Ctrl-C during an update so far: that the
// update goes on. The console's display says it.
std::string TakeNotices();

}  // namespace quillon::cli::interruption

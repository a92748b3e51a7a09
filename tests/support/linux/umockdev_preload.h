#pragma once
// Programs that use umockdev testbeds run under its preload library, through
// which they and every program they start see the testbeds.

namespace quillon::test {

// Returns when the preload is in place; otherwise starts this program again
// under umockdev-wrapper, or ends it when that cannot be done.
void RunUnderUmockdev(char** argv);

}  // namespace quillon::test

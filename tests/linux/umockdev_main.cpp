// The tests run under umockdev's preload library, through which this
// process and every program it starts see the testbeds the tests make.

#include <gtest/gtest.h>

#include "tests/support/linux/umockdev_preload.h"

int main(int argc, char** argv) {
  quillon::test::RunUnderUmockdev(argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

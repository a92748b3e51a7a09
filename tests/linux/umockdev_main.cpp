// The tests run under umockdev's preload library, through which this
// process and every program it starts see the testbeds the tests make.
// Started without it, the program starts itself again under
// umockdev-wrapper.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

int main(int argc, char** argv) {
  const char* preload = std::getenv("LD_PRELOAD");
  if (!preload || !std::strstr(preload, "libumockdev-preload")) {
    // AddressSanitizer insists on coming first in the list of libraries;
    // under the preload it does not, and works all the same.
    setenv("ASAN_OPTIONS", "verify_asan_link_order=0", 0);
    char self[4096];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length < 0) {
      std::perror("/proc/self/exe");
      return 1;
    }
    self[length] = '\0';
    std::vector<char*> arguments{const_cast<char*>("umockdev-wrapper"), self};
    for (int i = 1; i < argc; ++i) arguments.push_back(argv[i]);
    arguments.push_back(nullptr);
    execvp(arguments[0], arguments.data());
    std::perror("umockdev-wrapper");
    return 1;
  }
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

#include "tests/support/linux/umockdev_preload.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace quillon::test {

void RunUnderUmockdev(char** argv) {
  const char* preload = std::getenv("LD_PRELOAD");
  if (preload && std::strstr(preload, "libumockdev-preload")) return;
  // AddressSanitizer insists on coming first in the list of libraries;
  // under the preload it does not, and works all the same.
  setenv("ASAN_OPTIONS", "verify_asan_link_order=0", 0);
  char self[4096];
  const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  if (length < 0) {
    std::perror("/proc/self/exe");
    std::exit(1);
  }
  self[length] = '\0';
  std::vector<char*> arguments{const_cast<char*>("umockdev-wrapper"), self};
  for (char** argument = argv + 1; *argument; ++argument) arguments.push_back(*argument);
  arguments.push_back(nullptr);
  execvp(arguments[0], arguments.data());
  std::perror("umockdev-wrapper");
  std::exit(1);
}

}  // namespace quillon::test

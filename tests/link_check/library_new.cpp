// Allocates with the library's operator new, which throws std::bad_alloc.
#include <memory>

std::unique_ptr<int> kept;

int main(int argc, char**) {
  kept = std::make_unique<int>(argc);
  return 0;
}

// Writes to a standard stream: the stream classes and their locale.
#include <iostream>

int main() {
  std::cout << "quillon\n";
  return 0;
}

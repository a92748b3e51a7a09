// Copies a string whose length the compiler cannot see, as a device's path
// getter once did: the copy's length check throws.
#include <string>

std::string Copy(const std::string& text) { return text; }

int main(int, char** argv) { return static_cast<int>(Copy(argv[0]).size() % 2); }

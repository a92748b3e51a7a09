// quillon-image: makes and checks the firmware images built into Quillon.

#include <iostream>
#include <string>
#include <vector>

#include "tools/image_tool.h"

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  return quillon::image_tools::RunImageTool(arguments, std::cout, std::cerr);
}

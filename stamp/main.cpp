// stamp-launcher: makes a new launcher from a finished one.
#include <cstdio>
#include <string_view>
#include <vector>

#include "stamp_command.h"

int main(int argc, char** argv) {
  const std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  return stamp::RunStampCommand(arguments, stdout, stderr);
}

// Entry of rwytoll: values congestion pricing of runway use for a range of airports.
#include <string>
#include <vector>

#include "run/driver.h"
#include "records/streams.h"

int main(int argc, char** argv) {
  open_standard_streams("rwytoll");
  std::vector<std::string> args(argv + 1, argv + argc);
  return run_rwytoll(args);
}

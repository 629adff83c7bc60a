// Entry of rwytoll: values congestion pricing of runway use for a range of airports.
#include <string>
#include <vector>

#include "records/streams.h"
#include "run/driver.h"

int main(int argc, char** argv) {
  open_standard_streams("rwytoll");
  std::vector<std::string> args(argv + 1, argv + argc);
  return run_rwytoll(args);
}

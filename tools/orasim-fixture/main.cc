// Writes the demonstration fixture tree of the simulated Oracle instance.
//
//   ORASIM_DEMO_PASSWORD=... orasim-fixture DIRECTORY [VERSION]
//
// The SYS password is taken from the environment, never from the command
// line; the program prints the fixture file's path, to be given to the
// plug-in as ORASIM_FIXTURE.
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "platform/oci/simulator.h"

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: ORASIM_DEMO_PASSWORD=... %s DIRECTORY [VERSION]\n", argv[0]);
    return 1;
  }
  const char* password = std::getenv("ORASIM_DEMO_PASSWORD");
  if (!password || !*password) {
    std::fprintf(stderr, "%s: set ORASIM_DEMO_PASSWORD to the SYS password of the demo instance\n", argv[0]);
    return 1;
  }
  oci::sim::DemoOptions options;
  options.sysPassword = password;
  if (argc == 3) options.version = argv[2];
  try {
    std::printf("%s\n", oci::sim::WriteDemoFixture(argv[1], options).c_str());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", argv[0], e.what());
    return 2;
  }
  return 0;
}

// Writes the demonstration fixture tree of the simulated Oracle instance.
//
//   ORASIM_DEMO_PASSWORD=... orasim-fixture DIRECTORY [VERSION]
//
// The SYS password is taken from the environment, never from the command
// line; the program prints the fixture file's path, to be given to the
// plug-in as ORASIM_FIXTURE.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>

#include "platform/oci/simulator.h"

namespace {

constexpr const char* kUsage =
    "usage: ORASIM_DEMO_PASSWORD=... orasim-fixture DIRECTORY [VERSION]\n"
    "Writes the simulated instance's fixture tree into DIRECTORY and prints the\n"
    "fixture file's path (for ORASIM_FIXTURE).\n";

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  for (int i = 1; i < argc; ++i) {
    if (argv[i][0] == '-') {
      std::fprintf(stderr, "orasim-fixture: unknown option %s (see orasim-fixture --help)\n", argv[i]);
      return 2;
    }
  }
  if (argc < 2 || argc > 3) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  const char* password = std::getenv("ORASIM_DEMO_PASSWORD");
  if (!password || !*password) {
    std::fprintf(stderr, "orasim-fixture: set ORASIM_DEMO_PASSWORD to the SYS password of the demo instance\n");
    return 2;
  }
  oci::sim::DemoOptions options;
  options.sysPassword = password;
  if (argc == 3) options.version = argv[2];
  try {
    std::printf("%s\n", oci::sim::WriteDemoFixture(argv[1], options).c_str());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "orasim-fixture: %s\n", e.what());
    return 1;
  }
  return 0;
}

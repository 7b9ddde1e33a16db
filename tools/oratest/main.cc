// oratest CONNECT-STRING USER PASSWORD [command...]: see oracle/console_tester.h.
// oratest --help (or -h) prints the usage on standard output and exits 0, as
// every tool does; the plug-in's exported main keeps its own usage exit.
#include <cstdio>
#include <cstring>

#include "oracle/console_tester.h"

int main(int argc, char** argv) {
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::fputs(OraclePlugin::ConsoleTesterUsage(argv[0]).c_str(), stdout);
    return 0;
  }
  return OraclePlugin::ConsoleTesterMain(argc, argv);
}

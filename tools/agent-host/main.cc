/*
 * Parses the command line. A bad command line prints the error and the usage text and exits with
 * status 2, --help prints the usage text and exits with status 0, and anything else returns Run's
 * status.
 */
#include <iostream>

#include "host.h"

int main(int argc, char** argv) {
  agenthost::Options options;
  bool help = false;
  std::string error;
  if (!agenthost::ParseCommandLine(argc, argv, &options, &help, &error)) {
    std::cerr << "agent-host: " << error << "\n" << agenthost::Usage();
    return agenthost::kExitUsage;
  }
  if (help) {
    std::cout << agenthost::Usage();
    return agenthost::kExitOk;
  }
  return agenthost::Run(options, std::cout, std::cerr);
}

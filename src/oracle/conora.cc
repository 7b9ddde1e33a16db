// The console connection tester, exported by the plug-in as its unmangled
// main.
#include "oracle/console_tester.h"

extern "C" __attribute__((visibility("default"))) int main(int argc, char** argv) {
  return OraclePlugin::ConsoleTesterMain(argc, argv);
}

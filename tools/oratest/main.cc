// oratest CONNECT-STRING USER PASSWORD [command...]: see oracle/console_tester.h.
#include "oracle/console_tester.h"

int main(int argc, char** argv) { return OraclePlugin::ConsoleTesterMain(argc, argv); }

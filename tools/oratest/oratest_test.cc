// The oratest program against fixture files of the simulated instance.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "oracle/console_tester.h"

namespace {

struct Outcome {
  int status;
  std::string out;  // standard output, then standard error
};

// Runs the program through the shell; input goes to its standard input. An
// empty fixture leaves ORASIM_FIXTURE unset. errors names where standard
// error goes ("&1": into the output).
Outcome RunProgram(const std::string& fixture, const std::string& args, const std::string& input = "",
                   const std::string& errors = "&1") {
  const std::string environment =
      fixture.empty() ? "env -u ORASIM_FIXTURE" : "ORASIM_FIXTURE='" + std::string(TESTDATA_DIR) + "/" + fixture + "'";
  std::string command =
      "printf '" + input + "' | " + environment + " '" + ORATEST_PROGRAM + "' " + args + " 2>" + errors;
  Outcome o{-1, {}};
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return o;
  char buffer[4096];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) o.out.append(buffer, n);
  int status = pclose(pipe);
  o.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return o;
}

TEST(OratestProgramTest, ExactOutputAndStatus) {
  const std::string usage = OraclePlugin::ConsoleTesterUsage(ORATEST_PROGRAM);
  struct Case {
    const char* fixture;
    const char* args;
    const char* input;
    int status;
    std::string out;
  } cases[] = {
      {"orcl.fixture", "//localhost/ORCL SCOTT tiger", "", 0, "Successful discovery and connection.\n"},
      {"orcl.fixture", "@ORCL SYS - archivelog locked", "change_on_install\\n", 0,
       "ARCHIVELOG      yes\nLOCKED          yes\n"},
      {"orcl.fixture", "//localhost:1521/ORCL SYS change_on_install datafiles", "", 0,
       "TABLESPACE      SYSTEM\n    DATAFILE    /u01/oradata/ORCL/system01.dbf\n"
       "TABLESPACE      USERS\n    DATAFILE    /u01/oradata/ORCL/users01.dbf\n"
       "    DATAFILE    /u01/oradata/ORCL/users02.dbf\n"},
      {"orcl.fixture", "//localhost/ORCL SYS", "", 1, usage},
      {"orcl.fixture", "//localhost/ORCL SYS x locked lock", "", 2, "Unknown command: lock\n" + usage},
      {"orcl.fixture", "//localhost/ORCL SCOTT wrong", "", 249,
       "Could not connect to //localhost/ORCL. [ORA-01017: invalid username/password; logon denied]\n"},
      {"orcl.fixture", "@NOSUCH SYS change_on_install", "", 249,
       "Could not connect to //localhost/NOSUCH. [ORA-12514: TNS:listener does not currently know of service "
       "requested in connect descriptor]\n"},
      {"", "//localhost/ORCL SCOTT tiger", "", 249,
       "Could not connect to //localhost/ORCL. [ORA-12541: TNS:no listener (no simulated instance: ORASIM_FIXTURE "
       "is not set)]\n"},
      // Help on standard output, before anything else.
      {"", "--help", "", 0, usage},
      {"orcl.fixture", "-h", "", 0, usage},
  };
  for (const auto& c : cases) {
    Outcome o = RunProgram(c.fixture, c.args, c.input);
    EXPECT_EQ(o.status, c.status) << c.args;
    EXPECT_EQ(o.out, c.out) << c.args;
  }
  // Asked for, the usage goes to standard output; a short command line
  // writes it to standard error only.
  EXPECT_EQ(RunProgram("", "--help", "", "/dev/null").out, usage);
  EXPECT_EQ(RunProgram("", "//localhost/ORCL", "", "/dev/null").out, "");
}

TEST(OratestProgramTest, DatabaseErrorAfterLogin) {
  Outcome o = RunProgram("down.fixture", "//localhost/ORCL SYS change_on_install", "");
  EXPECT_EQ(o.status, 251);
  EXPECT_EQ(o.out.rfind("Connection error: ", 0), 0u) << o.out;
  EXPECT_NE(o.out.find("ORA-01034"), std::string::npos) << o.out;
  // The database's own closing line feed is not followed by another.
  EXPECT_EQ(o.out.find("\n\n"), std::string::npos) << o.out;
  EXPECT_EQ(o.out.back(), '\n');
}

}  // namespace

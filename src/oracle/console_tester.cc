/*
 * Implements the command-line tester behind the exported main. It checks the arguments and turns
 * them into a connect string, a user, a password and a set of command flags, then logs in through
 * OracleConnector and prints one line for each requested check to the output stream. Argument
 * errors go to the error stream before any connection is tried. Login, database and other failures
 * are reported on the output stream, each with its own exit status. The input, output and error
 * streams and the pause before unlocking can be replaced, so the whole flow can run against
 * in-memory streams.
 */
#include "oracle/console_tester.h"

#include <termios.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "oracle/connection_info.h"
#include "oracle/oracle_connector.h"
#include "platform/trace/trace.h"

namespace OraclePlugin {

namespace {

constexpr int kExitOk = 0;
constexpr int kExitUsage = 1;
constexpr int kExitUnknownCommand = 2;
constexpr int kExitNoLogin = 249;
constexpr int kExitUnknownError = 250;
constexpr int kExitDatabaseError = 251;
// Must agree with the "30 seconds" written into kUnlockWarning, which is fixed text and does not
// read this constant.
constexpr unsigned kUnlockPauseSeconds = 30;

// ConsoleTesterUsage replaces only the first "%s" with the program name by a plain string search;
// this text is never used as a printf format.
const char* const kUsage =
    "usage: %s CONNECT-STRING USER PASSWORD [command]\n"
    "\n"
    "  CONNECT-STRING indicates the database that will be connected to. This\n"
    "  will generally be in an Oracle Instant Client \"Easy Connect\" string:\n"
    "\n"
    "      //HOST[:PORT]/SERVICE-NAME\n"
    "\n"
    "  Alternatively, a database on the local system can be connected to by\n"
    "  using an 'at-service' string:\n"
    "\n"
    "    @SERVICE-NAME[:PORT]\n"
    "\n"
    "  One or more commands may be provided. If commands are provided, the\n"
    "  database connection will be as SYSDBA. If the user provided does not\n"
    "  have enough privileges for a SYSDBA connection, an error will occur.\n"
    "\n"
    "  Commands\n"
    "    archivelog      Verify the database is in ARCHIVELOG mode.\n"
    "    locked          See if any tablespaces are currently locked.\n"
    "    unlock          Unlock currently locked tablespaces.\n"
    "    tablespaces     Show the list of known tablespaces.\n"
    "    datafiles       Show the list of datafiles for all tablespaces.\n"
    "                    Implies \"tablespaces\".\n";

const char* const kUnlockWarning =
    "                          ***WARNING***\n"
    "\n"
    "Unlocking all tablespaces. This is very dangerous if a backup is in progress.\n"
    "\n"
    "Please ensure that no backup is ongoing.\n"
    "\n"
    "Press Ctrl-C or Ctrl-Break to cancel.\n"
    "\n"
    "The unlock will occur in 30 seconds...\n";

// kCommandCount is both the size of the flag arrays and MatchCommand's no-match result, so
// kCommandWords must stay in the enum's order.
enum Command { kArchivelog, kLocked, kUnlock, kTablespaces, kDatafiles, kCommandCount };
const char* const kCommandWords[kCommandCount] = {"archivelog", "locked", "unlock", "tablespaces", "datafiles"};

// Starts empty; while it is empty, Unlock falls back to sleep().
std::function<void(unsigned)>& UnlockPause() {
  static std::function<void(unsigned)> pause;
  return pause;
}

const char* yesno(bool value) { return value ? "yes" : "no"; }

// The database's message texts end in a line feed of their own; the lines
// that quote them are one line each.
std::string WithoutLineEnd(std::string message) {
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) message.pop_back();
  return message;
}

// The command an argument begins with; kCommandCount for none.
int MatchCommand(const char* argument) {
  // Prefix match in enum order: an argument matches when it begins with a whole command word, so
  // "datafilesX" selects datafiles, while "lock" matches nothing because it is shorter than
  // "locked".
  for (int c = 0; c < kCommandCount; ++c)
    if (std::strncmp(argument, kCommandWords[c], std::strlen(kCommandWords[c])) == 0) return c;
  return kCommandCount;
}

// "@SERVICE[:PORT]" is a service on this machine; anything else is used as
// it is.
std::string BuildConnectString(const std::string& argument) {
  // Example: "@ORCL:1522" gives service "ORCL" and port "1522", and "@ORCL" leaves the port empty;
  // the host is passed empty and EasyConnectURI builds the final string.
  if (argument.empty() || argument[0] != '@') return argument;
  std::string service = argument.substr(1);
  std::string port;
  size_t colon = service.find(':');
  if (colon != std::string::npos) {
    port = service.substr(colon + 1);
    service.erase(colon);
  }
  return OracleConnector::EasyConnectURI(service, "", port);
}

// One line from in, without its line end; no echo when in is a terminal.
std::string ReadPassword(FILE* in, FILE* err) {
  int fd = fileno(in);
  termios saved{};
  // Echo is turned off only for a terminal whose settings could be read; piped input is read as it
  // is, with no prompt.
  bool terminal = isatty(fd) && tcgetattr(fd, &saved) == 0;
  if (terminal) {
    termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    // TCSAFLUSH drops input typed before the change, so nothing typed earlier becomes part of the
    // password.
    tcsetattr(fd, TCSAFLUSH, &quiet);
    std::fputs("Password: ", err);
    std::fflush(err);
  }
  std::string password;
  // Stops at the first line feed or at end of input; with no line feed the rest of the input is
  // the password, and empty input gives an empty one.
  for (int ch; (ch = std::fgetc(in)) != EOF && ch != '\n';) password += static_cast<char>(ch);
  if (!password.empty() && password.back() == '\r') password.pop_back();
  if (terminal) {
    // Puts the saved settings back and prints the line feed that the unechoed Enter did not show.
    tcsetattr(fd, TCSAFLUSH, &saved);
    std::fputs("\n", err);
  }
  return password;
}

void Unlock(OracleConnector& connector, FILE* out) {
  // Checking first means that when nothing is locked there is neither a warning nor a pause.
  if (!connector.isAnyTablespaceLocked()) {
    std::fputs("No tablespaces locked.\n", out);
    return;
  }
  std::fputs(kUnlockWarning, out);
  std::fflush(out);
  // If the seam throws, the exception leaves Unlock before any tablespace is reset, and
  // ConsoleTesterMain turns it into status 250.
  if (UnlockPause()) UnlockPause()(kUnlockPauseSeconds);
  else sleep(kUnlockPauseSeconds);
  std::fputs("Unlocking...", out);
  // A dot is printed for every tablespace, locked or not; only the locked ones are reset.
  for (auto& name : connector.getTablespaceList()) {
    std::fputs(".", out);
    std::fflush(out);
    if (connector.isTablespaceLocked(name)) connector.resetTablespaceBackupMode(name.c_str(), true);
  }
  std::fputs("unlocked.\n", out);
}

// Checks run in a fixed order (archivelog, locked, tablespaces or datafiles, then unlock),
// whatever the order on the command line. Each runs at most once, because repeated words only set
// the same flag again.
int Run(const std::string& connectString, const std::string& user, const std::string& password,
        const bool (&commands)[kCommandCount], bool anyCommand, FILE* out) {
  OracleConnector connector(nullptr);
  // Any command asks for a SYSDBA session, so a user without that privilege fails login here only
  // when commands are given.
  _eOraPriv priv = anyCommand ? ORA_PRIV_SYSDBA : ORA_PRIV_NONE;
  if (!connector.login(user, password, connectString, priv)) {
    std::fprintf(out, "Could not connect to %s. [%s]\n", connectString.c_str(),
                 WithoutLineEnd(connector.m_lastError.message()).c_str());
    return kExitNoLogin;
  }
  connector.connect(user, password, connectString, priv);
  if (commands[kArchivelog]) std::fprintf(out, "ARCHIVELOG      %s\n", yesno(connector.isDbArchiveLogModeSet()));
  if (commands[kLocked]) std::fprintf(out, "LOCKED          %s\n", yesno(connector.isAnyTablespaceLocked()));
  // datafiles implies tablespaces: each TABLESPACE line is followed by its DATAFILE lines only
  // when datafiles was asked for.
  if (commands[kTablespaces] || commands[kDatafiles]) {
    for (auto& name : connector.getTablespaceList()) {
      std::fprintf(out, "TABLESPACE      %s\n", name.c_str());
      if (!commands[kDatafiles]) continue;
      for (const auto& file : connector.getDatafileList(name)) std::fprintf(out, "    DATAFILE    %s\n", file.c_str());
    }
  }
  if (commands[kUnlock]) Unlock(connector, out);
  connector.disconnect();
  // The success line is printed only for a plain discovery run without commands.
  if (!anyCommand) std::fputs("Successful discovery and connection.\n", out);
  return kExitOk;
}

}  // namespace

std::string ConsoleTesterUsage(const char* program) {
  const std::string text = kUsage;
  const size_t at = text.find("%s");
  if (at == std::string::npos) return text;
  // A null program leaves the name out. Passing "%s" gives back the template unchanged.
  return text.substr(0, at) + (program ? program : "") + text.substr(at + 2);
}

int ConsoleTesterMain(int argc, char** argv) { return ConsoleTesterMain(argc, argv, stdin, stdout, stderr); }

int ConsoleTesterMain(int argc, char** argv, FILE* in, FILE* out, FILE* err) {
  const char* program = argc > 0 && argv[0] ? argv[0] : "oratest";
  // Anything short of CONNECT-STRING, USER and PASSWORD, a lone --help included, gets the usage
  // and status 1.
  if (argc < 4) {
    std::fputs(ConsoleTesterUsage(program).c_str(), err);
    return kExitUsage;
  }
  csl::QVAppTracer tracer("oratest");
  bool commands[kCommandCount] = {};
  bool anyCommand = false;
  // Every command word is checked before the password is read or a connection is made, so an
  // unknown word never touches stdin or the database.
  for (int i = 4; i < argc; ++i) {
    int c = MatchCommand(argv[i]);
    if (c == kCommandCount) {
      std::fprintf(err, "Unknown command: %s\n", argv[i]);
      std::fputs(ConsoleTesterUsage(program).c_str(), err);
      return kExitUnknownCommand;
    }
    commands[c] = true;
    anyCommand = true;
  }
  std::string password = argv[3];
  if (password == "-") password = ReadPassword(in, err);
  int status;
  // Exceptions from anywhere in Run, including the unlock pause, become statuses here and are
  // reported on out, not err.
  try {
    status = Run(BuildConnectString(argv[1]), argv[2], password, commands, anyCommand, out);
  } catch (const OracleException& e) {
    std::fprintf(out, "Connection error: %s\n", WithoutLineEnd(e.getExMessage()).c_str());
    status = kExitDatabaseError;
  } catch (...) {
    std::fputs("Unknown connection error.\n", out);
    status = kExitUnknownError;
  }
  WipeSecret(password);
  std::fflush(out);
  return status;
}

namespace testing {
void SetUnlockPause(std::function<void(unsigned seconds)> pause) { UnlockPause() = std::move(pause); }
}  // namespace testing

}  // namespace OraclePlugin

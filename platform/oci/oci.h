// Database-access layer: connections, sessions, direct statements and
// row streams, with one typed error.
//
// This is the only door through which the Oracle plug-in and its tools reach
// a database. Behind it sits a simulated Oracle instance (platform/oci/
// simulator.h); a real client could later be put behind the same classes.
//
// Lifecycle of a connection:
//
//   oci::Connection c;
//   c.attach("//dbhost:1521/ORCL");              // reach the listener
//   c.beginSession(user, password, oci::Privilege::Sysdba);
//   c.execute("ALTER SYSTEM ARCHIVE LOG CURRENT");   // no rows
//   oci::Stream s(c, "SELECT name FROM v$database");  // 50 rows a fetch
//   while (!s.eof()) { std::string v; s >> v; }
//   s.close();
//   c.logoff();                                   // end session + detach
//
// Connect strings are Easy Connect addresses: "//host[:port]/service" or
// "host[:port]/service"; the port defaults to 1521.
//
// Every failure is an oci::Error. A database failure carries its ORA number
// and Oracle's message text ("ORA-01017: invalid username/password; logon
// denied", ending with a line feed as the client returns it; some errors have
// a second "ORA-" line), the statement text and, where the client knows it,
// a description of the variable involved. Failures of the layer itself (a
// read past the last row, reading a number column as text) have code 0.
//
// Which database is reached is decided by the simulator's setting, the
// environment variable ORASIM_FIXTURE naming a fixture file (see
// simulator.h), or by an instance a test or host installs in the process.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>

namespace oci {

enum class Privilege {
  Default,  // ordinary session
  Sysdba,   // SYSDBA session; the user must hold the privilege
};

// The error of every operation. The three texts are bounded as the client's
// buffers are: each limit below includes the terminating zero, so a text
// holds at most limit - 1 bytes; longer texts are cut.
class Error : public std::exception {
 public:
  static constexpr size_t kMessageLimit = 1000;
  static constexpr size_t kStatementLimit = 2048;
  static constexpr size_t kVariableLimit = 256;

  Error() = default;  // empty: code 0, no texts
  Error(int code, const std::string& message, const std::string& statement = std::string(),
        const std::string& variable = std::string());

  // ORA number (1017 for ORA-01017), 0 for a failure of the layer itself.
  int code() const { return code_; }
  // Oracle's text, "ORA-nnnnn: ..." with its line feeds.
  const std::string& message() const { return message_; }
  // The statement that failed; for a failed attach, the connect string.
  const std::string& statement() const { return statement_; }
  // The variable involved, empty when none.
  const std::string& variable() const { return variable_; }

  // The connector replaces these after a failed attach (connect string,
  // user); the limits still apply.
  void setStatement(const std::string& statement);
  void setVariable(const std::string& variable);

  const char* what() const noexcept override { return message_.c_str(); }

 private:
  int code_ = 0;
  std::string message_;
  std::string statement_;
  std::string variable_;
};

// Formats "ORA-nnnnn: text\n" for a code, with Oracle's text for the codes
// the simulator raises and a generic text for the others.
std::string OracleMessage(int code);

// Client-wide setup. Calling it is optional (attach does it) and repeating
// it is harmless; it reads the simulator's setting once.
class Environment {
 public:
  static void Initialize();
};

class Stream;

class Connection {
 public:
  Connection();
  // Ends an open session and detaches quietly; never throws.
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Reaches the listener of the connect string and the service behind it.
  // ORA-12541 when nothing listens there, ORA-12514 when the listener does
  // not know the service, ORA-12162 for a malformed connect string. A
  // connection that is already attached is detached first.
  void attach(const std::string& connectString);
  // Begins the session on the attached server. ORA-01017 for an unknown
  // user or a wrong password, ORA-01031 when SYSDBA is asked for and not
  // granted; the server stays attached after a refusal.
  void beginSession(const std::string& user, const std::string& password, Privilege privilege);
  // Ends the session, keeps the server attached. ORA-03114 without one.
  void endSession();
  // Detaches from the server (ending a session still open).
  void detach();
  // Ends the session and detaches. ORA-03114 when no session is open; the
  // connection is then left as it was.
  void logoff();

  bool attached() const;
  bool inSession() const;

  // Executes a statement directly; rows it might return are discarded.
  void execute(const std::string& statement);

 private:
  friend class Stream;
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The rows of one query, fetched from the server in batches of bufferRows
// rows. Values are read in order, column by column, row by row.
class Stream {
 public:
  static constexpr int kDefaultBufferRows = 50;

  Stream();  // closed
  // Opens the stream: executes the statement and fetches the first batch.
  Stream(Connection& connection, const std::string& statement, int bufferRows = kDefaultBufferRows);
  ~Stream();
  Stream(const Stream&) = delete;
  Stream& operator=(const Stream&) = delete;

  void open(Connection& connection, const std::string& statement, int bufferRows = kDefaultBufferRows);
  bool isOpen() const;
  void close();

  // True when no value is left to read. When the current batch is used up
  // and the server has more rows, this fetches the next batch.
  bool eof();

  // Reads the next value as text. Into a caller's buffer of size bytes, at
  // most size - 1 bytes and always terminated. A NULL reads as "".
  void readText(char* buffer, size_t size);
  std::string readText();
  // Reads the next value as a 32-bit integer; a NULL reads as 0.
  int32_t readInt();
  // True when the value read last was NULL.
  bool lastWasNull() const;

  Stream& operator>>(std::string& value);
  Stream& operator>>(int32_t& value);

  // Output columns of the statement (0 for a statement without rows).
  int columnCount() const;
  // Bytes the stream reserves for one value of output column n (counted
  // from 1), terminating zero included; 0 for a closed stream, n == 0 or a
  // column the statement does not have.
  size_t elementSize(int column) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace oci

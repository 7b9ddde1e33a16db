// The access layer's classes over the simulated instance of the process.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>

#include "platform/oci/oci.h"
#include "platform/oci/simulator.h"

namespace oci {
namespace {

// Strings shorter than limit are kept; longer ones keep limit-1 characters, so the result is
// always below limit. With limit 4, "abcd" becomes "abc".
std::string Cut(const std::string& s, size_t limit) { return s.size() < limit ? s : s.substr(0, limit - 1); }

struct Known {
  int code;
  const char* text;
};
// Texts for the codes that OracleMessage recognizes; any other code gets a generic text.
const Known kMessages[] = {
    {258, "manual archiving in NOARCHIVELOG mode must identify log"},
    {600, "internal error code, arguments: []"},
    {900, "invalid SQL statement"},
    {903, "invalid table name"},
    {904, "invalid identifier"},
    {936, "missing expression"},
    {942, "table or view does not exist"},
    {959, "tablespace does not exist"},
    {1017, "invalid username/password; logon denied"},
    {1031, "insufficient privileges"},
    {1109, "database not open"},
    {1123, "cannot start online backup; media recovery not enabled"},
    {1142, "cannot end online backup - none of the files are in backup"},
    {1146, "cannot start online backup - file is already in backup"},
    {1219, "database or pluggable database not open: queries allowed on fixed tables or views only"},
    {1555, "snapshot too old: rollback segment number  with name \"\" too small"},
    {1580, "error creating control backup file"},
    {1756, "quoted string not properly terminated"},
    {2142, "missing or invalid ALTER TABLESPACE option"},
    {3113, "end-of-file on communication channel"},
    {3114, "not connected to ORACLE"},
    {3217, "invalid option for alter of TEMPORARY TABLESPACE"},
    {12162, "TNS:net service name is incorrectly specified"},
    {12514, "TNS:listener does not currently know of service requested in connect descriptor"},
    {12541, "TNS:no listener"},
    {16000, "database or pluggable database open for read-only access"},
};

// The process-wide simulated instance, read and replaced only under gRegistryMutex, by Current and
// Install.
std::mutex gRegistryMutex;
std::shared_ptr<sim::Instance> gInstalled;

}  // namespace

Error::Error(int code, const std::string& message, const std::string& statement, const std::string& variable)
    : code_(code),
      message_(Cut(message, kMessageLimit)),
      statement_(Cut(statement, kStatementLimit)),
      variable_(Cut(variable, kVariableLimit)) {}

void Error::setStatement(const std::string& statement) { statement_ = Cut(statement, kStatementLimit); }
void Error::setVariable(const std::string& variable) { variable_ = Cut(variable, kVariableLimit); }

std::string OracleMessage(int code) {
  const char* text = "error signalled by the simulated instance";
  // The whole table is scanned, and the last matching entry's text wins.
  for (const auto& k : kMessages)
    if (k.code == code) text = k.text;
  char head[16];
  // "%05d" zero-pads the code, so 942 gives "ORA-00942: table or view does not exist\n".
  std::snprintf(head, sizeof head, "ORA-%05d: ", code);
  return head + std::string(text) + "\n";
}

namespace sim {

std::shared_ptr<Instance> Current() {
  std::lock_guard<std::mutex> lock(gRegistryMutex);
  // Once installed, the instance is reused. An unset or empty variable returns null and caches
  // nothing, so a later call checks the variable again.
  if (gInstalled) return gInstalled;
  const char* path = std::getenv(kFixtureVariable);
  if (!path || !*path) return nullptr;
  try {
    // If loading fails, make_shared throws before the assignment, so gInstalled stays empty and
    // the error is rethrown as an Error with code 0.
    gInstalled = std::make_shared<Instance>(LoadFixture(path));
  } catch (const FixtureError& e) {
    throw Error(0, std::string("simulated instance: ") + e.what());
  }
  return gInstalled;
}

void Install(std::shared_ptr<Instance> instance) {
  std::lock_guard<std::mutex> lock(gRegistryMutex);
  // Installing null makes Current fall back to the environment variable. Connections already
  // attached hold their own shared_ptr, so they keep the previous instance.
  gInstalled = std::move(instance);
}

}  // namespace sim

// Current is called only for its effect: it loads and caches the fixture, or throws the fixture's
// error, before any connection is made.
void Environment::Initialize() { sim::Current(); }

// ---- Connection ----

struct Connection::Impl {
  std::shared_ptr<sim::Instance> instance;  // set while attached
  int session = 0;
};

Connection::Connection() : impl_(std::make_unique<Impl>()) {}

// detach can throw from endSession, and a destructor must not let that out, so every error is
// swallowed here.
Connection::~Connection() {
  try {
    detach();
  } catch (...) {
  }
}

void Connection::attach(const std::string& connectString) {
  // Attaching again first ends any open session and drops the previous instance.
  detach();
  std::shared_ptr<sim::Instance> instance = sim::Current();
  // Nothing listens anywhere without an instance: the message says why.
  if (!instance) {
    // The error carries the connect string as its statement.
    throw Error(12541, "ORA-12541: TNS:no listener (no simulated instance: " + std::string(sim::kFixtureVariable) +
                           " is not set)\n", connectString);
  }
  // The instance is kept only after Attach returns, so if Attach throws the connection stays
  // detached.
  instance->Attach(connectString);
  impl_->instance = instance;
}

void Connection::beginSession(const std::string& user, const std::string& password, Privilege privilege) {
  if (!impl_->instance) throw Error(3114, OracleMessage(3114));
  // Each connection holds at most one session; a second beginSession fails with code 0 rather than
  // replacing the first.
  if (impl_->session != 0) throw Error(0, "a session is already open on this connection\n");
  // Only Sysdba is told apart; every other privilege is passed as false.
  impl_->session = impl_->instance->BeginSession(user, password, privilege == Privilege::Sysdba);
}

void Connection::endSession() {
  // Ending a session when none is open raises 3114, the same code as for a connection that is not
  // attached.
  if (impl_->session == 0) throw Error(3114, OracleMessage(3114));
  impl_->instance->EndSession(impl_->session);
  impl_->session = 0;
}

void Connection::detach() {
  // An open session is ended before the instance is released. If endSession throws, the instance
  // is kept. With neither a session nor an instance, detach does nothing.
  if (impl_->session != 0) endSession();
  impl_->instance.reset();
}

void Connection::logoff() {
  // logoff differs from detach only in requiring an open session.
  if (impl_->session == 0) throw Error(3114, OracleMessage(3114));
  detach();
}

bool Connection::attached() const { return impl_->instance != nullptr; }
bool Connection::inSession() const { return impl_->session != 0; }

void Connection::execute(const std::string& statement) {
  // The statement is recorded in the error.
  if (impl_->session == 0) throw Error(3114, OracleMessage(3114), statement);
  impl_->instance->Run(impl_->session, statement);
}

// ---- Stream ----

struct Stream::Impl {
  std::shared_ptr<sim::Instance> instance;
  sim::Result result;
  // How many more rows each fetch makes readable.
  size_t bufferRows = Stream::kDefaultBufferRows;
  size_t fetched = 0;  // rows delivered to the client so far
  size_t next = 0;     // index of the next value, row-major
  bool lastNull = false;
  std::string statement;

  // Each fetch counts one round trip on the instance and adds up to bufferRows rows, capped at the
  // result size. With 25 rows and 10 per fetch, the counts go 10, 20, 25.
  void fetch() {
    instance->CountFetch();
    fetched = std::min(result.rows.size(), fetched + bufferRows);
  }
};

Stream::Stream() = default;

Stream::Stream(Connection& connection, const std::string& statement, int bufferRows) {
  open(connection, statement, bufferRows);
}

Stream::~Stream() = default;

void Stream::open(Connection& connection, const std::string& statement, int bufferRows) {
  close();
  // A stream needs an open session. close() has already run, so if this throws, the stream stays
  // closed.
  if (connection.impl_->session == 0) throw Error(3114, OracleMessage(3114), statement);
  auto impl = std::make_unique<Impl>();
  impl->instance = connection.impl_->instance;
  // Buffer sizes below 1 become 1.
  impl->bufferRows = static_cast<size_t>(std::max(1, bufferRows));
  impl->statement = statement;
  // The statement runs at once and the first batch is fetched here. impl_ is set only afterwards,
  // so a failing statement leaves the stream closed.
  impl->result = impl->instance->Run(connection.impl_->session, statement);
  impl->fetch();
  impl_ = std::move(impl);
}

bool Stream::isOpen() const { return impl_ != nullptr; }

void Stream::close() { impl_.reset(); }

// Reaching the end of the fetched rows while more remain triggers the next fetch. With 2 columns
// and 10 rows fetched, eof fetches when next reaches 20. A result without columns is at its end at
// once.
bool Stream::eof() {
  if (!impl_) return true;
  size_t columns = impl_->result.columns.size();
  if (columns == 0) return true;
  size_t row = impl_->next / columns;
  if (row < impl_->fetched) return false;
  if (impl_->fetched < impl_->result.rows.size()) {
    impl_->fetch();
    return false;
  }
  return true;
}

namespace {
// eof is checked first so that a batch boundary fetches before indexing, and so columns is nonzero
// below. A type mismatch throws before next advances, so the value can be read again with the
// right type.
const sim::Cell& NextCell(Stream& stream, sim::Result& result, size_t& next, const std::string& statement,
                          bool wantNumber) {
  if (stream.eof()) throw Error(0, "read past the last row\n", statement);
  size_t columns = result.columns.size();
  size_t column = next % columns;
  if (result.columns[column].number != wantNumber)
    throw Error(0,
                std::string("incompatible types: column ") + std::to_string(column + 1) + " is " +
                    (wantNumber ? "text, read as a number\n" : "a number, read as text\n"),
                statement);
  const sim::Cell& cell = result.rows[next / columns][column];
  ++next;
  return cell;
}
}  // namespace

std::string Stream::readText() {
  if (!impl_) throw Error(0, "the stream is not open\n");
  const sim::Cell& cell = NextCell(*this, impl_->result, impl_->next, impl_->statement, false);
  // The null flag is kept for lastWasNull; a null reads as empty text.
  impl_->lastNull = cell.null;
  return cell.null ? std::string() : cell.text;
}

// At most size-1 bytes are copied and a terminator is added, so "abcdef" into size 4 gives "abc".
// A null buffer or size 0 still consumes the value.
void Stream::readText(char* buffer, size_t size) {
  std::string value = readText();
  if (!buffer || size == 0) return;
  size_t n = std::min(value.size(), size - 1);
  std::memcpy(buffer, value.data(), n);
  buffer[n] = '\0';
}

int32_t Stream::readInt() {
  if (!impl_) throw Error(0, "the stream is not open\n");
  const sim::Cell& cell = NextCell(*this, impl_->result, impl_->next, impl_->statement, true);
  impl_->lastNull = cell.null;
  // A null reads as 0, and lastWasNull tells it apart from a real 0.
  if (cell.null) return 0;
  // An out-of-range value throws after next has advanced, so that value is consumed.
  if (cell.number > std::numeric_limits<int32_t>::max() || cell.number < std::numeric_limits<int32_t>::min())
    throw Error(0, "numeric value does not fit in 32 bits\n", impl_->statement);
  return static_cast<int32_t>(cell.number);
}

// Gives false when the stream is not open.
bool Stream::lastWasNull() const { return impl_ && impl_->lastNull; }

Stream& Stream::operator>>(std::string& value) {
  value = readText();
  return *this;
}

Stream& Stream::operator>>(int32_t& value) {
  value = readInt();
  return *this;
}

int Stream::columnCount() const { return impl_ ? static_cast<int>(impl_->result.columns.size()) : 0; }

size_t Stream::elementSize(int column) const {
  // Columns are numbered from 1; a closed stream or an out-of-range column gives 0.
  if (!impl_ || column < 1 || column > columnCount()) return 0;
  return impl_->result.columns[static_cast<size_t>(column - 1)].elementSize;
}

}  // namespace oci

// The simulated vault: a vault's state in a folder, served over TLS on a
// loopback port with the protocol of protocol.h, with fault injection and a
// call log. Tests run it on threads of their own process; tools/vaultsim
// runs it as a separate process.
//
// State folder of one vault:
//   vault.txt                          identity, feature, alternate, fallback,
//                                      address, login and fault lines
//   computers/<cid>/computer.txt       the computer line
//   computers/<cid>/files/<name>       the computer's files (global and agent
//                                      configuration, schedule, uploads)
//   computers/<cid>/tasks/<tid>/task.txt   the task line and its safesets
//   computers/<cid>/tasks/<tid>/files/<name>   the task's files (job file,
//                                      status file, uploads)
//   computers/<cid>/tasks/<tid>/listings/<8 digits>.txt   a safeset's files
//   calls.log                          one line per request (secrets masked)
//
// Lines (blank-separated words; blanks, '%', '=' and control bytes inside a
// word are written %XX):
//   id <vault id>            version <major>.<minor>.<patch>     state <n>
//   capabilities <lvr,delta,binding,fallback or ->
//   lvr-status <n> <token>   feature <name> <value>
//   alternate <address> <port>          fallback <address>
//   address <a node name the vault answers to besides 127.0.0.1, localhost>
//   bind-new <address>       tasks created from now on are bound to it
//   login <account> <user> <salt>:<SHA-256 hex of salt + password>
//   computer <cid> [location= name= node= domain= ip= os= osversion=
//            agentversion= agenttype=]
//   task <cid> <tid> <name> [bound=<address>]
//   safeset <cid> <tid> <number> [flags= peripheral= size= active=]
//   entry <cid> <tid> <number> <type> <size> <path>
//   fault <operation> <kind> [at=<n>] [value=<v>]
// A fixture description (vaultsim make-fixture) holds the same lines after
// "vault <folder>", and also:
//   file <cid> <tid or -> <name> <text>        filebytes <cid> <tid or -> <name> <count>
//   login <account> <user> env:<VARIABLE>      (the password from the environment)
//
// <folder>/faults.txt, when present, holds further fault lines; a server
// reads it again at each new connection once it changed, so faults can be
// set while a vault runs in another process.
//
// Faults apply to an operation (a procedure name of ProcedureName, or
// "connect") at its at-th call on this vault (counted over every session;
// 0 or none: every call). Kinds:
//   connect: unreachable (the connection is closed before TLS), newcert (the
//            vault shows its second key)
//   login: refuse (value -1, -2 or rejected), vaultid (value: the id reported)
//   any: drop (the reply is cut after value bytes, default 0, and the socket
//        closed), stall (no answer until the client goes), hold (as stall,
//        and the hold callback is told "<operation> <n>"), answer (value
//        replaces the operation's answer)
//   Catalogs: count17;  Download: shortchunk, bigchunk, cut (the transfer
//   ends at this chunk, the file's whole size still stated);  FilesAll: damaged;
//   Upload: diskfull;  ComputerList, TaskList: endless (the listing starts
//   over after its last record and always says more follow)
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/client/catalog.h"
#include "platform/client/synchset.h"
#include "platform/client/vault_records.h"

namespace vaultnet {
class Channel;
class ServerContext;
}  // namespace vaultnet

namespace vaultsim {

struct Fault {
  std::string op;
  std::string kind;
  int at = 0;
  std::string value;
};

struct CallRecord {
  std::string op;
  std::vector<std::string> args;  // secrets as "***", byte blocks as "<n bytes>"
  std::string Line() const;
};

struct SimSafeset {
  VSynchEntry entry;
  std::vector<VCatalogEntry> files;
};

struct SimTask {
  TaskInfo_t info;
  std::string bound;
  std::vector<SimSafeset> safesets;
};

struct SimComputer {
  ComputerInfo_t info;
  int agentType = 0;
  std::vector<SimTask> tasks;
};

struct Identity {
  std::string id;
  uint32_t version = (9u << 16) | (4u << 8) | 1u;
  int32_t state = 4;
  uint32_t capabilities = 0;
  int32_t lvrStatus = 1;
  std::string lvrToken;
  std::map<std::string, std::string> features;
  std::vector<std::pair<std::string, uint16_t>> alternates;
  std::vector<std::string> fallbacks;
  std::vector<std::string> addresses;
  std::string newTaskBound;  // the bound address of every task created
  std::string account;
  std::string user;
  std::string passwordHash;  // salt:hex
};

// One vault's state. Every member function locks the vault.
class Vault {
 public:
  explicit Vault(std::string dir);

  const std::string& dir() const { return dir_; }
  // Reads the folder (false with a reason when a line is wrong).
  bool Load(std::string* error);
  // Writes the folder (the files of computers and tasks stay).
  bool Save(std::string* error);
  // Applies one state or description line.
  bool ApplyLine(const std::string& line, std::string* error);

  // Builders for tests.
  void SetIdentity(const std::string& id, uint32_t version = (9u << 16) | (4u << 8) | 1u);
  void SetLogin(const std::string& account, const std::string& user, const std::string& password);
  void SetCapabilities(uint32_t bits);
  void SetFeature(const std::string& name, const std::string& value);
  // Binds every task created from now on to address ("" binds none).
  void SetNewTaskBinding(const std::string& address);
  ComputerInfo_t& AddComputer(const std::string& cid, const std::string& name);
  TaskInfo_t& AddTask(const std::string& cid, const std::string& tid, const std::string& name);
  void AddSafeset(const std::string& cid, const std::string& tid, uint32_t number, uint32_t peripheral = 0x10204);
  void AddListingEntry(const std::string& cid, const std::string& tid, uint32_t number, const VCatalogEntry& entry);
  // Writes a file of a computer (tid empty) or task; false for an unsafe name.
  bool PutFile(const std::string& cid, const std::string& tid, const std::string& name, const std::string& data);
  std::string FilePath(const std::string& cid, const std::string& tid, const std::string& name) const;

  void AddFault(const Fault& fault);
  // Drops every fault (those of faults.txt come back when the file changes).
  void ClearFaults();
  // Reads faults.txt again when it changed since the last read.
  void RefreshFaultFile();
  std::vector<CallRecord> Calls() const;
  Identity GetIdentity() const;
  std::vector<SimComputer> Computers() const;

  // For the server.
  friend class Connection;
  friend class VaultServer;
  std::mutex& lock() const { return lock_; }

 private:
  bool ApplyLineLocked(const std::vector<std::string>& words, std::string* error);
  SimComputer* FindComputer(const std::string& cid);
  SimTask* FindTask(const std::string& cid, const std::string& tid);
  const Fault* MatchFault(const std::string& op, int* count);
  void LogCall(const CallRecord& record);
  bool SaveLocked(std::string* error);

  std::string dir_;
  mutable std::mutex lock_;
  Identity identity_;
  std::vector<SimComputer> computers_;
  std::vector<Fault> faults_;
  std::vector<Fault> fileFaults_;
  std::string faultFileText_;
  std::map<std::string, int> counts_;
  std::vector<CallRecord> calls_;
};

// Test keys of a server (tls.h MakeTestPki).
struct KeyFiles {
  std::string cert, key;    // shown normally
  std::string cert2, key2;  // shown under the newcert fault
  static KeyFiles In(const std::string& dir);
};

// Serves one vault on one loopback port.
class VaultServer {
 public:
  VaultServer(Vault* vault, KeyFiles keys);
  ~VaultServer();
  // port 0: a free port. false with a reason.
  bool Start(int port, std::string* error);
  // The loopback address to listen on before Start (default 127.0.0.1;
  // the test keys also name 127.0.0.2, so that a test can serve vaults
  // under two addresses).
  void SetAddress(const std::string& address) { address_ = address; }
  int port() const { return port_; }
  void Stop();
  // Told "<operation> <n>" when a hold fault is reached (from a server thread).
  void SetHoldCallback(std::function<void(const std::string&)> callback);
  // Called with each call's log line (vaultsim prints them).
  void SetCallCallback(std::function<void(const std::string&)> callback);

 private:
  friend class Connection;
  void AcceptLoop();
  void Serve(int fd, const std::shared_ptr<std::atomic<bool>>& done);
  bool WaitUntilGone(vaultnet::Channel& channel);

  Vault* vault_;
  KeyFiles keys_;
  std::unique_ptr<vaultnet::ServerContext> context_, context2_;
  int listenFd_ = -1;
  int port_ = 0;
  std::string address_ = "127.0.0.1";
  std::atomic<bool> stopping_{false};
  std::thread acceptThread_;
  std::mutex connectionsLock_;
  struct Served {
    std::thread thread;
    std::shared_ptr<vaultnet::Channel> channel;
    std::shared_ptr<std::atomic<bool>> done;
  };
  std::vector<Served> connections_;
  std::vector<int> pendingFds_;
  std::function<void(const std::string&)> onHold_, onCall_;
};

// The request decoder of the vault: splits a request body by the
// procedure's argument layout. false: unknown procedure (*known false) or
// malformed arguments.
struct Request {
  uint32_t procedure = 0;
  uint32_t call = 0;
  struct Arg {
    bool number = false;
    uint32_t value = 0;
    std::string text;
  };
  std::vector<Arg> args;
  const std::string& Text(size_t i) const;
  uint32_t Number(size_t i) const;
};
bool DecodeRequest(const std::string& body, Request* out, bool* known);

// Writes the folders of a fixture description under baseDir. false with a
// reason (and the line number).
bool MakeFixture(const std::string& description, const std::string& baseDir, std::string* error);

// Salted password hash "salt:hex" and its check.
std::string HashPassword(const std::string& password);
bool CheckPassword(const std::string& hash, const std::string& password);

// %XX escaping of a word of the state lines.
std::string EscapeWord(const std::string& text);
std::string UnescapeWord(const std::string& text);

}  // namespace vaultsim

// vaultsim: runs simulated vaults as a separate process.
//
//   vaultsim make-keys DIR                 test CA and keys (tls.h MakeTestPki)
//   vaultsim make-fixture DESCRIPTION DIR  vault folders from a description
//                                          (sample.fixture beside this file)
//   vaultsim hash-password                 salt:hash of the password on stdin
//   vaultsim serve KEYDIR FOLDER[:PORT][@ADDRESS]...
//                                          serves each vault folder on its
//                                          port (none: a free one) and
//                                          loopback address (default
//                                          127.0.0.1) until SIGTERM, SIGINT
//                                          or stdin closes
//   vaultsim calls FOLDER                  prints the folder's call log
//
// serve prints "LISTEN <folder> <port>" per vault once all listen, then
// "CALL <folder>: <call>" per request and "HOLD <folder> <operation> <n>"
// when a hold fault is reached (each line flushed).
#include <poll.h>
#include <sys/stat.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/vault/simvault.h"
#include "platform/vault/tls.h"

namespace {

// Held by Say so that each output line is written whole, even if Say is called from more than one
// thread.
std::mutex g_out;
// Set only by the signal handler in Serve; it is atomic so the polling loop sees the write.
std::atomic<bool> g_stop{false};

// Adds the newline and flushes at once, so a parent reading the pipe gets each LISTEN, CALL or
// HOLD line as it happens.
void Say(const std::string& line) {
  std::lock_guard<std::mutex> lock(g_out);
  std::fputs((line + "\n").c_str(), stdout);
  std::fflush(stdout);
}

constexpr const char* kUsage =
    "usage: vaultsim make-keys DIR                 test CA and keys into the folder DIR\n"
    "       vaultsim make-fixture DESCRIPTION DIR  vault folders from a description\n"
    "                                              (a sample: tools/vaultsim/sample.fixture)\n"
    "       vaultsim hash-password                 salt:hash of the password on stdin\n"
    "       vaultsim serve KEYDIR FOLDER[:PORT][@ADDRESS]...\n"
    "                                              serves each vault folder (PORT 1 to 65535,\n"
    "                                              none: a free one) until SIGTERM, SIGINT or\n"
    "                                              the end of stdin\n"
    "       vaultsim calls FOLDER                  the folder's call log\n";

// Exit code 2 marks a usage mistake; Fail returns 1 for a runtime failure.
int Usage() {
  std::cerr << kUsage;
  return 2;
}

int Fail(const std::string& why) {
  std::cerr << "vaultsim: " << why << "\n";
  return 1;
}

// An existing folder, or the reason it is not one.
bool IsFolder(const std::string& path, std::string* why) {
  // Fills why with the stat error text, such as a missing path, or with a note that the path is
  // not a directory.
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) {
    *why = path + ": " + std::strerror(errno);
    return false;
  }
  if (!S_ISDIR(st.st_mode)) {
    *why = path + ": not a folder";
    return false;
  }
  return true;
}

struct ServeSpec {
  std::string folder;
  std::string address;
  int port = 0;
};

// FOLDER[:PORT][@ADDRESS]; false with the reason.
bool ParseServeSpec(const std::string& spec, ServeSpec* out, std::string* why) {
  out->folder = spec;
  size_t at = out->folder.rfind('@');
  if (at != std::string::npos) {
    out->address = out->folder.substr(at + 1);
    out->folder.erase(at);
  }
  size_t colon = out->folder.rfind(':');
  if (colon != std::string::npos) {
    const std::string port = out->folder.substr(colon + 1);
    out->folder.erase(colon);
    // The length limit of five digits comes before std::stoi, so a long digit run cannot throw.
    // "0" and "65536" still fail the range check.
    if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos ||
        std::stoi(port) < 1 || std::stoi(port) > 65535) {
      *why = "bad port \"" + port + "\" in " + spec + " (1 to 65535)";
      return false;
    }
    out->port = std::stoi(port);
  }
  // The folder must exist even when the port part is valid.
  return IsFolder(out->folder, why);
}

// Every spec is parsed and checked before any vault loads, so one bad argument starts nothing.
// vaults and servers grow together, so index i pairs a server with its vault. servers is declared
// after vaults, so it is destroyed first and no server outlives the vault it points to.
int Serve(const std::string& keyDir, const std::vector<std::string>& specs) {
  std::string why;
  if (!IsFolder(keyDir, &why)) return Fail(why);
  std::vector<ServeSpec> parsed(specs.size());
  for (size_t i = 0; i < specs.size(); ++i) {
    if (!ParseServeSpec(specs[i], &parsed[i], &why)) return Fail(why);
  }
  std::vector<std::unique_ptr<vaultsim::Vault>> vaults;
  std::vector<std::unique_ptr<vaultsim::VaultServer>> servers;
  for (const ServeSpec& one : parsed) {
    const std::string& folder = one.folder;
    const std::string& address = one.address;
    const int port = one.port;
    auto vault = std::make_unique<vaultsim::Vault>(folder);
    std::string error;
    if (!vault->Load(&error)) {
      std::cerr << "vaultsim: " << error << "\n";
      return 1;
    }
    // KeyDir must already hold the files that make-keys writes.
    auto server = std::make_unique<vaultsim::VaultServer>(vault.get(), vaultsim::KeyFiles::In(keyDir));
    if (!address.empty()) server->SetAddress(address);
    server->SetCallCallback([](const std::string& line) { Say("CALL " + line); });
    // Captures the folder by value, because the HOLD line names the folder itself.
    server->SetHoldCallback([folder](const std::string& what) { Say("HOLD " + folder + " " + what); });
    if (!server->Start(port, &error)) {
      std::cerr << "vaultsim: " << error << "\n";
      return 1;
    }
    vaults.push_back(std::move(vault));
    servers.push_back(std::move(server));
  }
  // Printed only after every server has started. With port 0, port() reports the port that was
  // actually bound.
  for (size_t i = 0; i < servers.size(); ++i) Say("LISTEN " + vaults[i]->dir() + " " + std::to_string(servers[i]->port()));
  // sa_flags stays zero, so a signal also interrupts poll. The loop then rechecks g_stop, and the
  // 200 ms timeout limits the delay in any case.
  struct sigaction action {};
  action.sa_handler = [](int) { g_stop = true; };
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
  while (!g_stop) {
    pollfd p{0, POLLIN, 0};
    int r = poll(&p, 1, 200);
    if (r > 0) {
      char buf[256];
      // Whatever stdin sends is thrown away. Only end of file or a read error ends the loop.
      if (read(0, buf, sizeof buf) <= 0) break;  // stdin closed: the parent is gone
    }
  }
  // Each server is stopped before the vaults and servers are destroyed on return.
  for (auto& s : servers) s->Stop();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Each command needs an exact argument count, except serve, which takes one or more specs after
  // KEYDIR.
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) return Usage();
  const std::string& command = args[0];
  if (command == "--help" || command == "-h") {
    std::cout << kUsage;
    return 0;
  }
  std::string error;
  if (command == "make-keys" && args.size() == 2) {
    if (!IsFolder(args[1], &error)) return Fail(error);
    if (!vaultnet::MakeTestPki(args[1], &error)) {
      std::cerr << "vaultsim: " << error << "\n";
      return 1;
    }
    return 0;
  }
  if (command == "make-fixture" && args.size() == 3) {
    std::ifstream in(args[1]);
    if (!in) {
      std::cerr << "vaultsim: cannot read " << args[1] << ": " << std::strerror(errno) << "\n";
      return 1;
    }
    std::ostringstream text;
    // Reads the whole description file into memory before it is parsed.
    text << in.rdbuf();
    if (!vaultsim::MakeFixture(text.str(), args[2], &error)) {
      std::cerr << "vaultsim: " << args[1] << ": " << error << "\n";
      return 1;
    }
    return 0;
  }
  if (command == "hash-password" && args.size() == 1) {
    std::string password;
    // Only the first line of stdin is read, without its newline. Empty input hashes an empty
    // password.
    std::getline(std::cin, password);
    std::cout << vaultsim::HashPassword(password) << "\n";
    return 0;
  }
  if (command == "serve" && args.size() >= 3) {
    return Serve(args[1], std::vector<std::string>(args.begin() + 2, args.end()));
  }
  if (command == "calls" && args.size() == 2) {
    if (!IsFolder(args[1], &error)) return Fail(error);
    // If calls.log is absent, nothing is printed and the exit code is still 0.
    std::ifstream in(args[1] + "/calls.log");
    std::cout << in.rdbuf();
    return 0;
  }
  // This is reached for a known command given the wrong number of arguments. That case falls
  // through to the usage text, while an unknown name gets its own message.
  if (command != "make-keys" && command != "make-fixture" && command != "hash-password" && command != "serve" &&
      command != "calls") {
    std::cerr << "vaultsim: unknown command \"" << command << "\" (see vaultsim --help)\n";
    return 2;
  }
  return Usage();
}

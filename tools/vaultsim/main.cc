// vaultsim: runs simulated vaults as a separate process.
//
//   vaultsim make-keys DIR                 test CA and keys (tls.h MakeTestPki)
//   vaultsim make-fixture DESCRIPTION DIR  vault folders from a description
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
#include <signal.h>
#include <unistd.h>

#include <atomic>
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

std::mutex g_out;
std::atomic<bool> g_stop{false};

void Say(const std::string& line) {
  std::lock_guard<std::mutex> lock(g_out);
  std::fputs((line + "\n").c_str(), stdout);
  std::fflush(stdout);
}

int Usage() {
  std::cerr << "usage: vaultsim make-keys DIR | make-fixture DESCRIPTION DIR | hash-password |\n"
               "       serve KEYDIR FOLDER[:PORT][@ADDRESS]... | calls FOLDER\n";
  return 2;
}

int Serve(const std::string& keyDir, const std::vector<std::string>& specs) {
  std::vector<std::unique_ptr<vaultsim::Vault>> vaults;
  std::vector<std::unique_ptr<vaultsim::VaultServer>> servers;
  for (const std::string& spec : specs) {
    std::string folder = spec;
    std::string address;
    size_t at = folder.rfind('@');
    if (at != std::string::npos) {
      address = folder.substr(at + 1);
      folder.erase(at);
    }
    int port = 0;
    size_t colon = folder.rfind(':');
    if (colon != std::string::npos) {
      port = std::atoi(folder.c_str() + colon + 1);
      folder.erase(colon);
    }
    auto vault = std::make_unique<vaultsim::Vault>(folder);
    std::string error;
    if (!vault->Load(&error)) {
      std::cerr << "vaultsim: " << error << "\n";
      return 1;
    }
    auto server = std::make_unique<vaultsim::VaultServer>(vault.get(), vaultsim::KeyFiles::In(keyDir));
    if (!address.empty()) server->SetAddress(address);
    server->SetCallCallback([](const std::string& line) { Say("CALL " + line); });
    server->SetHoldCallback([folder](const std::string& what) { Say("HOLD " + folder + " " + what); });
    if (!server->Start(port, &error)) {
      std::cerr << "vaultsim: " << error << "\n";
      return 1;
    }
    vaults.push_back(std::move(vault));
    servers.push_back(std::move(server));
  }
  for (size_t i = 0; i < servers.size(); ++i) Say("LISTEN " + vaults[i]->dir() + " " + std::to_string(servers[i]->port()));
  struct sigaction action {};
  action.sa_handler = [](int) { g_stop = true; };
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
  while (!g_stop) {
    pollfd p{0, POLLIN, 0};
    int r = poll(&p, 1, 200);
    if (r > 0) {
      char buf[256];
      if (read(0, buf, sizeof buf) <= 0) break;  // stdin closed: the parent is gone
    }
  }
  for (auto& s : servers) s->Stop();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) return Usage();
  const std::string& command = args[0];
  std::string error;
  if (command == "make-keys" && args.size() == 2) {
    if (!vaultnet::MakeTestPki(args[1], &error)) {
      std::cerr << "vaultsim: " << error << "\n";
      return 1;
    }
    return 0;
  }
  if (command == "make-fixture" && args.size() == 3) {
    std::ifstream in(args[1]);
    if (!in) {
      std::cerr << "vaultsim: cannot read " << args[1] << "\n";
      return 1;
    }
    std::ostringstream text;
    text << in.rdbuf();
    if (!vaultsim::MakeFixture(text.str(), args[2], &error)) {
      std::cerr << "vaultsim: " << args[1] << ": " << error << "\n";
      return 1;
    }
    return 0;
  }
  if (command == "hash-password" && args.size() == 1) {
    std::string password;
    std::getline(std::cin, password);
    std::cout << vaultsim::HashPassword(password) << "\n";
    return 0;
  }
  if (command == "serve" && args.size() >= 3) {
    return Serve(args[1], std::vector<std::string>(args.begin() + 2, args.end()));
  }
  if (command == "calls" && args.size() == 2) {
    std::ifstream in(args[1] + "/calls.log");
    std::cout << in.rdbuf();
    return 0;
  }
  return Usage();
}

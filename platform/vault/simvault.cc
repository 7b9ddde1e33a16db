/*
 * Simulates a backup vault for client tests. Vault holds identity, computers, tasks, safesets,
 * files and injected faults in memory under one mutex and mirrors them to a folder tree of text
 * lines that Load reads back. VaultServer accepts loopback TLS connections on one thread per
 * connection, and each thread feeds framed requests to a Connection. Connection decodes a request
 * by its procedure's layout, logs it, applies any fault matched for that procedure, and writes the
 * reply with Writer as big-endian words and length-prefixed texts. Listing calls keep their
 * cursors in the Connection, so a call with an empty name or a zero first flag continues where the
 * previous one stopped, and MakeFixture turns a line description into vault folders.
 */
#include "platform/vault/simvault.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/crypto.h>
#include <openssl/rand.h>
#include <openssl/sha.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/client/filename.h"
#include "platform/client/sysfile.h"
#include "platform/vault/protocol.h"
#include "platform/vault/tls.h"

namespace fs = std::filesystem;
namespace proto = vaultproto;

namespace vaultproto {
// The name used in the call log and matched against a fault's op; a procedure with no case here is
// "?".
const char* ProcedureName(uint32_t procedure) {
  switch (procedure) {
    case kLogin: return "Login";
    case kLogout: return "Logout";
    case kAssign: return "Assign";
    case kDeassign: return "Deassign";
    case kTimeConfig: return "TimeConfig";
    case kCatalogs: return "Catalogs";
    case kFilesAll: return "FilesAll";
    case kValidate: return "Validate";
    case kValidateTask: return "ValidateTask";
    case kFeatures: return "Features";
    case kTaskBound: return "TaskBound";
    case kValidateComputer: return "ValidateComputer";
    case kRegisterComputer: return "RegisterComputer";
    case kSetAgentType: return "SetAgentType";
    case kComputerList: return "ComputerList";
    case kReregister: return "Reregister";
    case kTaskList: return "TaskList";
    case kDownload: return "Download";
    case kCreateTask: return "CreateTask";
    case kAlternates: return "Alternates";
    case kFallbackList: return "FallbackList";
    case kLvrStatus: return "LvrStatus";
    case kLvrTaskStatus: return "LvrTaskStatus";
    case kBypassOverride: return "BypassOverride";
    case kUpload: return "Upload";
    case kVmUpload: return "VmUpload";
  }
  return "?";
}
}  // namespace vaultproto

namespace vaultsim {

namespace {

// Two lowercase hex digits per byte, high nibble first.
std::string Hex(const unsigned char* data, size_t n) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < n; ++i) {
    out += digits[data[i] >> 4];
    out += digits[data[i] & 15];
  }
  return out;
}

std::string Sha256Hex(const std::string& data) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(data.data()), data.size(), digest);
  return Hex(digest, sizeof digest);
}

// 16 random bytes as 32 hex digits grouped 8-4-4-4-12, 36 characters with the dashes.
std::string NewId() {
  unsigned char b[16];
  RAND_bytes(b, sizeof b);
  std::string h = Hex(b, sizeof b);
  return h.substr(0, 8) + "-" + h.substr(8, 4) + "-" + h.substr(12, 4) + "-" + h.substr(16, 4) + "-" + h.substr(20);
}

// Compares without regard to ASCII case; texts of unequal length differ at once.
bool IEquals(const std::string& a, const std::string& b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return std::tolower(x) == std::tolower(y); });
}

// A name that may become a file name in the vault folder.
bool SafeName(const std::string& name) {
  // Rejects empty names, names over 255 bytes, "." and "..", and any slash or NUL, so the name
  // stays a single entry inside its folder.
  return !name.empty() && name.size() <= 255 && name != "." && name != ".." &&
         name.find('/') == std::string::npos && name.find('\0') == std::string::npos;
}

// Splits on whitespace and unescapes each word, so an escaped word may hold spaces and %00 stands
// for an empty word.
std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> out;
  std::istringstream in(line);
  std::string w;
  while (in >> w) out.push_back(UnescapeWord(w));
  return out;
}

// key=value options after the fixed words.
std::map<std::string, std::string> Options(const std::vector<std::string>& words, size_t from) {
  std::map<std::string, std::string> out;
  for (size_t i = from; i < words.size(); ++i) {
    // Words without = are skipped, a later duplicate key overwrites an earlier one, and the value
    // is everything after the first =.
    size_t eq = words[i].find('=');
    if (eq != std::string::npos) out[words[i].substr(0, eq)] = words[i].substr(eq + 1);
  }
  return out;
}

std::string Opt(const std::map<std::string, std::string>& o, const std::string& key, const std::string& def = "") {
  auto it = o.find(key);
  return it == o.end() ? def : it->second;
}

// Base 0: a 0x prefix reads hex, a leading 0 reads octal, otherwise decimal; text without digits
// gives 0.
uint64_t Num(const std::string& text) { return std::strtoull(text.c_str(), nullptr, 0); }

// Zero-pads to eight digits, e.g. 12 becomes 00000012, the form used for safeset locations and
// listing file names.
std::string Synch8(uint32_t n) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%08u", n);
  return buf;
}

// Creates missing parent folders first; a failure there shows up as the write failing, and only a
// positive result of WriteFileAtomically counts as success.
bool WriteText(const std::string& path, const std::string& data) {
  std::error_code ec;
  fs::create_directories(fs::path(path).parent_path(), ec);
  return csl::WriteFileAtomically(path, data, 0644) > 0;
}

}  // namespace

// Makes a text fit as one word of the whitespace-split line format: control characters, space, %,
// = and DEL become % and two uppercase hex digits, e.g. "srv 1" becomes srv%201. Escaping = keeps
// a value from being read as a key=value option, and the empty text is written as %00 so it still
// counts as a word.
std::string EscapeWord(const std::string& text) {
  if (text.empty()) return "%00";
  std::string out;
  for (unsigned char c : text) {
    if (c <= ' ' || c == '%' || c == '=' || c == 0x7f) {
      char buf[4];
      std::snprintf(buf, sizeof buf, "%%%02X", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

std::string UnescapeWord(const std::string& text) {
  // %00 alone is the empty text; inside a longer word it decodes to a NUL byte like any other %XX.
  if (text == "%00") return std::string();
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // A % without two hex digits after it is kept as is.
    if (text[i] == '%' && i + 2 < text.size() + 0 && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
      out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// Stores salt:digest, where salt is the hex of 16 random bytes and digest is SHA-256 of that hex
// text followed by the password.
std::string HashPassword(const std::string& password) {
  unsigned char salt[16];
  RAND_bytes(salt, sizeof salt);
  std::string s = Hex(salt, sizeof salt);
  return s + ":" + Sha256Hex(s + password);
}

// Recomputes the digest with the stored salt; a hash without a colon never matches. CRYPTO_memcmp
// takes the same time wherever the digests differ.
bool CheckPassword(const std::string& hash, const std::string& password) {
  size_t colon = hash.find(':');
  if (colon == std::string::npos) return false;
  std::string expected = hash.substr(colon + 1), got = Sha256Hex(hash.substr(0, colon) + password);
  return expected.size() == got.size() && CRYPTO_memcmp(expected.data(), got.data(), got.size()) == 0;
}

// The op followed by each argument escaped, the form each call takes in calls.log.
std::string CallRecord::Line() const {
  std::string line = op;
  for (const std::string& a : args) line += " " + EscapeWord(a);
  return line;
}

// ---- Vault state ----

Vault::Vault(std::string dir) : dir_(std::move(dir)) {}

SimComputer* Vault::FindComputer(const std::string& cid) {
  for (SimComputer& c : computers_) {
    if (c.info.m_computerIdString == cid) return &c;
  }
  return nullptr;
}

// Looks only within the given computer, so the same task id under two computers is told apart by
// the computer id.
SimTask* Vault::FindTask(const std::string& cid, const std::string& tid) {
  SimComputer* c = FindComputer(cid);
  if (c == nullptr) return nullptr;
  for (SimTask& t : c->tasks) {
    if (t.info.m_taskIdString == tid) return &t;
  }
  return nullptr;
}

// Takes the lock and skips blank and # lines; ApplyLineLocked serves callers that already hold the
// lock, such as Load.
bool Vault::ApplyLine(const std::string& line, std::string* error) {
  std::lock_guard<std::mutex> lock(lock_);
  std::vector<std::string> words = Words(line);
  if (words.empty() || words[0][0] == '#') return true;
  return ApplyLineLocked(words, error);
}

// Dispatches on the first word, and each keyword needs a minimum word count. A short line fails
// need, falls through the remaining tests to the final else, and keeps the "too few words" message
// need wrote.
bool Vault::ApplyLineLocked(const std::vector<std::string>& w, std::string* error) {
  const std::string& k = w[0];
  auto need = [&](size_t n) {
    if (w.size() >= n) return true;
    *error = "too few words for " + k;
    return false;
  };
  if (k == "id" && need(2)) {
    identity_.id = w[1];
  } else if (k == "version" && need(2)) {
    unsigned a = 0, b = 0, c = 0;
    // Missing parts stay 0, so "7" alone is 7.0.0; only a text that does not start with a number
    // is rejected.
    if (std::sscanf(w[1].c_str(), "%u.%u.%u", &a, &b, &c) < 1) {
      *error = "bad version " + w[1];
      return false;
    }
    // Major in the upper bits, minor and patch one byte each; 7.1.2 gives 0x070102.
    identity_.version = (a << 16) | ((b & 0xff) << 8) | (c & 0xff);
  } else if (k == "state" && need(2)) {
    identity_.state = static_cast<int32_t>(Num(w[1]));
  } else if (k == "capabilities" && need(2)) {
    // The line replaces the whole set; unknown names in the comma list, including the "-"
    // SaveLocked writes for none, add nothing.
    identity_.capabilities = 0;
    std::istringstream in(w[1]);
    std::string item;
    while (std::getline(in, item, ',')) {
      if (item == "lvr") identity_.capabilities |= proto::kCapLvr;
      if (item == "delta") identity_.capabilities |= proto::kCapDeltaRecreation;
      if (item == "binding") identity_.capabilities |= proto::kCapTaskBinding;
      if (item == "fallback") identity_.capabilities |= proto::kCapFallbackList;
    }
  } else if (k == "lvr-status" && need(3)) {
    identity_.lvrStatus = static_cast<int32_t>(std::strtol(w[1].c_str(), nullptr, 0));
    identity_.lvrToken = w[2];
  } else if (k == "feature" && need(3)) {
    identity_.features[w[1]] = w[2];
  } else if (k == "alternate" && need(3)) {
    identity_.alternates.emplace_back(w[1], static_cast<uint16_t>(Num(w[2])));
  } else if (k == "fallback" && need(2)) {
    identity_.fallbacks.push_back(w[1]);
  } else if (k == "address" && need(2)) {
    identity_.addresses.push_back(w[1]);
  } else if (k == "bind-new" && need(2)) {
    identity_.newTaskBound = w[1];
  } else if (k == "login" && need(4)) {
    identity_.account = w[1];
    identity_.user = w[2];
    // env:NAME reads the password from the environment and hashes it; any other word is taken as
    // an already hashed salt:digest, the form SaveLocked writes.
    if (w[3].rfind("env:", 0) == 0) {
      const char* password = std::getenv(w[3].substr(4).c_str());
      if (password == nullptr) {
        *error = "environment variable " + w[3].substr(4) + " is not set";
        return false;
      }
      identity_.passwordHash = HashPassword(password);
    } else {
      identity_.passwordHash = w[3];
    }
  } else if (k == "computer" && need(2)) {
    // A repeated computer line updates the existing record; every field it does not give is reset
    // to empty or 0, since each one is assigned from the options.
    SimComputer* c = FindComputer(w[1]);
    if (c == nullptr) {
      computers_.emplace_back();
      c = &computers_.back();
      c->info.m_computerIdString = w[1];
    }
    auto o = Options(w, 2);
    c->info.m_customerLocationId = static_cast<uint32_t>(Num(Opt(o, "location", "0")));
    c->info.m_computerName = Opt(o, "name");
    c->info.m_nodeName = Opt(o, "node");
    c->info.m_domain = Opt(o, "domain");
    c->info.m_ipAddress = Opt(o, "ip");
    c->info.m_os = Opt(o, "os");
    c->info.m_osVersion = Opt(o, "osversion");
    c->info.m_agentVersion = Opt(o, "agentversion");
    c->agentType = static_cast<int>(Num(Opt(o, "agenttype", "0")));
  } else if (k == "task" && need(4)) {
    SimComputer* c = FindComputer(w[1]);
    if (c == nullptr) {
      *error = "task of an unknown computer " + w[1];
      return false;
    }
    // A repeated task line replaces the task's info and binding but keeps its safesets.
    SimTask* t = FindTask(w[1], w[2]);
    if (t == nullptr) {
      c->tasks.emplace_back();
      t = &c->tasks.back();
    }
    // The task takes identity_.id as it is when the line is applied, which is why Load applies
    // vault.txt before any task file.
    t->info = TaskInfo_t{w[2], identity_.id, w[1], w[3]};
    t->bound = Opt(Options(w, 4), "bound");
  } else if (k == "safeset" && need(4)) {
    SimTask* t = FindTask(w[1], w[2]);
    if (t == nullptr) {
      *error = "safeset of an unknown task " + w[2];
      return false;
    }
    auto o = Options(w, 4);
    SimSafeset s;
    s.entry.m_synchnum = static_cast<uint32_t>(Num(w[3]));
    s.entry.m_flags = static_cast<uint32_t>(Num(Opt(o, "flags", "0")));
    s.entry.m_peripheral = static_cast<uint32_t>(Num(Opt(o, "peripheral", "0x10204")));
    s.entry.m_bActive = Opt(o, "active", "1") != "0";
    // Only the size at index 1 is kept, and SaveLocked writes back only that one.
    s.entry.m_sizes[1] = VBigInt(Num(Opt(o, "size", "0")));
    // The backup time is set by dat_lcltime whenever the line is applied; SaveLocked does not
    // write it.
    dat_lcltime(&s.entry.m_backupTime);
    // The location is the zero-padded number, e.g. /00000012 for safeset 12.
    s.entry.m_location = VFileName("/" + Synch8(s.entry.m_synchnum));
    t->safesets.push_back(s);
  } else if (k == "entry" && need(7)) {
    SimTask* t = FindTask(w[1], w[2]);
    uint32_t number = static_cast<uint32_t>(Num(w[3]));
    SimSafeset* s = nullptr;
    if (t != nullptr) {
      for (SimSafeset& x : t->safesets) {
        // If safeset numbers repeat, the last one with the number gets the entry.
        if (x.entry.m_synchnum == number) s = &x;
      }
    }
    if (s == nullptr) {
      *error = "entry of an unknown safeset " + w[3];
      return false;
    }
    VCatalogEntry e;
    e.m_type = static_cast<uint8_t>(Num(w[4]));
    e.m_size = VBigInt(Num(w[5]));
    e.m_name = VFileName(w[6]);
    dat_lcltime(&e.m_date);
    s->files.push_back(e);
  } else if (k == "fault" && need(3)) {
    auto o = Options(w, 3);
    // at=0 matches every call of the op, at=n only the n-th call counted by MatchFault.
    faults_.push_back(Fault{w[1], w[2], static_cast<int>(Num(Opt(o, "at", "0"))), Opt(o, "value")});
  } else {
    // Keeps a message need already wrote for a known keyword with too few words.
    if (error->empty()) *error = "unknown line: " + k;
    return false;
  }
  return true;
}

bool Vault::Load(std::string* error) {
  std::lock_guard<std::mutex> lock(lock_);
  identity_ = Identity();
  computers_.clear();
  faults_.clear();
  auto applyFile = [&](const fs::path& path) {
    std::ifstream in(path);
    if (!in) {
      *error = "cannot read " + path.string();
      return false;
    }
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
      ++number;
      std::vector<std::string> words = Words(line);
      if (words.empty() || words[0][0] == '#') continue;
      std::string why;
      if (!ApplyLineLocked(words, &why)) {
        *error = path.string() + ":" + std::to_string(number) + ": " + why;
        return false;
      }
    }
    return true;
  };
  if (!applyFile(fs::path(dir_) / "vault.txt")) return false;
  std::error_code ec;
  std::vector<fs::path> computers;
  for (auto& e : fs::directory_iterator(fs::path(dir_) / "computers", ec)) computers.push_back(e.path());
  std::sort(computers.begin(), computers.end());
  for (const fs::path& c : computers) {
    if (!applyFile(c / "computer.txt")) return false;
    std::vector<fs::path> tasks;
    for (auto& e : fs::directory_iterator(c / "tasks", ec)) tasks.push_back(e.path());
    std::sort(tasks.begin(), tasks.end());
    for (const fs::path& t : tasks) {
      if (!applyFile(t / "task.txt")) return false;
      std::vector<fs::path> listings;
      for (auto& e : fs::directory_iterator(t / "listings", ec)) listings.push_back(e.path());
      std::sort(listings.begin(), listings.end());
      for (const fs::path& l : listings) {
        if (!applyFile(l)) return false;
      }
    }
  }
  return true;
}

bool Vault::Save(std::string* error) {
  std::lock_guard<std::mutex> lock(lock_);
  return SaveLocked(error);
}

// Writes the line format Load reads: vault.txt with identity, login and faults, then for each
// computer a computer.txt, for each task a task.txt with the task and its safeset lines, and for
// each safeset a listings/<8 digits>.txt with its entries. Every file is still attempted after one
// write fails, and any failure makes the result false. Files of records no longer held in memory
// are left in place.
bool Vault::SaveLocked(std::string* error) {
  const Identity& i = identity_;
  std::ostringstream v;
  v << "id " << EscapeWord(i.id) << "\nversion " << (i.version >> 16) << "." << ((i.version >> 8) & 0xff) << "."
    << (i.version & 0xff) << "\nstate " << i.state << "\ncapabilities ";
  std::string caps;
  if (i.capabilities & proto::kCapLvr) caps += ",lvr";
  if (i.capabilities & proto::kCapDeltaRecreation) caps += ",delta";
  if (i.capabilities & proto::kCapTaskBinding) caps += ",binding";
  if (i.capabilities & proto::kCapFallbackList) caps += ",fallback";
  // An empty set is written as -, which reads back as no capability.
  v << (caps.empty() ? "-" : caps.substr(1)) << "\nlvr-status " << i.lvrStatus << " " << EscapeWord(i.lvrToken) << "\n";
  for (auto& [name, value] : i.features) v << "feature " << EscapeWord(name) << " " << EscapeWord(value) << "\n";
  for (auto& [a, p] : i.alternates) v << "alternate " << EscapeWord(a) << " " << p << "\n";
  for (auto& a : i.fallbacks) v << "fallback " << EscapeWord(a) << "\n";
  for (auto& a : i.addresses) v << "address " << EscapeWord(a) << "\n";
  if (!i.newTaskBound.empty()) v << "bind-new " << EscapeWord(i.newTaskBound) << "\n";
  if (!i.passwordHash.empty()) {
    // The hash is written unescaped because it holds only hex digits and a colon, and the login
    // line reads it back in salt:digest form.
    v << "login " << EscapeWord(i.account) << " " << EscapeWord(i.user) << " " << i.passwordHash << "\n";
  }
  for (const Fault& f : faults_) {
    v << "fault " << EscapeWord(f.op) << " " << EscapeWord(f.kind) << " at=" << f.at;
    if (!f.value.empty()) v << " value=" << EscapeWord(f.value);
    v << "\n";
  }
  bool ok = WriteText(dir_ + "/vault.txt", v.str());
  for (const SimComputer& c : computers_) {
    const ComputerInfo_t& ci = c.info;
    // Folder names are escaped ids, so Load's sorted directory order follows the escaped text.
    std::string cdir = dir_ + "/computers/" + EscapeWord(ci.m_computerIdString);
    std::ostringstream cl;
    cl << "computer " << EscapeWord(ci.m_computerIdString) << " location=" << ci.m_customerLocationId
       << " name=" << EscapeWord(ci.m_computerName) << " node=" << EscapeWord(ci.m_nodeName)
       << " domain=" << EscapeWord(ci.m_domain) << " ip=" << EscapeWord(ci.m_ipAddress) << " os=" << EscapeWord(ci.m_os)
       << " osversion=" << EscapeWord(ci.m_osVersion) << " agentversion=" << EscapeWord(ci.m_agentVersion)
       << " agenttype=" << c.agentType << "\n";
    // The write comes before && ok so that later writes still run once an earlier one has failed.
    ok = WriteText(cdir + "/computer.txt", cl.str()) && ok;
    for (const SimTask& t : c.tasks) {
      std::string cid = EscapeWord(ci.m_computerIdString), tid = EscapeWord(t.info.m_taskIdString);
      std::string tdir = cdir + "/tasks/" + tid;
      std::ostringstream tl;
      tl << "task " << cid << " " << tid << " " << EscapeWord(t.info.m_taskName);
      if (!t.bound.empty()) tl << " bound=" << EscapeWord(t.bound);
      tl << "\n";
      for (const SimSafeset& s : t.safesets) {
        const VSynchEntry& e = s.entry;
        tl << "safeset " << cid << " " << tid << " " << e.m_synchnum << " flags=" << e.m_flags
           << " peripheral=" << e.m_peripheral << " size=" << e.m_sizes[1].Value() << " active=" << (e.m_bActive ? 1 : 0)
           << "\n";
        std::ostringstream ll;
        for (const VCatalogEntry& f : s.files) {
          ll << "entry " << cid << " " << tid << " " << e.m_synchnum << " " << int(f.m_type) << " " << f.m_size.Value()
             << " " << EscapeWord(f.m_name.GetFullName()) << "\n";
        }
        ok = WriteText(tdir + "/listings/" + Synch8(e.m_synchnum) + ".txt", ll.str()) && ok;
      }
      ok = WriteText(tdir + "/task.txt", tl.str()) && ok;
    }
  }
  if (!ok) *error = "cannot write the state of " + dir_;
  return ok;
}

void Vault::SetIdentity(const std::string& id, uint32_t version) {
  std::lock_guard<std::mutex> lock(lock_);
  identity_.id = id;
  identity_.version = version;
}

void Vault::SetLogin(const std::string& account, const std::string& user, const std::string& password) {
  std::lock_guard<std::mutex> lock(lock_);
  identity_.account = account;
  identity_.user = user;
  // Only the salted hash is kept; the plain password goes no further than this call.
  identity_.passwordHash = HashPassword(password);
}

void Vault::SetCapabilities(uint32_t bits) {
  std::lock_guard<std::mutex> lock(lock_);
  identity_.capabilities = bits;
}

void Vault::SetFeature(const std::string& name, const std::string& value) {
  std::lock_guard<std::mutex> lock(lock_);
  identity_.features[name] = value;
}

void Vault::SetNewTaskBinding(const std::string& address) {
  std::lock_guard<std::mutex> lock(lock_);
  identity_.newTaskBound = address;
}

// Adding an existing id renames that computer rather than adding a second one; the node name is
// set equal to the name.
ComputerInfo_t& Vault::AddComputer(const std::string& cid, const std::string& name) {
  std::lock_guard<std::mutex> lock(lock_);
  SimComputer* c = FindComputer(cid);
  if (c == nullptr) {
    computers_.emplace_back();
    c = &computers_.back();
  }
  c->info.m_computerIdString = cid;
  c->info.m_computerName = name;
  c->info.m_nodeName = name;
  return c->info;
}

// Creates the computer if it is missing; unlike a task line, adding an existing task id appends a
// second task with the same id.
TaskInfo_t& Vault::AddTask(const std::string& cid, const std::string& tid, const std::string& name) {
  std::lock_guard<std::mutex> lock(lock_);
  SimComputer* c = FindComputer(cid);
  if (c == nullptr) {
    computers_.emplace_back();
    c = &computers_.back();
    c->info.m_computerIdString = cid;
  }
  c->tasks.emplace_back();
  c->tasks.back().info = TaskInfo_t{tid, identity_.id, cid, name};
  return c->tasks.back().info;
}

// Goes through the text line so that defaults such as size 0 and active apply as in a fixture; the
// error text is discarded, so an unknown task adds nothing.
void Vault::AddSafeset(const std::string& cid, const std::string& tid, uint32_t number, uint32_t peripheral) {
  std::string error;
  char line[64];
  std::snprintf(line, sizeof line, " %u peripheral=%u", number, peripheral);
  ApplyLine("safeset " + EscapeWord(cid) + " " + EscapeWord(tid) + line, &error);
}

// Adds the entry to every safeset of the task with that number; an unknown task adds nothing.
void Vault::AddListingEntry(const std::string& cid, const std::string& tid, uint32_t number, const VCatalogEntry& entry) {
  std::lock_guard<std::mutex> lock(lock_);
  SimTask* t = FindTask(cid, tid);
  if (t == nullptr) return;
  for (SimSafeset& s : t->safesets) {
    if (s.entry.m_synchnum == number) s.files.push_back(entry);
  }
}

// An empty result means a name that may not become a file; an empty tid gives a computer-level
// path. Example: C1, T1 and Daily.tqc give <dir>/computers/C1/tasks/T1/files/Daily.tqc, each part
// escaped.
std::string Vault::FilePath(const std::string& cid, const std::string& tid, const std::string& name) const {
  if (!SafeName(name) || !SafeName(cid) || (!tid.empty() && !SafeName(tid))) return std::string();
  std::string path = dir_ + "/computers/" + EscapeWord(cid);
  if (!tid.empty()) path += "/tasks/" + EscapeWord(tid);
  return path + "/files/" + EscapeWord(name);
}

bool Vault::PutFile(const std::string& cid, const std::string& tid, const std::string& name, const std::string& data) {
  std::string path = FilePath(cid, tid, name);
  // A name FilePath refuses writes nothing and returns false.
  return !path.empty() && WriteText(path, data);
}

void Vault::AddFault(const Fault& fault) {
  std::lock_guard<std::mutex> lock(lock_);
  faults_.push_back(fault);
}

// Also forgets the faults.txt text, so the next RefreshFaultFile parses the file again even when
// it is unchanged. Call counts are kept, so an at=n fault added later also counts the calls made
// before it.
void Vault::ClearFaults() {
  std::lock_guard<std::mutex> lock(lock_);
  faults_.clear();
  fileFaults_.clear();
  faultFileText_.clear();
}

// Reads <dir>/faults.txt outside the lock and reparses only when its text has changed; a missing
// file counts as empty text and clears the file faults. Only lines starting with fault and having
// at least three words are used.
void Vault::RefreshFaultFile() {
  std::string text;
  if (!csl::ReadWholeFile(dir_ + "/faults.txt", &text)) text.clear();
  std::lock_guard<std::mutex> lock(lock_);
  if (text == faultFileText_) return;
  faultFileText_ = text;
  fileFaults_.clear();
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    std::vector<std::string> w = Words(line);
    if (w.size() < 3 || w[0] != "fault") continue;
    auto o = Options(w, 3);
    fileFaults_.push_back(Fault{w[1], w[2], static_cast<int>(Num(Opt(o, "at", "0"))), Opt(o, "value")});
  }
}

// Returns a copy taken under the lock, so it can be read while the server keeps logging.
std::vector<CallRecord> Vault::Calls() const {
  std::lock_guard<std::mutex> lock(lock_);
  return calls_;
}

Identity Vault::GetIdentity() const {
  std::lock_guard<std::mutex> lock(lock_);
  return identity_;
}

std::vector<SimComputer> Vault::Computers() const {
  std::lock_guard<std::mutex> lock(lock_);
  return computers_;
}

// Counts this call of op, starting at 1, before matching, so counts grow whether or not a fault
// applies. Added faults are searched before file faults and the first match wins. Both callers
// hold lock_ and use the returned pointer while they still hold it.
const Fault* Vault::MatchFault(const std::string& op, int* count) {
  int n = ++counts_[op];
  if (count != nullptr) *count = n;
  for (const std::vector<Fault>* list : {&faults_, &fileFaults_}) {
    for (const Fault& f : *list) {
      if (f.op == op && (f.at == 0 || f.at == n)) return &f;
    }
  }
  return nullptr;
}

// Keeps the record for Calls and appends its line to calls.log; callers hold lock_.
void Vault::LogCall(const CallRecord& record) {
  calls_.push_back(record);
  std::ofstream out(dir_ + "/calls.log", std::ios::app);
  out << record.Line() << "\n";
}

// ---- Request decoding ----

const std::string& Request::Text(size_t i) const {
  // An index past the arguments gives an empty text rather than failing.
  static const std::string empty;
  return i < args.size() ? args[i].text : empty;
}

// An index past the arguments, or a text argument, gives 0.
uint32_t Request::Number(size_t i) const { return i < args.size() ? args[i].value : 0; }

namespace {

// Argument layouts: t text, u 32-bit number, b byte block; C a computer
// (tuttttttt), T a task (tttt).
const char* Layout(uint32_t procedure) {
  switch (procedure) {
    case proto::kLogin: return "tttt";
    case proto::kLogout: case proto::kDeassign: case proto::kTimeConfig: case proto::kFeatures:
    case proto::kFallbackList: return "";
    case proto::kAssign: return "tt";
    case proto::kCatalogs: return "t";
    case proto::kFilesAll: return "tu";
    case proto::kValidate: return "tttt";
    case proto::kValidateTask: return "ttT";
    case proto::kTaskBound: return "tt";
    case proto::kValidateComputer: return "tC";
    case proto::kRegisterComputer: return "tCt";
    case proto::kSetAgentType: return "ttu";
    case proto::kComputerList: return "ut";
    case proto::kReregister: return "tCC";
    case proto::kTaskList: return "utt";
    case proto::kDownload: return "ttttuu";
    case proto::kCreateTask: return "ttT";
    case proto::kAlternates: return "t";
    case proto::kLvrStatus: return "t";
    case proto::kLvrTaskStatus: return "ttt";
    case proto::kBypassOverride: return "u";
    case proto::kUpload: return "tttub";
    case proto::kVmUpload: return "t";
  }
  // A procedure without a layout is unknown to DecodeRequest.
  return nullptr;
}

// The vault's own reading of the wire: big-endian words and length-prefixed
// texts, every byte accounted for.
class Reader {
 public:
  explicit Reader(const std::string& data) : data_(data) {}
  bool U32(uint32_t* v) {
    // pos_ never passes the size, so the remaining count cannot wrap.
    if (data_.size() - pos_ < 4) return false;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(data_.data()) + pos_;
    *v = (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
    pos_ += 4;
    return true;
  }
  bool Block(std::string* out, bool cutAtNul) {
    uint32_t n = 0;
    // A length above 262144 fails before any bytes are read, as does a length longer than what
    // remains.
    if (!U32(&n) || n > RPC_MAX_MESSAGE_LIMIT || data_.size() - pos_ < n) return false;
    out->assign(data_, pos_, n);
    pos_ += n;
    if (cutAtNul) {
      // Texts end at the first NUL, while byte blocks keep every byte.
      size_t nul = out->find('\0');
      if (nul != std::string::npos) out->resize(nul);
    }
    return true;
  }
  bool AtEnd() const { return pos_ == data_.size(); }
  static constexpr uint32_t RPC_MAX_MESSAGE_LIMIT = 262144;

 private:
  // Only a reference is held, so the data must outlive the Reader.
  const std::string& data_;
  size_t pos_ = 0;
};

// Appends big-endian fields; each method returns the Writer so that fields chain in wire order.
class Writer {
 public:
  Writer& U32(uint32_t v) {
    out_.push_back(static_cast<char>(v >> 24));
    out_.push_back(static_cast<char>(v >> 16));
    out_.push_back(static_cast<char>(v >> 8));
    out_.push_back(static_cast<char>(v));
    return *this;
  }
  Writer& I32(int32_t v) { return U32(static_cast<uint32_t>(v)); }
  // High word first, then the low word.
  Writer& U64(uint64_t v) { return U32(static_cast<uint32_t>(v >> 32)).U32(static_cast<uint32_t>(v)); }
  Writer& Text(const std::string& t) {
    U32(static_cast<uint32_t>(t.size()));
    out_ += t;
    return *this;
  }
  Writer& Raw(const void* p, size_t n) {
    out_.append(static_cast<const char*>(p), n);
    return *this;
  }
  Writer& Computer(const ComputerInfo_t& c) {
    return Text(c.m_computerIdString).U32(c.m_customerLocationId).Text(c.m_computerName).Text(c.m_nodeName)
        .Text(c.m_domain).Text(c.m_ipAddress).Text(c.m_os).Text(c.m_osVersion).Text(c.m_agentVersion);
  }
  Writer& Task(const TaskInfo_t& t) {
    return Text(t.m_taskIdString).Text(t.m_vaultIdString).Text(t.m_computerIdString).Text(t.m_taskName);
  }
  Writer& Synch(const VSynchEntry& e) {
    // Raw copies the 16 bytes of the time value as they lie in memory.
    U32(e.m_synchnum).U32(e.m_flags).U32(e.m_peripheral).U32(e.m_bActive ? 1 : 0).Raw(&e.m_backupTime, 16);
    for (const VBigInt& s : e.m_sizes) U64(s.Value());
    I32(e.m_location.GetNameSpace()).Text(e.m_location.GetFullName());
    for (int32_t r : e.m_retention.values) I32(r);
    return Text(e.m_retention.text);
  }
  Writer& File(const VCatalogEntry& e) {
    return I32(e.m_name.GetNameSpace()).Text(e.m_name.GetFullName()).U32(e.m_type).Raw(&e.m_date, 16).U64(
        e.m_size.Value());
  }
  const std::string& str() const { return out_; }

 private:
  std::string out_;
};

// The next batch of a record listing: answer, count, records, more flag.
// An endless listing starts over after its last record and always says more.
template <typename T>
void RecordBatch(Writer& w, int32_t answer, const std::vector<T>& all, size_t* pos,
                 Writer& (Writer::*write)(const T&), bool endless) {
  // An endless listing wraps to 0 once it has given everything, so its cursor never reaches an
  // end.
  if (endless && *pos >= all.size()) *pos = 0;
  // Example: 12 tasks in batches of 5 give 5, 5 and 2, and the last batch says no more.
  size_t count = std::min<size_t>(proto::kRecordBatch, all.size() - *pos);
  w.I32(answer).U32(static_cast<uint32_t>(count));
  for (size_t i = 0; i < count; ++i) (w.*write)(all[*pos + i]);
  *pos += count;
  w.U32(endless || *pos < all.size() ? 1 : 0);
}

}  // namespace

// Reads the procedure and call number, then one argument per layout letter after expanding C and
// T. known is set as soon as the procedure has a layout, so the caller can tell bad arguments from
// an unknown procedure. Every byte must be used: a trailing byte or a short argument fails.
bool DecodeRequest(const std::string& body, Request* out, bool* known) {
  *known = false;
  Reader r(body);
  *out = Request();
  if (!r.U32(&out->procedure) || !r.U32(&out->call)) return false;
  const char* layout = Layout(out->procedure);
  if (layout == nullptr) return false;
  *known = true;
  std::string expanded;
  for (const char* p = layout; *p != '\0'; ++p) {
    // Example: ttT expands to tttttt, six texts.
    expanded += *p == 'C' ? "tuttttttt" : *p == 'T' ? "tttt" : std::string(1, *p);
  }
  for (char kind : expanded) {
    Request::Arg a;
    if (kind == 'u') {
      a.number = true;
      if (!r.U32(&a.value)) return false;
    } else if (!r.Block(&a.text, kind == 't')) {
      return false;
    }
    out->args.push_back(std::move(a));
  }
  return r.AtEnd();
}

// ---- Server ----

KeyFiles KeyFiles::In(const std::string& dir) {
  // server2 is the second key pair, which Serve uses for a newcert fault.
  return KeyFiles{dir + "/server.pem", dir + "/server.key", dir + "/server2.pem", dir + "/server2.key"};
}

// One client connection: its login and listing cursors.
class Connection {
 public:
  Connection(Vault* vault, VaultServer* server) : vault_(vault), server_(server) {}

  enum Outcome { kReply, kDrop, kStall, kHold, kClose };
  // Handles one request; the reply body in reply, and what to do with it.
  Outcome Handle(const std::string& body, std::string* reply, int* dropBytes, std::string* holdText);

 private:
  Vault* vault_;
  VaultServer* server_;
  // Every call but Login is refused until a Login answers 1, and a later failed Login logs the
  // connection out again.
  bool loggedIn_ = false;
  // Catalog cursor: the task's safesets copied when a name is given, and the position of the next
  // batch.
  std::vector<VSynchEntry> catalogs_;
  size_t catalogPos_ = 0;
  bool catalogOpen_ = false;
  std::vector<VCatalogEntry> files_;
  size_t filePos_ = 0;
  bool filesOpen_ = false;
  // The whole file is read when a download starts, and chunks are served from downloadPos_.
  std::string download_;
  size_t downloadPos_ = 0;
  bool downloadOpen_ = false;
  // Path and bytes gathered so far of an upload in progress; the last chunk writes them all.
  std::string uploadPath_, upload_;
  std::vector<ComputerInfo_t> computerCursor_;
  std::vector<TaskInfo_t> taskCursor_;
  size_t computerPos_ = 0, taskPos_ = 0;

  SimTask* TaskByPath(const std::string& name, uint32_t* safeset);
};

SimTask* Connection::TaskByPath(const std::string& name, uint32_t* safeset) {
  std::string node, account, user, task, file;
  int ns = -1;
  if (nam_fmtextr(node, 1, name, ns) < 0 || nam_fmtextr(account, 2, name, ns) < 0 ||
      nam_fmtextr(user, 3, name, ns) < 0 || nam_fmtextr(task, 4, name, ns) <= 0) {
    return nullptr;
  }
  const Identity& id = vault_->identity_;
  bool ownNode = IEquals(node, "127.0.0.1") || IEquals(node, "localhost");
  for (const std::string& a : id.addresses) ownNode = ownNode || IEquals(node, a);
  if (!ownNode || !IEquals(account, id.account) || !IEquals(user, id.user)) return nullptr;
  if (safeset != nullptr) {
    if (nam_fmtextr(file, 5, name, ns) <= 0) return nullptr;
    *safeset = static_cast<uint32_t>(std::strtoul(file.c_str(), nullptr, 10));
  }
  for (SimComputer& c : vault_->computers_) {
    for (SimTask& t : c.tasks) {
      if (t.info.m_taskName == task) return &t;
    }
  }
  return nullptr;
}

// Order matters: decode, log the call even when it is malformed, answer bad or unknown requests,
// require a login, then match a fault for this op. stall and hold return before any reply is
// built, while drop builds the full reply and tells the caller how many bytes of the frame to
// send. The reply starts with the call number and kOk, then the procedure's own fields.
Connection::Outcome Connection::Handle(const std::string& body, std::string* reply, int* dropBytes,
                                       std::string* holdText) {
  Request q;
  bool known = false;
  bool ok = DecodeRequest(body, &q, &known);
  Writer w;
  w.U32(q.call);
  // The whole request is handled under the vault lock, so vault state and call counts change one
  // call at a time across connections.
  std::lock_guard<std::mutex> lock(vault_->lock_);
  CallRecord record;
  record.op = proto::ProcedureName(q.procedure);
  for (size_t i = 0; i < q.args.size(); ++i) {
    const Request::Arg& a = q.args[i];
    // The password is masked before the record reaches calls.log or the callback, and upload bytes
    // are logged only by their size.
    if (q.procedure == proto::kLogin && i == 2) {
      record.args.push_back("***");
    } else if (a.number) {
      record.args.push_back(std::to_string(a.value));
    } else if (q.procedure == proto::kUpload && i == 4) {
      record.args.push_back("<" + std::to_string(a.text.size()) + " bytes>");
    } else {
      record.args.push_back(a.text);
    }
  }
  vault_->LogCall(record);
  if (server_ != nullptr && server_->onCall_) server_->onCall_(vault_->dir_ + ": " + record.Line());
  if (!known || !ok) {
    w.I32(known ? proto::kBadArguments : proto::kUnknownProcedure);
    *reply = w.str();
    return kReply;
  }
  if (q.procedure != proto::kLogin && !loggedIn_) {
    w.I32(proto::kNotLoggedIn);
    *reply = w.str();
    return kReply;
  }
  // n is this op's call number within the vault, counted across all connections.
  int n = 0;
  const Fault* fault = vault_->MatchFault(record.op, &n);
  std::string kind = fault != nullptr ? fault->kind : std::string();
  if (kind == "stall") return kStall;
  if (kind == "hold") {
    *holdText = record.op + " " + std::to_string(n);
    return kHold;
  }
  // An answer fault replaces the procedure's answer with its value, read by strtol in base 0.
  auto answerOr = [&](int32_t normal) {
    return kind == "answer" ? static_cast<int32_t>(std::strtol(fault->value.c_str(), nullptr, 0)) : normal;
  };
  Identity& id = vault_->identity_;
  w.I32(proto::kOk);
  Outcome outcome = kReply;
  switch (q.procedure) {
    case proto::kLogin: {
      // The account compares without regard to case and the user exactly; a vault with no password
      // set accepts nobody.
      bool accepted = IEquals(q.Text(0), id.account) && q.Text(1) == id.user && !id.passwordHash.empty() &&
                      CheckPassword(id.passwordHash, q.Text(2));
      int32_t answer = accepted ? 1 : -3;
      // refuse passes -1 and -2 through and turns any other value into -3; an answer fault can
      // still override the result.
      if (kind == "refuse") answer = fault->value == "-1" ? -1 : fault->value == "-2" ? -2 : -3;
      answer = answerOr(answer);
      loggedIn_ = answer == 1;
      // vaultid reports a different vault id than identity_ without changing it.
      w.I32(answer).Text(kind == "vaultid" ? fault->value : id.id).U32(id.version).I32(id.state).U32(id.capabilities);
      break;
    }
    case proto::kLogout:
      // The reply is still sent, and then the connection closes.
      outcome = kClose;
      break;
    case proto::kAssign:
    case proto::kDeassign:
    case proto::kVmUpload:
      w.I32(answerOr(1));
      break;
    case proto::kTimeConfig:
      w.I32(answerOr(1)).U64(static_cast<uint64_t>(std::time(nullptr)));
      break;
    case proto::kCatalogs: {
      // A non-empty name starts a new listing and an empty one continues the open one; a name that
      // finds no task closes the listing, so continuations answer 0 as well.
      if (!q.Text(0).empty()) {
        SimTask* t = TaskByPath(q.Text(0), nullptr);
        catalogOpen_ = t != nullptr;
        catalogs_.clear();
        catalogPos_ = 0;
        if (t != nullptr) {
          for (const SimSafeset& s : t->safesets) catalogs_.push_back(s.entry);
        }
      }
      if (!catalogOpen_) {
        w.I32(answerOr(0)).I32(0);
        break;
      }
      // Once everything is sent the count is 0; that empty batch ends a listing whose size is an
      // exact multiple of the batch, e.g. 16 then 0.
      size_t count = std::min<size_t>(proto::kCatalogBatch, catalogs_.size() - catalogPos_);
      if (kind == "count17") {
        w.I32(1).I32(17);
        for (int i = 0; i < 17; ++i) w.Synch(catalogs_.empty() ? VSynchEntry() : catalogs_[0]);
        break;
      }
      w.I32(answerOr(1)).I32(static_cast<int32_t>(count));
      for (size_t i = 0; i < count; ++i) w.Synch(catalogs_[catalogPos_ + i]);
      catalogPos_ += count;
      break;
    }
    case proto::kFilesAll: {
      // The name must end in a safeset number of that task; otherwise the listing stays closed and
      // the answer is 0.
      if (!q.Text(0).empty()) {
        uint32_t number = 0;
        SimTask* t = TaskByPath(q.Text(0), &number);
        filesOpen_ = false;
        files_.clear();
        filePos_ = 0;
        if (t != nullptr) {
          for (const SimSafeset& s : t->safesets) {
            if (s.entry.m_synchnum == number) {
              files_ = s.files;
              filesOpen_ = true;
            }
          }
        }
      }
      if (!filesOpen_) {
        w.I32(answerOr(0)).I32(0);
        break;
      }
      size_t count = std::min<size_t>(proto::kFileBatch, files_.size() - filePos_);
      w.I32(answerOr(1)).I32(static_cast<int32_t>(count));
      for (size_t i = 0; i < count; ++i) {
        // damaged cuts the batch at its middle record, after the name space, while the stated
        // count stays the full one.
        if (kind == "damaged" && i == count / 2) {
          w.I32(files_[filePos_ + i].m_name.GetNameSpace()).U32(0xfffffff0u);  // a name longer than the reply
          break;
        }
        w.File(files_[filePos_ + i]);
      }
      filePos_ += count;
      break;
    }
    case proto::kValidate: {
      // A vault id given must be this vault's, as in the other calls.
      bool valid = false;
      // A vault id that is given must be this vault's.
      if (!q.Text(0).empty() && q.Text(0) != id.id) {
        w.I32(answerOr(0));
        break;
      }
      for (SimComputer& c : vault_->computers_) {
        for (SimTask& t : c.tasks) {
          // A task matches by id when one is given, otherwise by name; a match under any computer
          // makes the call valid.
          bool idMatch = !q.Text(2).empty() && t.info.m_taskIdString == q.Text(2);
          bool pathMatch = q.Text(2).empty() && !q.Text(3).empty() && t.info.m_taskName == q.Text(3);
          valid = valid || idMatch || pathMatch;
        }
      }
      w.I32(answerOr(valid ? 1 : 0));
      break;
    }
    case proto::kValidateTask: {
      // vault GUID, computer id, then the task: id, vault id, computer id, name
      SimTask* t = vault_->FindTask(q.Text(4), q.Text(2));
      // Valid when the task exists under the task's own computer id and the task's vault id is
      // this vault's; the two leading ids are not compared.
      bool valid = t != nullptr && q.Text(3) == id.id;
      w.I32(answerOr(valid ? 1 : 0));
      break;
    }
    case proto::kFeatures:
      // No answer word here: the count and the name/value pairs follow kOk directly.
      w.U32(static_cast<uint32_t>(id.features.size()));
      for (auto& [name, value] : id.features) w.Text(name).Text(value);
      break;
    case proto::kTaskBound: {
      SimTask* t = vault_->FindTask(q.Text(0), q.Text(1));
      // An unknown task gives an empty binding.
      w.Text(t != nullptr ? t->bound : std::string());
      break;
    }
    case proto::kValidateComputer:
      w.I32(answerOr(q.Text(0) == id.id && vault_->FindComputer(q.Text(1)) != nullptr ? 1 : 0));
      break;
    case proto::kRegisterComputer: {
      // Layout tCt: arg 0 is the vault id, args 1 to 9 the computer (id, location number, seven
      // texts), arg 10 a last text. The id sent in arg 1 is not used; a new id is issued and the
      // state is saved at once.
      int32_t answer = answerOr(q.Text(0) == id.id ? 1 : 0);
      std::string newId;
      if (answer == 1) {
        newId = NewId();
        SimComputer c;
        c.info = ComputerInfo_t{newId,         q.Number(2),   q.Text(3),     q.Text(4), q.Text(5),
                                q.Text(6),     q.Text(7),     q.Text(8),     q.Text(9)};
        vault_->computers_.push_back(c);
        std::string error;
        vault_->SaveLocked(&error);
      }
      w.I32(answer).Text(newId);
      break;
    }
    case proto::kSetAgentType: {
      SimComputer* c = vault_->FindComputer(q.Text(1));
      // Layout ttu: the computer id is arg 1 and the type arg 2.
      if (c != nullptr) c->agentType = static_cast<int>(q.Number(2));
      w.I32(answerOr(c != nullptr ? 1 : 0));
      break;
    }
    case proto::kComputerList: {
      // A nonzero first flag takes a fresh copy of the list and restarts; zero continues that
      // copy, so computers added in between appear only after a restart.
      if (q.Number(0) != 0) {
        computerCursor_.clear();
        computerPos_ = 0;
        for (SimComputer& c : vault_->computers_) computerCursor_.push_back(c.info);
      }
      RecordBatch(w, answerOr(1), computerCursor_, &computerPos_, &Writer::Computer, kind == "endless");
      break;
    }
    case proto::kReregister: {
      // Layout tCC: the computer is found by the first record's id, and name and node come from
      // the second record (args 12 and 13). The change and the save happen before the vault id is
      // compared; the answer is 1 only when both the computer and the vault id match.
      SimComputer* c = vault_->FindComputer(q.Text(1));
      if (c != nullptr) {
        c->info.m_nodeName = q.Text(13);
        c->info.m_computerName = q.Text(12);
        std::string error;
        vault_->SaveLocked(&error);
      }
      w.I32(answerOr(c != nullptr && q.Text(0) == id.id ? 1 : 0));
      break;
    }
    case proto::kTaskList: {
      if (q.Number(0) != 0) {
        taskCursor_.clear();
        taskPos_ = 0;
        // Tasks of the computer in arg 2; an unknown computer gives an empty list.
        SimComputer* c = vault_->FindComputer(q.Text(2));
        if (c != nullptr) {
          for (SimTask& t : c->tasks) taskCursor_.push_back(t.info);
        }
      }
      RecordBatch(w, answerOr(1), taskCursor_, &taskPos_, &Writer::Task, kind == "endless");
      break;
    }
    case proto::kDownload: {
      // Layout ttttuu: vault id, computer, task (empty for a computer-level file), name, capacity,
      // flags; the capacity is capped at one chunk.
      uint32_t capacity = std::min<uint32_t>(q.Number(4), proto::kChunk);
      int32_t status = 0;
      // The more flag in a request starts the download afresh, and without it the open download
      // continues. An unknown vault, computer or task, or a name FilePath refuses, gives status 3.
      if (q.Number(5) & proto::kMoreFlag) {
        downloadOpen_ = false;
        bool known = q.Text(0) == id.id && vault_->FindComputer(q.Text(1)) != nullptr &&
                     (q.Text(2).empty() || vault_->FindTask(q.Text(1), q.Text(2)) != nullptr);
        std::string path = known ? vault_->FilePath(q.Text(1), q.Text(2), q.Text(3)) : std::string();
        if (!path.empty() && csl::ReadWholeFile(path, &download_)) {
          downloadOpen_ = true;
          downloadPos_ = 0;
        } else {
          status = 3;
        }
      }
      if (!downloadOpen_) {
        w.I32(answerOr(-1)).U32(0).I32(status).U32(0).U32(0).Text(std::string());
        break;
      }
      // Example: 32100 bytes give 32000 with more set, then 100 with more clear, which closes the
      // download.
      size_t size = std::min<size_t>(capacity, download_.size() - downloadPos_);
      std::string chunk = download_.substr(downloadPos_, size);
      downloadPos_ += size;
      bool more = downloadPos_ < download_.size();
      if (kind == "cut") more = false;  // ends early, the whole size still stated
      if (!more) downloadOpen_ = false;
      uint32_t stated = static_cast<uint32_t>(chunk.size());
      // shortchunk states 100 bytes more than the text carries.
      if (kind == "shortchunk") stated += 100;
      if (kind == "bigchunk") {
        // bigchunk pads the text to one byte over a chunk and states that size.
        chunk.append(proto::kChunk + 1 - chunk.size(), 'x');
        stated = static_cast<uint32_t>(chunk.size());
      }
      // Reply: answer, more flag, status 0, the whole size, the stated chunk size, then the bytes
      // as a text.
      w.I32(answerOr(1)).U32(more ? proto::kMoreFlag : 0).I32(0).U32(static_cast<uint32_t>(download_.size()))
          .U32(stated).Text(chunk);
      break;
    }
    case proto::kCreateTask: {
      // Layout ttT: the task name is arg 5, and any task id sent in arg 2 is not used; a new id is
      // issued, and the task takes the vault's binding for new tasks.
      SimComputer* c = q.Text(0) == id.id ? vault_->FindComputer(q.Text(1)) : nullptr;
      int32_t answer = answerOr(c != nullptr && !q.Text(5).empty() ? 1 : 0);
      std::string taskId;
      if (answer > 0 && c != nullptr) {
        taskId = NewId();
        SimTask t;
        t.info = TaskInfo_t{taskId, id.id, c->info.m_computerIdString, q.Text(5)};
        t.bound = id.newTaskBound;
        c->tasks.push_back(t);
        std::string error;
        vault_->SaveLocked(&error);
      }
      w.I32(answer).Text(taskId);
      break;
    }
    case proto::kAlternates:
      w.U32(static_cast<uint32_t>(id.alternates.size()));
      for (auto& [a, p] : id.alternates) w.Text(a).U32(p);
      break;
    case proto::kFallbackList:
      w.U32(static_cast<uint32_t>(id.fallbacks.size()));
      for (auto& a : id.fallbacks) w.Text(a);
      break;
    case proto::kLvrStatus:
      w.I32(answerOr(1)).I32(id.lvrStatus).Text(id.lvrToken);
      break;
    case proto::kLvrTaskStatus:
      w.I32(answerOr(1)).I32(id.lvrStatus).Text(id.lvrToken);
      break;
    case proto::kBypassOverride:
      w.I32(answerOr(1));
      break;
    // Layout tttub: computer, task, name, flags, bytes. Flag 1 starts a new upload and flag 2 ends
    // it by writing every byte gathered; a chunk for a path other than the one in progress answers
    // -1. diskfull answers -3 and abandons any upload in progress.
    case proto::kUpload: {
      int32_t answer = 1;
      bool known = vault_->FindComputer(q.Text(0)) != nullptr &&
                   (q.Text(1).empty() || vault_->FindTask(q.Text(0), q.Text(1)) != nullptr);
      std::string path = known ? vault_->FilePath(q.Text(0), q.Text(1), q.Text(2)) : std::string();
      if (kind == "diskfull") {
        answer = -3;
        uploadPath_.clear();
      } else if (path.empty()) {
        answer = -1;
      } else {
        if (q.Number(3) & 1) {
          uploadPath_ = path;
          upload_.clear();
        }
        if (uploadPath_ != path) {
          answer = -1;
        } else {
          upload_ += q.args[4].text;
          if ((q.Number(3) & 2) && !WriteText(path, upload_)) answer = -1;
          if (q.Number(3) & 2) uploadPath_.clear();
        }
      }
      w.I32(answerOr(answer));
      break;
    }
    default:
      break;
  }
  *reply = w.str();
  // The reply is still built so that the server can send a cut-off prefix of its frame.
  if (kind == "drop") {
    *dropBytes = static_cast<int>(std::strtol(fault->value.c_str(), nullptr, 0));
    return kDrop;
  }
  return outcome;
}

VaultServer::VaultServer(Vault* vault, KeyFiles keys) : vault_(vault), keys_(std::move(keys)) {}

VaultServer::~VaultServer() { Stop(); }

void VaultServer::SetHoldCallback(std::function<void(const std::string&)> callback) { onHold_ = std::move(callback); }
void VaultServer::SetCallCallback(std::function<void(const std::string&)> callback) { onCall_ = std::move(callback); }

// Loads the main key pair, then the second pair if one is named; a second pair that fails to load
// is dropped, so newcert falls back to the main pair.
bool VaultServer::Start(int port, std::string* error) {
  context_ = std::make_unique<vaultnet::ServerContext>();
  if (!context_->Load(keys_.cert, keys_.key)) {
    *error = "cannot load the certificate " + keys_.cert + " and its key";
    return false;
  }
  context2_ = std::make_unique<vaultnet::ServerContext>();
  if (!keys_.cert2.empty() && !context2_->Load(keys_.cert2, keys_.key2)) context2_.reset();
  listenFd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int one = 1;
  // SO_REUSEADDR lets a new server bind a port that a closed one left in TIME_WAIT.
  setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  socklen_t len = sizeof addr;
  // Loopback only: the simulated vault is never reachable from elsewhere.
  bool loopback = inet_pton(AF_INET, address_.c_str(), &addr.sin_addr) == 1 && (ntohl(addr.sin_addr.s_addr) >> 24) == 127;
  if (listenFd_ < 0 || !loopback || bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      listen(listenFd_, 16) != 0 || getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    *error = "cannot listen on " + address_ + ":" + std::to_string(port);
    if (listenFd_ >= 0) close(listenFd_);
    listenFd_ = -1;
    return false;
  }
  // With port 0 the system picked the port; getsockname read it back for port().
  port_ = ntohs(addr.sin_port);
  stopping_ = false;
  acceptThread_ = std::thread([this] { AcceptLoop(); });
  return true;
}

// Shuts the listening socket down to wake accept and joins the accept thread. It then shuts down
// every channel and every socket still in its handshake, and joins the connection threads outside
// connectionsLock_, because a serving thread takes that lock itself.
void VaultServer::Stop() {
  if (listenFd_ < 0) return;
  stopping_ = true;
  shutdown(listenFd_, SHUT_RDWR);
  if (acceptThread_.joinable()) acceptThread_.join();
  close(listenFd_);
  listenFd_ = -1;
  std::vector<Served> connections;
  {
    std::lock_guard<std::mutex> lock(connectionsLock_);
    for (auto& c : connections_) {
      if (c.channel) c.channel->Shutdown();
    }
    for (int fd : pendingFds_) shutdown(fd, SHUT_RDWR);
    connections.swap(connections_);
  }
  for (auto& c : connections) {
    if (c.thread.joinable()) c.thread.join();
  }
}

// Each new socket is listed in pendingFds_ until its handshake ends, so Stop can shut down a
// connection that has no channel yet.
void VaultServer::AcceptLoop() {
  while (!stopping_) {
    int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR) continue;
      return;
    }
    std::lock_guard<std::mutex> lock(connectionsLock_);
    // stopping_ is checked again under the lock, so no connection is added after Stop has swapped
    // the list out.
    if (stopping_) {
      close(fd);
      return;
    }
    // Threads of connections that ended are joined here, so a long run
    // does not pile them up.
    for (auto it = connections_.begin(); it != connections_.end();) {
      if (*it->done) {
        it->thread.join();
        it = connections_.erase(it);
      } else {
        ++it;
      }
    }
    pendingFds_.push_back(fd);
    auto done = std::make_shared<std::atomic<bool>>(false);
    // Each thread gets a shared done flag that it sets when it returns, which the loop above uses
    // to join it.
    connections_.push_back(Served{std::thread([this, fd, done] { Serve(fd, done); }), nullptr, done});
  }
}

// Polls every 50 ms until the peer hangs up or the server stops; true means the peer is gone.
bool VaultServer::WaitUntilGone(vaultnet::Channel& channel) {
  while (!stopping_) {
    pollfd p{channel.fd(), POLLRDHUP, 0};
    int r = poll(&p, 1, 50);
    if (r > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL))) return true;
  }
  return false;
}

// Rereads faults.txt and matches a connect fault: unreachable closes the socket before TLS, and
// newcert uses the second key pair. After the handshake the thread records its channel so that
// Stop can shut it down. It then handles frames until the peer closes, a send fails, or a Logout,
// drop, stall or hold ends the loop.
void VaultServer::Serve(int fd, const std::shared_ptr<std::atomic<bool>>& done) {
  // Sets done on every return path, the early ones included.
  struct MarkDone {
    const std::shared_ptr<std::atomic<bool>>& done;
    ~MarkDone() { *done = true; }
  } markDone{done};
  int n = 0;
  const Fault* fault = nullptr;
  std::string kind;
  vault_->RefreshFaultFile();
  {
    std::lock_guard<std::mutex> lock(vault_->lock());
    fault = vault_->MatchFault("connect", &n);
    if (fault != nullptr) kind = fault->kind;
  }
  auto forget = [&] {
    std::lock_guard<std::mutex> lock(connectionsLock_);
    pendingFds_.erase(std::remove(pendingFds_.begin(), pendingFds_.end(), fd), pendingFds_.end());
  };
  if (kind == "unreachable") {
    forget();
    close(fd);
    return;
  }
  vaultnet::ServerContext* context = kind == "newcert" && context2_ ? context2_.get() : context_.get();
  std::shared_ptr<vaultnet::Channel> channel = context->Accept(fd, 5000);
  {
    std::lock_guard<std::mutex> lock(connectionsLock_);
    pendingFds_.erase(std::remove(pendingFds_.begin(), pendingFds_.end(), fd), pendingFds_.end());
    if (!channel) return;  // Accept closed the socket
    for (auto& c : connections_) {
      // The thread finds its own entry by thread id; the entry is there because AcceptLoop pushed
      // it while holding this same lock.
      if (c.thread.get_id() == std::this_thread::get_id()) c.channel = channel;
    }
    if (stopping_) return;
  }
  Connection connection(vault_, this);
  std::string body, reply, hold;
  while (!stopping_ && channel->ReceiveFrame(&body, -1)) {
    int dropBytes = 0;
    Connection::Outcome outcome = connection.Handle(body, &reply, &dropBytes, &hold);
    if (outcome == Connection::kStall || outcome == Connection::kHold) {
      if (outcome == Connection::kHold && onHold_) onHold_(hold);
      // A stalled or held call gets no reply; the thread waits for the client to give up, so the
      // client's time-out is what ends the call.
      WaitUntilGone(*channel);
      break;
    }
    if (outcome == Connection::kDrop) {
      uint32_t size = static_cast<uint32_t>(reply.size());
      // Builds the 4-byte big-endian length prefix by hand so that only part of the frame can be
      // sent; a dropBytes of 0 sends nothing.
      std::string frame = {static_cast<char>(size >> 24), static_cast<char>(size >> 16), static_cast<char>(size >> 8),
                           static_cast<char>(size)};
      frame += reply;
      if (dropBytes > 0) channel->SendRaw(frame.substr(0, std::min<size_t>(frame.size(), dropBytes)), 5000);
      break;
    }
    if (!channel->SendFrame(reply, 5000) || outcome == Connection::kClose) break;
  }
  channel->Shutdown();
}

// ---- Fixtures ----

bool MakeFixture(const std::string& description, const std::string& baseDir, std::string* error) {
  // Each vault line saves the previous vault and starts a new one in baseDir/<name>. file and
  // filebytes lines write their files at once, and every other line goes to ApplyLine. The last
  // vault is saved at the end, and errors name the line number.
  std::istringstream in(description);
  std::string line;
  int number = 0;
  std::unique_ptr<Vault> vault;
  auto finish = [&]() {
    if (!vault) return true;
    std::string why;
    if (!vault->Save(&why)) {
      *error = why;
      return false;
    }
    return true;
  };
  while (std::getline(in, line)) {
    ++number;
    std::vector<std::string> w = Words(line);
    if (w.empty() || w[0][0] == '#') continue;
    auto fail = [&](const std::string& why) {
      *error = "line " + std::to_string(number) + ": " + why;
      return false;
    };
    if (w[0] == "vault") {
      if (w.size() < 2 || !SafeName(w[1])) return fail("vault needs a folder name");
      if (!finish()) return false;
      vault = std::make_unique<Vault>(baseDir + "/" + w[1]);
      std::error_code ec;
      fs::create_directories(vault->dir(), ec);
      continue;
    }
    if (!vault) return fail("a line before the first vault line");
    if (w[0] == "file" || w[0] == "filebytes") {
      if (w.size() < 5) return fail("file needs a computer, a task or -, a name and the content");
      std::string tid = w[2] == "-" ? std::string() : w[2];
      std::string data = w[4];
      // filebytes fills the given count with a to z repeating, up to 64 MiB.
      if (w[0] == "filebytes") {
        size_t count = static_cast<size_t>(Num(w[4]));
        if (count > 64u * 1024 * 1024) return fail("file too large");
        data.resize(count);
        for (size_t i = 0; i < count; ++i) data[i] = static_cast<char>('a' + i % 26);
      }
      // A task of "-" makes a computer-level file; a name FilePath refuses fails the line.
      if (!vault->PutFile(w[1], tid, w[3], data)) return fail("bad file name");
      continue;
    }
    std::string why;
    if (!vault->ApplyLine(line, &why)) return fail(why);
  }
  return finish();
}

}  // namespace vaultsim

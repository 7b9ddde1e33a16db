/*
 * Implements the framed TLS channel and server context of tls.h on non-blocking sockets, and
 * builds the test keys at run time. Every wait goes through Drive and WaitFd, which poll the
 * socket against one absolute steady-clock deadline taken once per public call, so a whole
 * connect, send or receive shares a single time budget. Connect dials the host, loads trust only
 * from the given file through tls_peer and then runs the handshake; Accept runs the server half on
 * a socket already accepted. A frame is a 4-byte big-endian length followed by the body.
 * MakeTestPki and MakeTestCert make EC keys and certificates with NewCert and write them with
 * WritePem.
 */
#include "platform/vault/tls.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/sha.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <mutex>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "platform/vault/protocol.h"
#include "soap/tls_peer.h"

namespace vaultnet {

// A steady clock, so deadlines do not move when the wall clock is set.
long long NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

namespace {

// Milliseconds left in poll's form: -1 (no limit) for a negative deadline, 0 once it has passed;
// for example, deadline 1500 at now 1200 gives 300.
int Remaining(long long deadlineMs) {
  if (deadlineMs < 0) return -1;
  long long left = deadlineMs - NowMs();
  return left < 0 ? 0 : static_cast<int>(left);
}

// A negative timeout gives -1, meaning no limit; a timeout of 0 gives a deadline that has already
// been reached.
long long Deadline(int timeoutMs) { return timeoutMs < 0 ? -1 : NowMs() + timeoutMs; }

// A peer that goes away mid-write must fail the write, not end the process:
// SIGPIPE is ignored once a TLS connection is made (unless someone handles
// it already).
void IgnoreSigpipe() {
  // call_once makes concurrent first connections check the handler only once; SIG_IGN is set only
  // while the disposition is still the default.
  static std::once_flag once;
  std::call_once(once, [] {
    struct sigaction current {};
    if (sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_DFL) signal(SIGPIPE, SIG_IGN);
  });
}

// true as soon as poll reports any event, including an error or a hang-up, which the next SSL call
// then finds; EINTR retries with the time left recomputed, and any other error counts as a
// failure.
bool WaitFd(int fd, short events, long long deadlineMs) {
  for (;;) {
    pollfd p{fd, events, 0};
    int left = Remaining(deadlineMs);
    if (deadlineMs >= 0 && left == 0) return false;
    int r = poll(&p, 1, left);
    if (r > 0) return true;
    if (r == 0) return false;
    if (errno != EINTR) return false;
  }
}

// Non-blocking TCP connect to one address.
int ConnectTcp(const std::string& host, int port, long long deadlineMs) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  // Both IPv4 and IPv6 are resolved; a name that cannot be resolved gives -1, which Connect
  // reports as kUnreachable.
  if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &list) != 0) return -1;
  int result = -1;
  // Tries each address in turn until one connects; they all share the one deadline, so a slow
  // first address uses up the time of the later ones.
  for (addrinfo* a = list; a != nullptr && result < 0; a = a->ai_next) {
    int fd = socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) continue;
    int r = connect(fd, a->ai_addr, a->ai_addrlen);
    // A non-blocking connect normally returns EINPROGRESS; the socket becomes writable when it
    // completes, and SO_ERROR tells success from failure. An immediate success skips the wait.
    if (r != 0 && errno == EINPROGRESS && WaitFd(fd, POLLOUT, deadlineMs)) {
      int err = 0;
      socklen_t len = sizeof err;
      if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0) r = 0;
    }
    if (r == 0) {
      int one = 1;
      // Turns off Nagle's delay so that small frames go out at once.
      setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      result = fd;
    } else {
      close(fd);
    }
  }
  freeaddrinfo(list);
  return result;
}

// Runs an SSL operation on a non-blocking socket until it completes.
template <typename Op>
int Drive(SSL* ssl, int fd, long long deadlineMs, Op op) {
  // Repeats op while OpenSSL asks for more I/O, waiting in the direction it asks for; returns op's
  // positive result, 0 for a close, or -1 for an error or an expired deadline.
  for (;;) {
    int r = op();
    if (r > 0) return r;
    int err = SSL_get_error(ssl, r);
    if (err == SSL_ERROR_WANT_READ) {
      if (!WaitFd(fd, POLLIN, deadlineMs)) return -1;
    } else if (err == SSL_ERROR_WANT_WRITE) {
      if (!WaitFd(fd, POLLOUT, deadlineMs)) return -1;
    } else {
      return r == 0 ? 0 : -1;
    }
  }
}

}  // namespace

Channel::~Channel() { Close(); }

// Leaves the descriptor open, so a thread blocked on it wakes with end of file and the number
// cannot be reused under it.
void Channel::Shutdown() {
  if (fd_ >= 0) shutdown(fd_, SHUT_RDWR);
}

// The SSL object is freed before its socket is closed; both are reset, so further calls and the
// destructor do nothing.
void Channel::Close() {
  if (ssl_ != nullptr) {
    SSL_free(ssl_);
    ssl_ = nullptr;
  }
  if (fd_ >= 0) {
    close(fd_);
    fd_ = -1;
  }
}

std::unique_ptr<Channel> Channel::Connect(const std::string& host, int port, int timeoutMs,
                                          const std::string& trustFile, int* result) {
  *result = kUnreachable;
  // Until the handshake succeeds, every failure keeps kUnreachable unless it is marked kUntrusted.
  IgnoreSigpipe();
  long long deadline = Deadline(timeoutMs);
  int fd = ConnectTcp(host, port, deadline);
  if (fd < 0) return nullptr;
  SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
  if (ctx == nullptr) {
    close(fd);
    return nullptr;
  }
  // The vault is trusted only through its own trust file, never the system's store.
  bool trusted = !trustFile.empty() && tls_peer::Configure(ctx, trustFile.c_str());
  SSL* ssl = trusted ? SSL_new(ctx) : nullptr;
  SSL_CTX_free(ctx);  // the SSL object keeps its own reference
  if (ssl == nullptr || !tls_peer::ExpectPeer(ssl, host.c_str())) {
    if (ssl != nullptr) SSL_free(ssl);
    close(fd);
    *result = kUntrusted;  // no trust file: nothing can be verified
    return nullptr;
  }
  SSL_set_fd(ssl, fd);
  // The channel owns fd and ssl from here, so every failed return below frees both through its
  // destructor.
  auto channel = std::make_unique<Channel>(fd, ssl);
  int r = Drive(ssl, fd, deadline, [&] { return SSL_connect(ssl); });
  if (r <= 0) {
    // Only a failed certificate check becomes kUntrusted; a time-out or any other handshake
    // failure stays kUnreachable.
    if (SSL_get_verify_result(ssl) != X509_V_OK) *result = kUntrusted;
    ERR_clear_error();
    return nullptr;
  }
  *result = kConnected;
  return channel;
}

bool Channel::Wait(bool forWrite, long long deadlineMs) { return WaitFd(fd_, forWrite ? POLLOUT : POLLIN, deadlineMs); }

// All bytes are written under one deadline; the loop moves past whatever count each write returns.
bool Channel::SendRaw(const std::string& bytes, int timeoutMs) {
  if (ssl_ == nullptr) return false;
  long long deadline = Deadline(timeoutMs);
  size_t done = 0;
  while (done < bytes.size()) {
    int r = Drive(ssl_, fd_, deadline, [&] {
      return SSL_write(ssl_, bytes.data() + done, static_cast<int>(bytes.size() - done));
    });
    if (r <= 0) {
      ERR_clear_error();
      return false;
    }
    done += static_cast<size_t>(r);
  }
  return true;
}

bool Channel::SendFrame(const std::string& body, int timeoutMs) {
  // Empty and oversized bodies are refused, as ReceiveFrame refuses a zero or oversized length.
  if (body.empty() || body.size() > vaultproto::kMaxFrame) return false;
  uint32_t n = static_cast<uint32_t>(body.size());
  std::string frame;
  frame.reserve(body.size() + 4);
  // Big-endian length: a 300-byte body gets the header 00 00 01 2C.
  frame.push_back(static_cast<char>(n >> 24));
  frame.push_back(static_cast<char>(n >> 16));
  frame.push_back(static_cast<char>(n >> 8));
  frame.push_back(static_cast<char>(n));
  frame += body;
  return SendRaw(frame, timeoutMs);
}

// Callers check ssl_ first; a close or an error returns false, possibly after part of the data has
// been read.
bool Channel::ReadFull(char* data, size_t length, long long deadlineMs) {
  size_t done = 0;
  while (done < length) {
    int r = Drive(ssl_, fd_, deadlineMs, [&] { return SSL_read(ssl_, data + done, static_cast<int>(length - done)); });
    if (r <= 0) {
      ERR_clear_error();
      return false;
    }
    done += static_cast<size_t>(r);
  }
  return true;
}

bool Channel::ReceiveFrame(std::string* body, int timeoutMs) {
  if (ssl_ == nullptr) return false;
  long long deadline = Deadline(timeoutMs);
  unsigned char head[4];
  if (!ReadFull(reinterpret_cast<char*>(head), 4, deadline)) return false;
  uint32_t n = (uint32_t{head[0]} << 24) | (uint32_t{head[1]} << 16) | (uint32_t{head[2]} << 8) | uint32_t{head[3]};
  // The length is checked before resize, so a bad header cannot grow the buffer past kMaxFrame.
  if (n == 0 || n > vaultproto::kMaxFrame) return false;
  body->resize(n);
  return ReadFull(body->data(), n, deadline);
}

std::string Channel::PeerKeyHash() const {
  if (ssl_ == nullptr) return std::string();
  // The get1 call takes a reference, which X509_free releases below.
  X509* cert = SSL_get1_peer_certificate(ssl_);
  if (cert == nullptr) return std::string();
  std::string hex;
  unsigned char* der = nullptr;
  // The hash covers the DER public key, not the whole certificate, so two certificates for one key
  // give the same 64 hex characters.
  int len = i2d_PUBKEY(X509_get0_pubkey(cert), &der);
  if (len > 0) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(der, static_cast<size_t>(len), digest);
    char buf[3];
    for (unsigned char c : digest) {
      std::snprintf(buf, sizeof buf, "%02x", c);
      hex += buf;
    }
  }
  OPENSSL_free(der);
  X509_free(cert);
  return hex;
}

std::string Channel::LocalAddress() const {
  sockaddr_storage addr{};
  socklen_t len = sizeof addr;
  if (fd_ < 0 || getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) return std::string();
  char host[NI_MAXHOST] = {};
  if (getnameinfo(reinterpret_cast<sockaddr*>(&addr), len, host, sizeof host, nullptr, 0, NI_NUMERICHOST) != 0) {
    return std::string();
  }
  return host;
}

ServerContext::~ServerContext() {
  if (ctx_ != nullptr) SSL_CTX_free(ctx_);
}

// A new context replaces the old one only once certificate, key and their match all check, so a
// failed Load keeps the previous context.
bool ServerContext::Load(const std::string& certFile, const std::string& keyFile) {
  SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
  if (ctx == nullptr) return false;
  SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
  if (SSL_CTX_use_certificate_chain_file(ctx, certFile.c_str()) != 1 ||
      SSL_CTX_use_PrivateKey_file(ctx, keyFile.c_str(), SSL_FILETYPE_PEM) != 1 || SSL_CTX_check_private_key(ctx) != 1) {
    ERR_clear_error();
    SSL_CTX_free(ctx);
    return false;
  }
  if (ctx_ != nullptr) SSL_CTX_free(ctx_);
  ctx_ = ctx;
  return true;
}

// Accept owns fd: it is closed on every failure, after SSL_new through the channel's destructor.
std::unique_ptr<Channel> ServerContext::Accept(int fd, int timeoutMs) {
  IgnoreSigpipe();
  if (ctx_ == nullptr) {
    close(fd);
    return nullptr;
  }
  // An accepted socket can be blocking; Drive's deadline needs it non-blocking.
  int flags = fcntl(fd, F_GETFL);
  fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  SSL* ssl = SSL_new(ctx_);
  if (ssl == nullptr) {
    close(fd);
    return nullptr;
  }
  SSL_set_fd(ssl, fd);
  auto channel = std::make_unique<Channel>(fd, ssl);
  if (Drive(ssl, fd, Deadline(timeoutMs), [&] { return SSL_accept(ssl); }) <= 0) {
    ERR_clear_error();
    return nullptr;
  }
  return channel;
}

namespace {

EVP_PKEY* NewKey() { return EVP_EC_gen("P-256"); }

enum class CertKind { kCa, kServer, kClient };

// san: the subject alternative names of a server certificate.
X509* NewCert(EVP_PKEY* key, const char* cn, X509* issuer, EVP_PKEY* issuerKey, CertKind kind, long serial,
              const char* san = "IP:127.0.0.1,IP:127.0.0.2,DNS:localhost") {
  // Version value 2 means X.509 v3. Validity runs from an hour ago to a day ahead. With no issuer,
  // the certificate names itself as issuer and signs with its own key.
  X509* cert = X509_new();
  X509_set_version(cert, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert), serial);
  X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert), 86400);
  X509_set_pubkey(cert, key);
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(cn), -1, -1, 0);
  X509_set_issuer_name(cert, issuer != nullptr ? X509_get_subject_name(issuer) : name);
  X509V3_CTX v3;
  X509V3_set_ctx_nodb(&v3);
  X509V3_set_ctx(&v3, issuer != nullptr ? issuer : cert, cert, nullptr, nullptr, 0);
  // An extension that cannot be built is left out without an error.
  auto add = [&](int nid, const char* value) {
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &v3, nid, value);
    if (ext != nullptr) {
      X509_add_ext(cert, ext, -1);
      X509_EXTENSION_free(ext);
    }
  };
  if (kind == CertKind::kCa) {
    add(NID_basic_constraints, "critical,CA:TRUE");
    add(NID_key_usage, "critical,keyCertSign,cRLSign");
  } else if (kind == CertKind::kServer) {
    add(NID_basic_constraints, "critical,CA:FALSE");
    if (san != nullptr) add(NID_subject_alt_name, san);
    add(NID_ext_key_usage, "serverAuth");
  } else {
    add(NID_basic_constraints, "critical,CA:FALSE");
    add(NID_ext_key_usage, "clientAuth");
  }
  X509_sign(cert, issuerKey != nullptr ? issuerKey : key, EVP_sha256());
  return cert;
}

bool WritePem(const std::string& path, X509* cert, EVP_PKEY* key) {
  // A key file is never readable by others, not even while it is written.
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, key != nullptr ? 0600 : 0644);
  if (fd < 0) return false;
  // open keeps the mode of an existing file, so fchmod sets 0600 on a key file written again.
  if (key != nullptr) fchmod(fd, 0600);
  FILE* f = fdopen(fd, "w");
  if (f == nullptr) {
    close(fd);
    return false;
  }
  // The certificate is written when given; otherwise the key is written unencrypted.
  bool ok = cert != nullptr ? PEM_write_X509(f, cert) == 1
                            : PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
  // fclose flushes the buffered PEM text, so a failed flush fails the write too.
  return std::fclose(f) == 0 && ok;
}

}  // namespace

bool MakeTestPki(const std::string& dir, std::string* error) {
  struct Made {
    EVP_PKEY* key = nullptr;
    X509* cert = nullptr;
    // Frees each key and certificate on every return path.
    ~Made() {
      EVP_PKEY_free(key);
      X509_free(cert);
    }
  } ca, rogueCa, server, server2, rogue, client, other, self;
  // All keys are made before any certificate, so a key failure returns before signing begins.
  for (Made* made : {&ca, &rogueCa, &server, &server2, &rogue, &client, &other, &self}) {
    made->key = NewKey();
    if (made->key == nullptr) {
      *error = "cannot make keys";
      return false;
    }
  }
  // Serial numbers are unique only per issuer: both CAs use 1, and server and rogue both use 2
  // under different CAs.
  ca.cert = NewCert(ca.key, "Test vault CA", nullptr, nullptr, CertKind::kCa, 1);
  rogueCa.cert = NewCert(rogueCa.key, "Untrusted CA", nullptr, nullptr, CertKind::kCa, 1);
  server.cert = NewCert(server.key, "localhost", ca.cert, ca.key, CertKind::kServer, 2);
  server2.cert = NewCert(server2.key, "localhost", ca.cert, ca.key, CertKind::kServer, 3);
  rogue.cert = NewCert(rogue.key, "localhost", rogueCa.cert, rogueCa.key, CertKind::kServer, 2);
  client.cert = NewCert(client.key, "test client", ca.cert, ca.key, CertKind::kClient, 4);
  other.cert = NewCert(other.key, "other.invalid", ca.cert, ca.key, CertKind::kServer, 5, "DNS:other.invalid");
  self.cert = NewCert(self.key, "localhost", nullptr, nullptr, CertKind::kServer, 6);
  // Writing stops at the first failure; the files already written stay.
  bool ok = WritePem(dir + "/ca.pem", ca.cert, nullptr) && WritePem(dir + "/ca.key", nullptr, ca.key) &&
            WritePem(dir + "/server.pem", server.cert, nullptr) &&
            WritePem(dir + "/server.key", nullptr, server.key) &&
            WritePem(dir + "/server2.pem", server2.cert, nullptr) &&
            WritePem(dir + "/server2.key", nullptr, server2.key) &&
            WritePem(dir + "/rogue.pem", rogue.cert, nullptr) && WritePem(dir + "/rogue.key", nullptr, rogue.key) &&
            WritePem(dir + "/client.pem", client.cert, nullptr) && WritePem(dir + "/client.key", nullptr, client.key) &&
            WritePem(dir + "/other.pem", other.cert, nullptr) && WritePem(dir + "/other.key", nullptr, other.key) &&
            WritePem(dir + "/self.pem", self.cert, nullptr) && WritePem(dir + "/self.key", nullptr, self.key);
  if (!ok) *error = "cannot write the key files in " + dir;
  return ok;
}

bool MakeTestCert(const std::string& dir, const std::string& stem, const char* cn, const char* san,
                  std::string* error) {
  X509* ca = nullptr;
  EVP_PKEY* caKey = nullptr;
  if (FILE* f = std::fopen((dir + "/ca.pem").c_str(), "r")) {
    ca = PEM_read_X509(f, nullptr, nullptr, nullptr);
    std::fclose(f);
  }
  if (FILE* f = std::fopen((dir + "/ca.key").c_str(), "r")) {
    caKey = PEM_read_PrivateKey(f, nullptr, nullptr, nullptr);
    std::fclose(f);
  }
  // Without a readable CA certificate and key no key is made, and the call fails.
  EVP_PKEY* key = ca != nullptr && caKey != nullptr ? NewKey() : nullptr;
  X509* cert = nullptr;
  if (key != nullptr) {
    // A certificate without alternative names has only its common name.
    cert = NewCert(key, cn, ca, caKey, CertKind::kServer, 100, san != nullptr && *san ? san : nullptr);
  }
  bool ok = cert != nullptr && WritePem(dir + "/" + stem + ".pem", cert, nullptr) &&
            WritePem(dir + "/" + stem + ".key", nullptr, key);
  if (!ok) *error = "cannot make the certificate " + stem + " in " + dir;
  X509_free(cert);
  EVP_PKEY_free(key);
  EVP_PKEY_free(caKey);
  X509_free(ca);
  // Clears the errors that a failed CA read or signing may leave queued.
  ERR_clear_error();
  return ok;
}

}  // namespace vaultnet

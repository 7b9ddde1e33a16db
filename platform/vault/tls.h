// TLS over TCP for the vault session and the simulated vault: a framed
// channel with deadlines, the client's certificate check against a trust
// file, and test keys made at run time.
#pragma once

#include <memory>
#include <string>

typedef struct ssl_st SSL;
typedef struct ssl_ctx_st SSL_CTX;

namespace vaultnet {

// One TLS connection carrying length-framed messages (protocol.h).
class Channel {
 public:
  Channel(int fd, SSL* ssl) : fd_(fd), ssl_(ssl) {}
  ~Channel();
  Channel(const Channel&) = delete;
  Channel& operator=(const Channel&) = delete;

  // Connect result codes.
  enum { kConnected = 0, kUnreachable = -1, kUntrusted = -3 };
  // Opens TCP to host:port and runs the handshake, verifying the vault's
  // certificate against trustFile (PEM) and the host name or address.
  // timeoutMs bounds the whole attempt.
  static std::unique_ptr<Channel> Connect(const std::string& host, int port, int timeoutMs,
                                          const std::string& trustFile, int* result);

  // Whole frames; false on a closed or failed connection or a time-out
  // (timeoutMs < 0: no limit). Receive refuses a length above the limit.
  bool SendFrame(const std::string& body, int timeoutMs);
  bool ReceiveFrame(std::string* body, int timeoutMs);
  // Raw bytes (the simulated vault cuts replies with it).
  bool SendRaw(const std::string& bytes, int timeoutMs);

  // SHA-256 (hex) of the peer's public key; empty when there is none.
  std::string PeerKeyHash() const;
  // The local address of the connection ("127.0.0.1").
  std::string LocalAddress() const;
  int fd() const { return fd_; }
  // Shuts the socket down (wakes a blocked reader); Close also frees it.
  void Shutdown();
  void Close();

 private:
  bool Wait(bool forWrite, long long deadlineMs);
  bool ReadFull(char* data, size_t length, long long deadlineMs);
  int fd_;
  SSL* ssl_;
};

// The server side: a certificate and key, and the handshake on an accepted
// socket.
class ServerContext {
 public:
  ~ServerContext();
  bool Load(const std::string& certFile, const std::string& keyFile);
  std::unique_ptr<Channel> Accept(int fd, int timeoutMs);

 private:
  SSL_CTX* ctx_ = nullptr;
};

// Test keys: <dir>/ca.pem (the trust file) and ca.key, server.pem + server.key and
// server2.pem + server2.key (two keys signed by that CA, for 127.0.0.1 and
// localhost), rogue.pem + rogue.key (signed by a CA nobody trusts),
// client.pem + client.key (a client certificate signed by that CA),
// other.pem + other.key (signed by that CA for the host "other.invalid" only),
// self.pem + self.key (self-signed for 127.0.0.1 and localhost). EC P-256
// keys, valid for a day; key files readable by their owner only. false with a
// reason in error.
bool MakeTestPki(const std::string& dir, std::string* error);
// One more server certificate in a test PKI made by MakeTestPki (whose CA key
// is <dir>/ca.key): <dir>/<stem>.pem and <stem>.key, with common name cn and
// the alternative names san (OpenSSL's form, "DNS:a,IP:1.2.3.4"; empty: none).
bool MakeTestCert(const std::string& dir, const std::string& stem, const char* cn, const char* san,
                  std::string* error);

long long NowMs();

}  // namespace vaultnet

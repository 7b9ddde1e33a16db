// Throughput of the ciphers against OpenSSL doing the same work in the same
// process; prints MB/s and the ratios, then one summary line of the goals
// (encrypt_buffers at least 3.5 times four serial EVP encryptions, AES-NI
// decryption within 1.1 of EVP's time, Base64 of 4 KB and 1 MB within 1.5 of
// EVP_EncodeBlock's time); exit status 1 when one is missed. Base64 goes
// through OpenSSL's Base64 BIO filter, whose set-up alone costs more than
// EVP_EncodeBlock takes for 48 bytes: there the peer is the plain filter
// chain (a new chain per text, written, flushed and read back), goal at most
// its time, with the EVP_EncodeBlock ratio printed beside. Times are the
// thread's processor time, best of five rounds. Build in Release for real
// figures.
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "bench/goal.h"
#include "encryption/aes.h"
#include "encryption/base64.h"

namespace {

double threadSeconds() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Best processor seconds per call over a few rounds of at least 0.1 s each;
// calls go in batches of about 0.1 ms between clock reads, which cost more
// than a short call.
double secondsPerCall(const std::function<void()>& f) {
  f();  // a first call may set things up
  size_t batch = 1;
  for (;; batch *= 2) {
    const double start = threadSeconds();
    for (size_t i = 0; i < batch; ++i) f();
    if (threadSeconds() - start >= 1e-4) break;
  }
  double best = 1e30;
  for (int round = 0; round < 5; ++round) {
    size_t calls = 0;
    const double start = threadSeconds();
    double elapsed = 0;
    do {
      for (size_t i = 0; i < batch; ++i) f();
      calls += batch;
      elapsed = threadSeconds() - start;
    } while (elapsed < 0.1);
    best = std::min(best, elapsed / static_cast<double>(calls));
  }
  return best;
}

double mbps(size_t bytes, double seconds) { return static_cast<double>(bytes) / seconds / 1e6; }

const unsigned char kKey[32] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16,
                                17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32};
const unsigned char kIv[16] = {0};

// The plain Base64 filter chain: the peer of Encode for short texts.
size_t bioEncode(const unsigned char* data, size_t size, char* out) {
  BIO* filter = BIO_new(BIO_f_base64());
  BIO* sink = BIO_new(BIO_s_mem());
  BIO_push(filter, sink);
  BIO_set_flags(filter, BIO_FLAGS_BASE64_NO_NL);
  BIO_write(filter, data, static_cast<int>(size));
  (void)BIO_flush(filter);
  char* text = nullptr;
  const long length = BIO_get_mem_data(sink, &text);
  std::memcpy(out, text, static_cast<size_t>(length));
  BIO_free_all(filter);
  return static_cast<size_t>(length);
}

}  // namespace

int main() {
  EVP_CIPHER_CTX* enc = EVP_CIPHER_CTX_new();
  EVP_CIPHER_CTX* dec = EVP_CIPHER_CTX_new();
  EVP_EncryptInit_ex(enc, EVP_aes_256_cbc(), nullptr, kKey, kIv);
  EVP_DecryptInit_ex(dec, EVP_aes_256_cbc(), nullptr, kKey, kIv);
  EVP_CIPHER_CTX_set_padding(enc, 0);
  EVP_CIPHER_CTX_set_padding(dec, 0);
  int outl = 0;
  BenchGoals goals("encryption");

  Encryption::AES256 aes;
  Encryption::AESNI256 aesni;
  aes.setKey(true, "benchmark", 9);
  aesni.setKey(true, "benchmark", 9);
  std::printf("AES-NI in use: %s\n\n", aesni.canEncryptMultipleBlocks() ? "yes" : "no");

  std::printf("AES256 encrypt against EVP AES-256-CBC (context initialised once):\n");
  for (size_t size : {size_t{64}, size_t{4096}, size_t{1} << 20}) {
    std::vector<unsigned char> buf(size, 0x5a);
    const double ours = secondsPerCall([&] { aes.encrypt(buf.data(), static_cast<unsigned>(size)); });
    const double evp = secondsPerCall([&] { EVP_EncryptUpdate(enc, buf.data(), &outl, buf.data(), static_cast<int>(size)); });
    std::printf("  %8zu B: AES256 %8.1f MB/s, EVP %8.1f MB/s, ratio %.2f\n", size, mbps(size, ours), mbps(size, evp),
                evp / ours);
    char text[80];
    std::snprintf(text, sizeof text, "AES256 %zu B, EVP time/own %.2f", size, evp / ours);
    goals.Note(text);
  }

  {
    constexpr size_t kLane = 64 * 1024;
    std::vector<std::vector<unsigned char>> bufs(4, std::vector<unsigned char>(kLane, 0xa5));
    std::vector<size_t> lengths(4, kLane);
    std::vector<unsigned char*> ptrs;
    for (auto& b : bufs) ptrs.push_back(b.data());
    const double lanes = secondsPerCall([&] { aesni.encrypt_buffers(lengths, ptrs, ptrs); });
    const double serial = secondsPerCall([&] {
      for (auto* p : ptrs) {
        EVP_EncryptInit_ex(enc, nullptr, nullptr, nullptr, kIv);
        EVP_EncryptUpdate(enc, p, &outl, p, static_cast<int>(kLane));
      }
    });
    std::printf("\nencrypt_buffers 4 x 64 KB: AESNI256 %8.1f MB/s, 4 serial EVP CBC %8.1f MB/s, speed-up %.2fx "
                "(target >= 3.5x)\n",
                mbps(4 * kLane, lanes), mbps(4 * kLane, serial), serial / lanes);
    goals.AtLeast("encrypt_buffers 4 x 64 KB, serial EVP time/own", serial / lanes, 3.5);
  }

  std::printf("\nAES-NI CBC decryption against EVP AES-256-CBC decryption:\n");
  for (size_t size : {size_t{4096}, size_t{64} * 1024, size_t{1} << 20}) {
    std::vector<unsigned char> buf(size, 0x3c);
    const double ours = secondsPerCall([&] { aesni.decrypt(buf.data(), static_cast<unsigned>(size)); });
    const double evp = secondsPerCall([&] { EVP_DecryptUpdate(dec, buf.data(), &outl, buf.data(), static_cast<int>(size)); });
    std::printf("  %8zu B: AESNI256 %8.1f MB/s, EVP %8.1f MB/s, time ratio %.2f (target <= 1.1)\n", size,
                mbps(size, ours), mbps(size, evp), ours / evp);
    const std::string what = "AES-NI decrypt " + std::to_string(size) + " B, own/EVP time";
    goals.AtMost(what.c_str(), ours / evp, 1.1);
  }

  std::printf("\nBase64 Encode against EVP_EncodeBlock:\n");
  base64::Base64 b64;
  for (size_t size : {size_t{48}, size_t{4096}, size_t{1} << 20}) {
    std::vector<unsigned char> data(size, 0x42);
    std::vector<char> text(4 * ((size + 2) / 3) + 1);
    base64::Results r;
    const double ours = secondsPerCall([&] { b64.Encode(data.data(), size, text.data(), text.size(), &r); });
    const double evp = secondsPerCall([&] {
      EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()), data.data(), static_cast<int>(size));
    });
    std::printf("  %8zu B: Base64 %8.1f MB/s, EVP_EncodeBlock %8.1f MB/s, time ratio %.2f\n", size, mbps(size, ours),
                mbps(size, evp), ours / evp);
    const std::string what = "Base64 " + std::to_string(size) + " B, own/EVP_EncodeBlock time";
    if (size > 48) {
      goals.AtMost(what.c_str(), ours / evp, 1.5);
      continue;
    }
    char note[80];
    std::snprintf(note, sizeof note, "%s %.2f", what.c_str(), ours / evp);
    goals.Note(note);
    const double chain = secondsPerCall([&] { bioEncode(data.data(), size, text.data()); });
    std::printf("  %8zu B: Base64 %8.1f MB/s, plain BIO chain %8.1f MB/s, time ratio %.2f\n", size, mbps(size, ours),
                mbps(size, chain), ours / chain);
    goals.AtMost("Base64 48 B, own/plain BIO chain time", ours / chain, 1.0);
  }

  EVP_CIPHER_CTX_free(enc);
  EVP_CIPHER_CTX_free(dec);
  return goals.Finish();
}

// Throughput of the ciphers against OpenSSL doing the same work in the same
// process; prints MB/s and the ratios, then one summary line of the goals
// (encrypt_buffers at least 3.5 times four serial EVP encryptions, AES-NI
// decryption within 1.1 and Base64 within 1.5 of EVP's time); exit status 1
// when one is missed. Build in Release for real figures.
#include <openssl/evp.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "bench/goal.h"
#include "encryption/aes.h"
#include "encryption/base64.h"

namespace {

using Clock = std::chrono::steady_clock;

// Best seconds per call over a few rounds of at least 0.1 s each.
double secondsPerCall(const std::function<void()>& f) {
  double best = 1e30;
  for (int round = 0; round < 5; ++round) {
    size_t calls = 0;
    const auto start = Clock::now();
    double elapsed = 0;
    do {
      f();
      ++calls;
      elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    } while (elapsed < 0.1);
    best = std::min(best, elapsed / static_cast<double>(calls));
  }
  return best;
}

double mbps(size_t bytes, double seconds) { return static_cast<double>(bytes) / seconds / 1e6; }

const unsigned char kKey[32] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16,
                                17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32};
const unsigned char kIv[16] = {0};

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
    std::printf("  %8zu B: Base64 %8.1f MB/s, EVP_EncodeBlock %8.1f MB/s, time ratio %.2f (target <= 1.5)\n", size,
                mbps(size, ours), mbps(size, evp), ours / evp);
    const std::string what = "Base64 " + std::to_string(size) + " B, own/EVP_EncodeBlock time";
    goals.AtMost(what.c_str(), ours / evp, 1.5);
  }

  EVP_CIPHER_CTX_free(enc);
  EVP_CIPHER_CTX_free(dec);
  return goals.Finish();
}

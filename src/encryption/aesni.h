// AES key schedules and AES-256-CBC with the processor's AES instructions.
// The key-schedule entry points run on any x86-64 (they use the instructions
// only when the processor has them); every aesni_ and aes_cbc_ routine needs
// them, so callers check first (AESNI256::checkAESNIHardwareSupported).
#pragma once

#include <cstdint>

// Round keys 0..rounds in encryption order, then the information word whose
// first byte holds 16 times the number of rounds (224 for a 256-bit key).
// Aligned to 16 bytes: the routines load round keys with aligned loads.
struct aes_encrypt_ctx {
  alignas(16) unsigned char ks[15 * 16];
  union {
    std::uint32_t l;
    unsigned char b[4];
  } inf;
};

// The same round keys in the same order, with InvMixColumns applied to the
// middle ones: the form the decryption instructions need.
struct aes_decrypt_ctx {
  alignas(16) unsigned char ks[15 * 16];
  union {
    std::uint32_t l;
    unsigned char b[4];
  } inf;
};

extern "C" {

// AES-256 key expansion of a 32-byte key; 0 on success, -1 for a null
// argument.
int aes_encrypt_key256(const unsigned char* key, aes_encrypt_ctx* schedule);
int aes_decrypt_key256(const unsigned char* key, aes_decrypt_ctx* schedule);

// CBC decryption of the length div 16 whole blocks of in into out; in may
// equal out. The IV is only read.
void aesni_cbc_decrypt_once(const unsigned char* in, unsigned char* out, const unsigned char* iv, unsigned int length,
                            aes_decrypt_ctx* schedule);

// CBC encryption of the whole blocks of one buffer; the IV is only read.
void aesni_cbc_encrypt_once(const unsigned char* in, unsigned char* out, const unsigned char* iv, unsigned int length,
                            aes_encrypt_ctx* schedule);

// Enciphers four independent buffers side by side (four entries per array,
// one per lane): the whole blocks of in[i] to out[i] in CBC from the 16 bytes
// at ivs[i], which receive the lane's last cipher block, then the tail of
// 1 to 15 bytes rotated in place at the input. lengths end at 0 and progress
// at the lengths they started with; in and out end where they started.
void aesni_cbc_encrypt_4_blocks(unsigned char** in, unsigned int* lengths, unsigned char** out,
                                unsigned int* progress, unsigned char** ivs, aes_encrypt_ctx* schedule);

// blocks[i] = lengths[i] div 16 for each of the lanes; returns the smallest
// of these that is not 0, or 0 when all are.
unsigned int find_minimum_aes_blocks(int lanes, unsigned int* lengths, unsigned int* blocks);

// m blocks of CBC encryption on k lanes side by side. Each list holds, per
// lane, the address of the lane's entry in the caller's array of input
// positions, output positions or IVs; positions advance by 16 m and each IV
// receives its lane's last cipher block.
void aes_cbc_encrypt_x1_blocks(int m, unsigned char*** in, unsigned char*** out, unsigned char*** ivs,
                               aes_encrypt_ctx* schedule);
void aes_cbc_encrypt_x2_blocks(int m, unsigned char*** in, unsigned char*** out, unsigned char*** ivs,
                               aes_encrypt_ctx* schedule);
void aes_cbc_encrypt_x3_blocks(int m, unsigned char*** in, unsigned char*** out, unsigned char*** ivs,
                               aes_encrypt_ctx* schedule);
void aes_cbc_encrypt_x4_blocks(int m, unsigned char*** in, unsigned char*** out, unsigned char*** ivs,
                               aes_encrypt_ctx* schedule);

}  // extern "C"

namespace Encryption::aesni_detail {

// The key expansions with the AES instructions (aesni.cc) and without them
// (aes_key.cc); aes_encrypt_key256 and aes_decrypt_key256 choose.
void expandKey256Hw(const unsigned char* key, unsigned char* roundKeys, bool inverse);
void expandKey256Sw(const unsigned char* key, unsigned char* roundKeys, bool inverse);

}  // namespace Encryption::aesni_detail

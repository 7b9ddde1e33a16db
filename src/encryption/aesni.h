// AES-256 with the processor's AES instructions. Callers must have checked
// that the processor has them (AESNI256::checkAESNIHardwareSupported).
#pragma once

#include <cstddef>

namespace Encryption::aesni {

// Both schedules are 15 round keys of 16 bytes, 16-byte aligned.
void expandKey256(const unsigned char key[32], unsigned char* encSchedule, unsigned char* decSchedule);

// CBC decryption of length bytes (a multiple of 16); in may equal out. The
// IV is only read.
void cbcDecrypt(const unsigned char* in, unsigned char* out, const unsigned char iv[16], size_t length,
                const unsigned char* decSchedule);

// CBC encryption in place of the whole blocks of four independent buffers
// side by side (blocks[i] 16-byte blocks of bufs[i]); each lane's chain
// starts at ivs[i], which receives its last cipher block.
void cbcEncrypt4(unsigned char* const bufs[4], const size_t blocks[4], unsigned char ivs[4][16],
                 const unsigned char* encSchedule);

}  // namespace Encryption::aesni

// Checksum generators, and names of named synchronisation objects for files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// A checksum generator (opaque).
struct crc_generator;

// Kinds 1 and 3 are CRC-32/IEEE (the polynomial of zlib's crc32); other
// kinds give null.
crc_generator* crc_create(int kind);
void crc_destroy(crc_generator* generator);
// Continues a checksum over data from initial (0 to start one).
uint32_t crc_calculate(crc_generator* generator, const void* data, size_t length, uint32_t initial);
uint32_t crc_calculate(crc_generator* generator, const std::string& text, uint32_t initial);
uint32_t crc_byte_calculate(crc_generator* generator, const void* data, size_t length, uint32_t initial);

// The name of the named synchronisation object (a POSIX semaphore) of a
// file: "/" and the first 40 hex digits of the SHA-256 of the file's
// canonical absolute path. The same file gives the same name in every
// process, through any path that leads to it; callers may append an
// extension of up to 200 characters.
std::string GetSyncObjectNameFromFile(const std::string& path);

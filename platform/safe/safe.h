// Bounded string and number helpers. Every function takes the size of the
// buffer it writes and never writes or reads past it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace safe {

// Characters before the terminating zero, at most max. Null gives 0.
size_t StringLength(const char* s, size_t max);

// Copies at most count characters of src (stopping at its terminator) into
// dst of dstSize bytes and always terminates dst when dstSize > 0. Returns
// the number of characters copied.
size_t StringNCopy(char* dst, const char* src, size_t dstSize, size_t count);

// StringNCopy with count = everything that fits.
size_t StringCopy(char* dst, const char* src, size_t dstSize);

// Copies count bytes when they fit in dstSize; otherwise copies nothing and
// returns false.
bool MemoryCopy(void* dst, size_t dstSize, const void* src, size_t count);

// Leading white space, an optional sign, then the leading decimal digits;
// 0 when there are none; saturates at the 32-bit limits.
int32_t StringToInt32(const char* s);
int32_t StringToInt32(const std::string& s);

// Decimal reading in the classic locale; 0 when nothing is readable.
double StringToDouble(const char* s);
double StringToDouble(const std::string& s);

// Decimal text of the value.
std::string IntToString(int64_t value);

// True for the characters '0' to '9' only.
bool IsDigit(int c);

// The value of a hexadecimal digit in either letter case, -1 for any other
// character.
int HexDigitValue(int c);

}  // namespace safe

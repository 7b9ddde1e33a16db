#pragma once
// Small text files of a job's folder read whole.
#include <cstdint>
#include <string>

#include "soap/reader_limits.h"

namespace jobs {

// The file's lines joined without their line ends ("\n", and a "\r" that ends
// a line). Throws zoze::VAZurarException(error) when the path is no regular
// file, holds more than limit bytes (by default what a context would read;
// counted on the bytes read, so a file growing meanwhile is refused too), or
// cannot be read: a failure never passes for an empty file.
std::string ReadJoinedLines(const std::string& path, int error,
                            std::uint64_t limit = soap_limits::kMaxMessageLength);

}  // namespace jobs

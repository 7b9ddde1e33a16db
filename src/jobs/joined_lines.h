#pragma once
// Small text files of a job's folder read whole.
#include <string>

namespace jobs {

// The file's lines joined without their line ends. Throws
// zoze::VAZurarException(error) when the path is no regular file, is larger
// than a context would read, or cannot be read: a failure never passes for
// an empty file.
std::string ReadJoinedLines(const std::string& path, int error);

}  // namespace jobs

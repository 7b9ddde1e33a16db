// Whole-file reads and writes of one path. Failures are logged (module 60,
// severity warning) and answered with false; nothing throws.
#pragma once

#include <string>
#include <vector>

namespace csl {

class FileUtil {
 public:
  explicit FileUtil(const std::string& path) : m_path(path) {}

  // Appends the file's lines (split at LF, without it) to lines. The last
  // read is appended too: a file ending in LF adds an empty last line, an
  // empty file one empty line. 4553 when the file does not exist, 9832 when
  // it cannot be opened or read; lines appended before a read error stay.
  bool LoadTextFile(std::vector<std::string>& lines) const;
  // Replaces content with the file's bytes; content is unchanged on failure
  // (4553, 9832 as above).
  bool LoadFile(std::string& content) const;
  // Writes content as the whole file through a temporary file renamed over
  // it, so a failure (9387 with the path and a reason) leaves the old file
  // as it was. An existing file keeps its permissions.
  bool SaveFile(const std::string& content) const;

  const std::string& GetPath() const { return m_path; }

 private:
  std::string m_path;
};

}  // namespace csl

/*
 * Loads and saves whole files for FileUtil, each call working on the one path the object was built
 * with. Both loads first pass through Exists, which logs 4553 for a missing file; open and read
 * failures log 9832. Saves go through WriteFileAtomically and log 9387, with a reason text picked
 * from its result.
 */
#include "records/textfile.h"

#include <fstream>

#include "messages/message.h"
#include "platform/ccl/filename_helper.h"
#include "platform/client/sysfile.h"
#include "platform/client/sysinfo.h"
#include "platform/trace/trace.h"

namespace csl {

namespace {

constexpr int kModule = 60;

void Warn(int number, const std::string& path) {
  I18NMessage::Message::LogMsg(number, msg_mod2str(kModule), I18NMessage::SEVERITY_WARNING,
                               I18NMessage::Parameter(path));
}

bool Exists(const std::string& path) {
  if (qvccl::File::exists(path)) return true;
  QVTRACE(tUTIL, "%s does not exist", path.c_str());
  Warn(4553, path);
  return false;
}

// Why WriteFileAtomically failed.
const char* SaveFailure(int result) {
  switch (result) {
    case -1:
      return "the file could not be created";
    case -3:
      return "the disk is full";
    case -4:
      return "the written file could not replace the old one";
    default:
      return "the file could not be written";
  }
}

}  // namespace

bool FileUtil::LoadTextFile(std::vector<std::string>& lines) const {
  if (!Exists(m_path)) return false;
  std::ifstream in(m_path);
  if (!in.is_open()) {
    QVTRACE(tUTIL, "cannot open %s", m_path.c_str());
    Warn(9832, m_path);
    return false;
  }
  std::string line;
  // The read that hits EOF is still pushed, which gives the trailing empty line the header
  // describes; for example, "a\nb\n" yields a, b and an empty line.
  while (in.good()) {
    std::getline(in, line);
    lines.push_back(line);
  }
  // A read error (a directory, a device failure) is no complete file.
  if (in.bad()) {
    QVTRACE(tUTIL, "cannot read %s", m_path.c_str());
    Warn(9832, m_path);
    return false;
  }
  return true;
}

bool FileUtil::LoadFile(std::string& content) const {
  if (!Exists(m_path)) return false;
  std::ifstream in(m_path, std::ios::binary);
  if (in.is_open()) {
    // The size is measured before reading, so bytes appended during the read are cut off below.
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    in.seekg(0, std::ios::beg);
    if (size >= 0 && in.good()) {
      std::string data;
      char buffer[65536];
      while (in.read(buffer, sizeof buffer) || in.gcount() > 0) data.append(buffer, static_cast<size_t>(in.gcount()));
      if (!in.bad()) {
        // A file that grew meanwhile is taken as it was when measured.
        if (data.size() > static_cast<size_t>(size)) data.resize(static_cast<size_t>(size));
        content = std::move(data);
        return true;
      }
    }
  }
  QVTRACE(tUTIL, "cannot read %s", m_path.c_str());
  Warn(9832, m_path);
  return false;
}

bool FileUtil::SaveFile(const std::string& content) const {
  const int result = WriteFileAtomically(m_path, content, 0644);
  // Only a positive result counts as success; zero and negatives go to SaveFailure, where for
  // example -3 names a full disk.
  if (result > 0) return true;
  QVTRACE(tUTIL, "cannot save %s (%d)", m_path.c_str(), result);
  I18NMessage::Message::LogMsg(9387, msg_mod2str(kModule), I18NMessage::SEVERITY_WARNING,
                               I18NMessage::Parameter(m_path), I18NMessage::Parameter(SaveFailure(result)));
  return false;
}

}  // namespace csl

/*
 * Reads binary language catalogs and keeps the messages of the current language. MessageLoader
 * scans a directory, or serves one catalog held in memory, and reads each file's header into a
 * LanguageInfo. On request it streams a catalog's number/text records into a MessageArray.
 * MessageAccess builds the language list on each Initialize, chooses the current language by id or
 * display name, and loads a new table each time the language changes. Damage anywhere ends reading
 * through an exception caught inside the loader, and whatever was read before it stays.
 */
#include "messages/catalog.h"

#include <cstring>
#include <utility>

#include "platform/ccl/ccl_string.h"
#include "platform/ccl/filename_helper.h"
#include "platform/client/disksearch.h"
#include "platform/client/filename.h"
#include "platform/client/verror.h"
#include "platform/trace/trace.h"

namespace I18NTranslation {

// The search pattern joined to the directory in LanguageFiles; every matching entry that is not a
// directory is tried as a catalog.
const char* const LNG_EXTENSION = "*.lng";
// Compared with the lowercased base name, so "DeFault.lng" and "default.lng" are both default
// catalogs.
const char* const LNG_DEFAULT_FILENAME = "default";
// Made current when no catalog is marked default, and kept even when no catalog has this id.
const char* const LNG_DEFAULT_NAME = "en-US";
const char* const defaultLanguageID = "en-US";
const char* const LNG_FORMAT_END = "EndOfFormat";

namespace {

// A static empty text, so lookups that find nothing can still return a reference.
const std::string kEmpty;

// Lowercases text for the case-insensitive comparisons of base names, language ids and display
// names.
std::string Folded(const std::string& text) { return qvccl::ToLower()(text); }

// A damaged catalog ends reading, whatever the stream threw.
class ReadFailure {};

}  // namespace

// ---- MessageArray ----

// A slot per number up to the highest one added so far, holding the place
// of its text (0: none); the capacity says how far the table may reach, and
// numbers below it that no record filled read as the empty text whether a
// slot holds them or not. So a catalog costs four bytes a number it reaches
// and its texts, not 10000 to 66000 empty texts.
void MessageArray::reallocate() {
  // At the cap the capacity stays as it is; from 10000 it takes 56 steps to reach 66000.
  if (m_capacity >= kMaxCapacity) return;
  m_capacity += kGrowthStep;
}

// Example: adding 12000 to a fresh table raises the capacity to 11000, 12000 and then 13000,
// stopping once the number is below it; the slots then grow to 12001 entries.
void MessageArray::add(unsigned short number, const std::string& text) {
  // 16-bit numbers always fit below 66000.
  while (number >= m_capacity && m_capacity < kMaxCapacity) reallocate();
  if (number >= m_capacity) return;
  // There are only as many slots as the highest number seen, and new slots are 0; the 1u makes the
  // sum unsigned, so 65535 gives 65536 slots.
  if (number >= m_slots.size()) m_slots.resize(number + 1u, 0);
  // A number already added keeps its slot and has its text overwritten, so the later record for a
  // number wins and no stale copy stays in m_texts.
  if (m_slots[number] != 0) {
    m_texts[m_slots[number] - 1] = text;
  } else {
    // A slot stores one past the text's index, so the text just pushed at size()-1 is recorded as
    // size(), and 0 stays free to mean no text.
    m_texts.push_back(text);
    m_slots[number] = static_cast<unsigned int>(m_texts.size());
  }
}

const std::string& MessageArray::operator[](unsigned short number) const {
  // A number past the last slot, or one with slot 0, gives kEmpty; the capacity is not consulted.
  return number < m_slots.size() && m_slots[number] != 0 ? m_texts[m_slots[number] - 1] : kEmpty;
}

// shrink_to_fit gives the memory back; m_capacity is left alone, so the reach already grown stays.
void MessageArray::clear() {
  m_slots.clear();
  m_slots.shrink_to_fit();
  m_texts.clear();
  m_texts.shrink_to_fit();
}

// ---- MessageLoader ----

MessageLoader::MessageLoader(const std::string& directory) : m_directory(directory) {}

MessageLoader::MessageLoader(const std::string& name, std::string bytes)
    : m_inMemory(true), m_memoryName(name), m_memoryBytes(std::move(bytes)) {}

MessageLoader::~MessageLoader() { Close(); }

// In memory the one name is returned without looking at the bytes; on disk the files are only
// filtered later, when ReadHeader gives version 0 for non-catalogs.
std::vector<std::string> MessageLoader::LanguageFiles() {
  if (m_inMemory) return {m_memoryName};
  std::vector<std::string> files;
  DiskSearchContext search(qvccl::FilenameHelper::join(m_directory, LNG_EXTENSION, ""), 3, true, false, nullptr);
  std::string path;
  while (search.GetNextFile(path)) {
    if (!search.IsDirectory()) files.push_back(path);
  }
  return files;
}

bool MessageLoader::Open(const std::string& path) {
  // Reset first so that a failed open leaves 0 as ReadString's bound.
  m_size = 0;
  if (m_inMemory) {
    // Any name other than the stored one fails, just as a missing file would.
    if (path != m_memoryName || !m_stream.OpenMemory(m_memoryBytes.data(), m_memoryBytes.size(), path)) return false;
  } else if (!m_stream.Open(path, VBinaryStream::READ_SHARED)) {
    return false;
  }
  m_size = m_stream.GetFileSize();
  // The size bounds every counted text in ReadString; a negative size counts as a failed open.
  return m_size >= 0;
}

void MessageLoader::Close() {
  // Closes only an open stream, so Close may follow a failed Open or run twice.
  if (m_stream.IsOpened()) m_stream.Close();
  m_size = 0;
}

std::string MessageLoader::ReadString() {
  unsigned short length = 0;
  m_stream.ReadInt16(length);
  // A length that runs past the end of the file is damage: never read on.
  const long at = m_stream.GetCurFilePos();
  // Example: in a 20-byte file at position 12 only 8 bytes remain, so a length of 60000 throws
  // before a buffer of that size is made.
  if (at < 0 || length > m_size - at) throw ReadFailure();
  std::string text(length, '\0');
  m_stream.ReadBytes(text.data(), length);
  // The text is cut at the first zero byte: the 5 bytes "ab\0cd" give "ab". All 5 were consumed,
  // so the next field starts after them.
  text.resize(std::strlen(text.c_str()));
  return text;
}

void MessageLoader::ReadHeader(MessageFileHeader& header) {
  unsigned int version = 0;
  m_stream.ReadInt32(version, 4);
  header.version = version;
  header.info.languageId = ReadString();
  header.info.displayName = ReadString();
  // A version 0 header still parses here; it is rejected only by its version, in LanguageInfoList.
  if (version <= 1) {
    header.info.thirdText = ReadString();
  } else {
    // Cleared so that the header holds only this file's pairs; a repeated key keeps its later
    // value. The loop ends only at the end key or when ReadString throws.
    header.info.formats.clear();
    for (;;) {
      std::string key = ReadString();
      if (key == LNG_FORMAT_END) break;
      header.info.formats[key] = ReadString();
    }
  }
  unsigned short reserved = 0;
  // Read only to move past it; a file that ends here throws, so the header counts as damaged.
  m_stream.ReadInt16(reserved);
}

MessageFileHeader MessageLoader::ReadHeader(const std::string& path) {
  MessageFileHeader header;
  if (path.empty()) return header;
  header.info.filePath = path;
  // isDefault is set from the name before any reading.
  header.info.isDefault = Folded(VFileName(path.c_str(), -1, false).GetPart(8).c_str()) == LNG_DEFAULT_FILENAME;
  try {
    if (!Open(path)) throw ReadFailure();
    ReadHeader(header);
  } catch (VError* e) {
    delete e;
    header.version = 0;
  } catch (...) {
    header.version = 0;
  }
  // The stream is closed on every path, whether reading finished or threw.
  Close();
  return header;
}

std::vector<LanguageInfo> MessageLoader::LanguageInfoList() {
  std::vector<LanguageInfo> list;
  for (const std::string& path : LanguageFiles()) {
    MessageFileHeader header = ReadHeader(path);
    // Only readable catalogs are listed, in the order the search found them.
    if (header.version != 0) list.push_back(std::move(header.info));
  }
  return list;
}

void MessageLoader::ReadMessages(const std::string& path, MessageArray* table) {
  if (path.empty() || table == nullptr) return;
  // Cleared before opening, so a missing or damaged file leaves an empty table, not an earlier
  // language's messages.
  table->clear();
  try {
    if (!Open(path)) throw ReadFailure();
    MessageFileHeader skipped;
    ReadHeader(skipped);
    // There is no normal exit: a read that throws at the end of the file or on damage ends the
    // loop, and each record added before it stays. A cut inside the last number or text loses only
    // that record.
    for (;;) {
      unsigned short number = 0;
      m_stream.ReadInt16(number);
      std::string text = ReadString();
      table->add(number, text);
    }
  } catch (VError* e) {
    delete e;
  } catch (...) {
    // The end of the file, or damage: what was read stays.
  }
  Close();
}

// ---- MessageAccess ----

MessageAccess::MessageAccess() = default;
MessageAccess::~MessageAccess() = default;

void MessageAccess::Initialize(const std::string& directory) {
  Initialize(directory, std::make_unique<MessageLoader>(directory));
}

void MessageAccess::InitializeFromMemory(const std::string& name, std::string bytes) {
  Initialize(std::string(), std::make_unique<MessageLoader>(name, std::move(bytes)));
}

// m_currentInfo points into m_languages, so it is cleared before that vector is overwritten.
void MessageAccess::Initialize(const std::string& directory, std::unique_ptr<MessageLoader> loader) {
  m_directory = directory;
  m_loader = std::move(loader);
  m_currentInfo = nullptr;
  m_languages = m_loader->LanguageInfoList();
  SetDefaultAsCurrent();
}

// When several files are default, the first in list order wins.
const LanguageInfo* MessageAccess::DefaultLanguageInfo() const {
  for (const LanguageInfo& info : m_languages) {
    if (info.isDefault) return &info;
  }
  return nullptr;
}

void MessageAccess::SetDefaultAsCurrent() {
  const LanguageInfo* info = DefaultLanguageInfo();
  // With no default catalog the id falls back to "en-US"; a non-default catalog with that id is
  // still loaded by LoadMessages.
  CurrentLanguage(info ? info->languageId : std::string(LNG_DEFAULT_NAME));
}

void MessageAccess::CurrentLanguage(const std::string& languageId) {
  m_current = languageId;
  LoadMessages();
}

const LanguageInfo* MessageAccess::FindCurrentLanguageInfo() const {
  // Ids are compared without regard to case, and the first match in list order wins.
  const std::string wanted = Folded(m_current);
  for (const LanguageInfo& info : m_languages) {
    if (Folded(info.languageId) == wanted) return &info;
  }
  return nullptr;
}

void MessageAccess::LoadMessages() {
  // Dropping the old table first means an unknown language leaves no table. References that
  // GetMessageById returned into the old table are invalid after this.
  m_table.reset();
  m_currentInfo = FindCurrentLanguageInfo();
  if (m_currentInfo == nullptr || !m_loader) return;
  m_table = std::make_unique<MessageArray>();
  m_loader->ReadMessages(m_currentInfo->filePath, m_table.get());
  QVTRACE(csl::tMESSAGE, "LoadMessages: language[%s] file[%s]", m_current.c_str(), m_currentInfo->filePath.c_str());
}

void MessageAccess::SetCurrentLanguageByDisplayName(const std::string& displayName) {
  // Display names are compared without regard to case; with no match neither the language nor the
  // table changes.
  const std::string wanted = Folded(displayName);
  for (const LanguageInfo& info : m_languages) {
    if (Folded(info.displayName) == wanted) {
      m_current = info.languageId;
      LoadMessages();
      return;
    }
  }
}

std::string MessageAccess::GetCurrentLanguageDisplayName() const {
  return m_currentInfo ? m_currentInfo->displayName : std::string();
}

const std::string& MessageAccess::GetMessageById(unsigned short number) const {
  // Before Initialize, or for a language with no catalog, there is no table, so the static empty
  // text is returned.
  return m_table ? (*m_table)[number] : kEmpty;
}

std::string MessageAccess::GetLanguageDependentFormat(const std::string& key) const {
  if (m_currentInfo == nullptr) return std::string();
  // Keys are matched exactly, unlike ids and display names.
  auto found = m_currentInfo->formats.find(key);
  return found == m_currentInfo->formats.end() ? std::string() : found->second;
}

}  // namespace I18NTranslation

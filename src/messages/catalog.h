// Language catalogs (".lng" files, one per language, all in one directory)
// and the message table of the current language.
//
// A catalog is little-endian binary:
//   u32 version (0: not a catalog)
//   text language id, text display name
//   version 0 or 1: text (kept, unused)
//   version 2 and later: pairs of texts, key then value, ended by the key
//                        "EndOfFormat" (no value after it)
//   u16 reserved
//   then to the end of the file: u16 message number, text template
// where a text is a u16 length n and n bytes, cut at the first zero byte.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/client/binarystream.h"

namespace I18NTranslation {

extern const char* const LNG_EXTENSION;         // "*.lng"
extern const char* const LNG_DEFAULT_FILENAME;  // "default"
extern const char* const LNG_DEFAULT_NAME;      // "en-US"
extern const char* const defaultLanguageID;     // "en-US"
// The key that ends the format pairs of a catalog.
extern const char* const LNG_FORMAT_END;        // "EndOfFormat"

// The description of one catalog.
struct LanguageInfo {
  std::string languageId;
  std::string displayName;
  std::string thirdText;  // only catalogs of version 0 and 1 have it
  std::string filePath;
  bool isDefault = false;  // base name "default", in any case
  std::map<std::string, std::string> formats;  // named formats (version 2 and later)
};

struct MessageFileHeader {
  unsigned int version = 0;  // 0: not a catalog
  LanguageInfo info;
};

// Templates indexed by 16-bit message number; a flat table of slots, so a
// lookup is an index.
class MessageArray {
 public:
  static constexpr unsigned int kInitialCapacity = 10000;
  static constexpr unsigned int kGrowthStep = 1000;
  static constexpr unsigned int kMaxCapacity = 66000;

  void add(unsigned short number, const std::string& text);
  // The empty text for a number no record filled or beyond the table.
  const std::string& operator[](unsigned short number) const;
  // Drops the table; the capacity stays.
  void clear();
  // One growth step of 1000 slots (never beyond 66000).
  void reallocate();
  unsigned int capacity() const { return m_capacity; }

 private:
  unsigned int m_capacity = kInitialCapacity;
  std::vector<unsigned int> m_slots;  // per number: 1 + index into m_texts, 0 none
  std::vector<std::string> m_texts;
};

// Reads the catalogs of one directory, or the one catalog held in memory.
class MessageLoader {
 public:
  explicit MessageLoader(const std::string& directory);
  // The one catalog "name" (a file name such as "default.lng") with the
  // content bytes, read without touching the disk (tests and fuzzing).
  MessageLoader(const std::string& name, std::string bytes);
  ~MessageLoader();
  MessageLoader(const MessageLoader&) = delete;
  MessageLoader& operator=(const MessageLoader&) = delete;

  // Entries matching "*.lng" that are not directories, in search order.
  std::vector<std::string> LanguageFiles();
  // Version 0 when the file is not a catalog.
  MessageFileHeader ReadHeader(const std::string& path);
  std::vector<LanguageInfo> LanguageInfoList();
  // Empties the table, then fills it with the records of the catalog; a
  // damaged record ends the reading and the records before it stay.
  void ReadMessages(const std::string& path, MessageArray* table);

  bool Open(const std::string& path);
  void Close();
  // Fields 1 to 5 from the open file; throws on a short or damaged header.
  void ReadHeader(MessageFileHeader& header);
  // One counted text; throws when the file ends before it does.
  std::string ReadString();

 private:
  std::string m_directory;
  bool m_inMemory = false;
  std::string m_memoryName;
  std::string m_memoryBytes;
  VBinaryStream m_stream;
  long m_size = 0;  // of the open file
};

// The language list, the current language and its message table.
class MessageAccess {
 public:
  MessageAccess();
  ~MessageAccess();
  MessageAccess(const MessageAccess&) = delete;
  MessageAccess& operator=(const MessageAccess&) = delete;

  // Scans the directory and makes the default language current.
  void Initialize(const std::string& directory);
  // The same with the one catalog "name" of the content bytes, read from
  // memory (see MessageLoader); the directory is empty.
  void InitializeFromMemory(const std::string& name, std::string bytes);
  // Makes the language current (kept even when no catalog has it) and
  // loads its messages.
  void CurrentLanguage(const std::string& languageId);
  const std::string& CurrentLanguage() const { return m_current; }
  void SetDefaultAsCurrent();
  void SetCurrentLanguageByDisplayName(const std::string& displayName);
  std::string GetCurrentLanguageDisplayName() const;
  // The template, or the empty text.
  const std::string& GetMessageById(unsigned short number) const;
  // The named format of the current language (key matched exactly), or the
  // empty text.
  std::string GetLanguageDependentFormat(const std::string& key) const;
  const LanguageInfo* DefaultLanguageInfo() const;
  const LanguageInfo* FindCurrentLanguageInfo() const;
  void LoadMessages();

  const std::string& GetDirectory() const { return m_directory; }
  const std::vector<LanguageInfo>& GetLanguageList() const { return m_languages; }

 private:
  void Initialize(const std::string& directory, std::unique_ptr<MessageLoader> loader);

  std::string m_directory;
  std::string m_current;
  std::unique_ptr<MessageLoader> m_loader;
  std::unique_ptr<MessageArray> m_table;
  std::vector<LanguageInfo> m_languages;
  // The current language's description, found again at every load, so that
  // lookups per message do not scan the list.
  const LanguageInfo* m_currentInfo = nullptr;
};

}  // namespace I18NTranslation

/*
 * Keeps a VTaskData's items in a key-ordered map and turns them to and from the text format
 * described in the header. SaveToBuffer writes the header lines, the comment by length and one
 * quoted line per item; LoadFromBuffer parses that text with Reader into locals and commits to the
 * object only when the end line's count matches. Each Set* call goes through Set, which asks the
 * test write hook first, and each Get* call asks the read hook through ReadRefused before looking
 * up the key. Password values pass through TaskDataKeyFile, and raw keys live in a process-wide
 * set under their own mutex.
 */
#include "platform/client/taskdata.h"

#include <cstring>
#include <mutex>
#include <set>

#include "platform/client/sysfile.h"
#include "platform/safe/safe.h"
#include "platform/trace/trace.h"

namespace {

// The first line of every file; LoadFromBuffer requires it byte for byte, newline included.
const char kMagic[] = "VTASKDATA 1\n";

// Any type outside the four listed is written as S, so such an item loads back as kString.
char KindLetter(unsigned type) {
  switch (type) {
    case VTaskData::kRaw: return 'R';
    case VTaskData::kNumeric: return 'N';
    case VTaskData::kBool: return 'B';
    case VTaskData::kPassword: return 'P';
    default: return 'S';
  }
}

// The inverse of KindLetter; an unknown letter makes the item line, and so the whole load, fail.
bool KindFromLetter(char c, unsigned* type) {
  switch (c) {
    case 'S': *type = VTaskData::kString; return true;
    case 'R': *type = VTaskData::kRaw; return true;
    case 'N': *type = VTaskData::kNumeric; return true;
    case 'B': *type = VTaskData::kBool; return true;
    case 'P': *type = VTaskData::kPassword; return true;
    default: return false;
  }
}

// Quotes value so it fits on one line and loads back byte for byte: '"' and '\' get a backslash,
// printable ASCII is copied, and any other byte becomes \x and two lower-case hex digits, e.g. a
// tab (0x09) becomes \x09.
void Quote(const std::string& value, std::string* out) {
  static const char hex[] = "0123456789abcdef";
  out->push_back('"');
  for (unsigned char c : value) {
    if (c == '"' || c == '\\') {
      out->push_back('\\');
      out->push_back(static_cast<char>(c));
    } else if (c >= 0x20 && c < 0x7f) {
      out->push_back(static_cast<char>(c));
    } else {
      out->append("\\x");
      out->push_back(hex[c >> 4]);
      out->push_back(hex[c & 15]);
    }
  }
  out->push_back('"');
}

// Reads the parts of one file; every reader answers false on bad input.
class Reader {
 public:
  explicit Reader(const std::string& data) : d_(data) {}

  // On a mismatch the position stays where it was, so callers can test alternatives.
  bool Literal(const char* text) {
    size_t n = std::strlen(text);
    if (d_.compare(pos_, n, text) != 0) return false;
    pos_ += n;
    return true;
  }
  // Reads an optional '-' and at most 12 digits; a 13th digit, or no digit at all, resets the
  // position and fails, which keeps v far from long long overflow. E.g. "-5" gives -5, a lone "-"
  // fails.
  bool Integer(long long* value) {
    size_t start = pos_;
    bool negative = pos_ < d_.size() && d_[pos_] == '-';
    if (negative) ++pos_;
    long long v = 0;
    size_t digits = 0;
    while (pos_ < d_.size() && d_[pos_] >= '0' && d_[pos_] <= '9' && digits < 12) {
      v = v * 10 + (d_[pos_++] - '0');
      ++digits;
    }
    if (digits == 0 || (pos_ < d_.size() && d_[pos_] >= '0' && d_[pos_] <= '9')) {
      pos_ = start;
      return false;
    }
    *value = negative ? -v : v;
    return true;
  }
  // E.g. 99999999999 passes Integer but is refused here as outside int.
  bool Int32(int* value) {
    long long v;
    if (!Integer(&v) || v < INT32_MIN || v > INT32_MAX) return false;
    *value = static_cast<int>(v);
    return true;
  }
  bool Quoted(std::string* out) {
    if (!Literal("\"")) return false;
    out->clear();
    while (pos_ < d_.size()) {
      char c = d_[pos_++];
      if (c == '"') return true;
      if (c == '\n') return false;
      if (c != '\\') {
        out->push_back(c);
        continue;
      }
      if (pos_ >= d_.size()) return false;
      char e = d_[pos_++];
      if (e == '"' || e == '\\') {
        out->push_back(e);
      } else if (e == 'x' && pos_ + 2 <= d_.size() && safe::HexDigitValue(d_[pos_]) >= 0 &&
                 safe::HexDigitValue(d_[pos_ + 1]) >= 0) {
        out->push_back(static_cast<char>(safe::HexDigitValue(d_[pos_]) * 16 + safe::HexDigitValue(d_[pos_ + 1])));
        pos_ += 2;
      } else {
        return false;
      }
    }
    return false;
  }
  // Takes exactly n bytes whatever they hold, so the comment may contain newlines and quotes;
  // fails if fewer remain.
  bool Bytes(size_t n, std::string* out) {
    if (d_.size() - pos_ < n) return false;
    out->assign(d_, pos_, n);
    pos_ += n;
    return true;
  }
  bool AtEnd() const { return pos_ == d_.size(); }
  char Peek() const { return pos_ < d_.size() ? d_[pos_] : '\0'; }

 private:
  // Held by reference: a Reader must not outlive the string it was given.
  const std::string& d_;
  size_t pos_ = 0;
};

std::mutex g_rawMutex;
// Built on first use; GetKeyInfo and RegisterRawKey touch it only while holding g_rawMutex.
std::set<int>& RawKeys() {
  // Keys whose values are raw text (read with GetRaw, written with SetRaw).
  static std::set<int> keys{607};
  return keys;
}

}  // namespace

// A null path leaves the object bound to no file.
VTaskData::VTaskData(const char* path, bool) : path_(path ? path : "") {}
VTaskData::VTaskData(const std::string& path, bool) : path_(path) {}

// Always answers 1. The comment is written as its byte count, then its bytes, then a newline not
// counted in it; the item lines come from signatureText and the end line carries their count.
int VTaskData::SaveToBuffer(std::string& out) const {
  out.assign(kMagic);
  out += "version " + std::to_string(version_) + "\n";
  out += "versiontext ";
  Quote(versionText_, &out);
  out += "\ncomment " + std::to_string(comment_.size()) + "\n";
  out += comment_;
  out += "\n";
  out += signatureText();
  out += "end " + std::to_string(items_.size()) + "\n";
  return 1;
}

// One line per item in ascending key order, in the same form as the file's item lines, e.g. key 14
// holding Oracle gives 14 S "Oracle".
std::string VTaskData::signatureText() const {
  std::string out;
  for (const auto& [key, item] : items_) {
    out += std::to_string(key);
    out.push_back(' ');
    out.push_back(KindLetter(item.type));
    out.push_back(' ');
    Quote(item.value, &out);
    out.push_back('\n');
  }
  return out;
}

// Any break from the layout answers -1; everything is parsed into locals first, so a refused
// buffer leaves the object as it was.
int VTaskData::LoadFromBuffer(const std::string& data) {
  Reader r(data);
  int version = 0;
  long long length = 0;
  std::string versionText, comment;
  if (!r.Literal(kMagic) || !r.Literal("version ") || !r.Int32(&version) || !r.Literal("\nversiontext ") ||
      !r.Quoted(&versionText) || !r.Literal("\ncomment ") || !r.Integer(&length) || length < 0 ||
      !r.Literal("\n") || !r.Bytes(static_cast<size_t>(length), &comment) || !r.Literal("\n")) {
    return -1;
  }
  std::map<int, Item> items;
  long long count = -1;
  // A line starting with 'e' must be the end line; any other must be key, space, kind letter,
  // space, quoted value. Data that stops without an end line leaves count at -1, which no item
  // count matches.
  while (!r.AtEnd()) {
    if (r.Peek() == 'e') {
      if (!r.Literal("end ") || !r.Integer(&count) || !r.Literal("\n")) return -1;
      break;
    }
    int key = 0;
    char letter[2] = {0, 0};
    Item item;
    if (!r.Int32(&key) || !r.Literal(" ")) return -1;
    // letter is a one-character C string, so Literal consumes the letter just checked.
    letter[0] = r.Peek();
    if (!KindFromLetter(letter[0], &item.type) || !r.Literal(letter) || !r.Literal(" ") || !r.Quoted(&item.value) ||
        !r.Literal("\n")) {
      return -1;
    }
    // A key that appears twice refuses the whole buffer.
    if (!items.emplace(key, std::move(item)).second) return -1;
  }
  // Text after the end line, or an end count different from the item lines read, refuses the load.
  if (!r.AtEnd() || count != static_cast<long long>(items.size())) return -1;
  version_ = version;
  versionText_ = std::move(versionText);
  comment_ = std::move(comment);
  items_ = std::move(items);
  return 1;
}

// An empty path or an unreadable file answers 0; a file that does not parse answers
// LoadFromBuffer's -1.
int VTaskData::LoadFromFile(std::string name, bool, const char*, bool) {
  const std::string& path = name.empty() ? path_ : name;
  std::string data;
  if (path.empty() || !csl::ReadRegularFile(path, &data)) {
    QVTRACE(csl::tFILE, "VTaskData: cannot read %s", path.c_str());
    return 0;
  }
  int r = LoadFromBuffer(data);
  if (r <= 0) QVTRACE(csl::tFILE, "VTaskData: %s is not a keyed file", path.c_str());
  return r;
}

int VTaskData::SaveToFile(std::string name) {
  // Both branches are lvalue strings, so path refers to one of them without a copy.
  const std::string& path = name.empty() ? path_ : name;
  if (path.empty()) return -1;
  std::string data;
  SaveToBuffer(data);
  // Protected values are useless without the key, but the file still tells
  // about the installation: readable by its owner and group only.
  return csl::WriteFileAtomically(path, data, 0640);
}

namespace {
std::mutex g_writeHookMutex;
taskdata_testing::WriteHook g_writeHook;
std::mutex g_readHookMutex;
taskdata_testing::ReadHook g_readHook;

// True when the read hook refuses the read of key; *answer is then its answer.
bool ReadRefused(int key, int* answer) {
  std::lock_guard<std::mutex> lock(g_readHookMutex);
  if (!g_readHook) return false;
  *answer = g_readHook(key);
  return *answer != 1;
}
}  // namespace

void taskdata_testing::SetWriteHook(WriteHook hook) {
  std::lock_guard<std::mutex> lock(g_writeHookMutex);
  g_writeHook = std::move(hook);
}

void taskdata_testing::SetReadHook(ReadHook hook) {
  std::lock_guard<std::mutex> lock(g_readHookMutex);
  g_readHook = std::move(hook);
}

// The write hook runs before anything changes; otherwise the item is created or replaced, type
// included, so a key written with SetString and then SetNumeric ends up numeric.
int VTaskData::Set(int key, unsigned type, std::string value) {
  {
    std::lock_guard<std::mutex> lock(g_writeHookMutex);
    if (g_writeHook) {
      int answer = g_writeHook(key);
      if (answer != 1) return answer;
    }
  }
  Item& item = items_[key];
  item.type = type;
  item.value = std::move(value);
  return 1;
}

// A missing key or a refused read empties out when given; out may be null to test only for the
// key.
int VTaskData::GetString(int key, std::string* out) const {
  if (int answer; ReadRefused(key, &answer)) {
    if (out) out->clear();
    return answer;
  }
  auto it = items_.find(key);
  if (it == items_.end()) {
    if (out) out->clear();
    return 0;
  }
  if (out) *out = it->second.value;
  return 1;
}

// Raw values are stored and read like strings; only the saved kind letter differs.
int VTaskData::GetRaw(int key, std::string* out) const { return GetString(key, out); }

int VTaskData::GetNumeric(int key, int32_t* out) const {
  if (int answer; ReadRefused(key, &answer)) {
    if (out) *out = 0;
    return answer;
  }
  auto it = items_.find(key);
  // A password item counts as missing, so its protected text is never parsed as a number.
  if (it == items_.end() || it->second.type == kPassword) {
    if (out) *out = 0;
    return 0;
  }
  if (out) *out = safe::StringToInt32(it->second.value);
  return 1;
}

// Words match without regard to case; an empty value is false; a value starting with a digit or
// '-' is true when its number is non-zero, e.g. "-5". Any other text keeps def and sets error, yet
// still answers 1.
int VTaskData::GetBool(int key, bool* out, bool def, bool* error) const {
  if (error) *error = false;
  if (int answer; ReadRefused(key, &answer)) {
    if (out) *out = def;
    return answer;
  }
  auto it = items_.find(key);
  if (it == items_.end() || it->second.type == kPassword) {
    if (out) *out = def;
    return 0;
  }
  const std::string& v = it->second.value;
  bool value = def;
  if (v == "1" || tq_stricmp(v.c_str(), "true") == 0 || tq_stricmp(v.c_str(), "yes") == 0 ||
      tq_stricmp(v.c_str(), "on") == 0) {
    value = true;
  } else if (v == "0" || v.empty() || tq_stricmp(v.c_str(), "false") == 0 || tq_stricmp(v.c_str(), "no") == 0 ||
             tq_stricmp(v.c_str(), "off") == 0) {
    value = false;
  } else if (!v.empty() && (safe::IsDigit(v[0]) || v[0] == '-')) {
    value = safe::StringToInt32(v) != 0;
  } else if (error) {
    *error = true;
  }
  if (out) *out = value;
  return 1;
}

int VTaskData::GetPassword(int key, std::string* out) const {
  // Emptied first, so every answer other than 1 leaves out empty.
  if (out) out->clear();
  if (int answer; ReadRefused(key, &answer)) return answer;
  auto it = items_.find(key);
  if (it == items_.end()) return 0;
  if (it->second.type != kPassword) {
    // A value written in the clear (by hand or by an older tool).
    if (out) *out = it->second.value;
    return 1;
  }
  std::string clear;
  // -1 here is the same read-error answer the read hook uses.
  if (!TaskDataKeyFile::Unprotect(key, it->second.value, &clear)) {
    QVTRACE(csl::tFILE, "VTaskData: protected value of key %d cannot be read", key);
    return -1;
  }
  if (out) *out = std::move(clear);
  return 1;
}

int VTaskData::SetString(int key, const std::string& value, bool) { return Set(key, kString, value); }
int VTaskData::SetRaw(int key, const std::string& value, bool) { return Set(key, kRaw, value); }
int VTaskData::SetNumeric(int key, int32_t value, bool) { return Set(key, kNumeric, std::to_string(value)); }
int VTaskData::SetBool(int key, bool value, bool) { return Set(key, kBool, value ? "1" : "0"); }

// mode is not read. Protection runs before Set, so a failing Protect answers -1 without asking the
// write hook.
int VTaskData::SetPassword(int key, const std::string& clear, bool, int) {
  std::string stored;
  if (!TaskDataKeyFile::Protect(key, clear, &stored)) return -1;
  return Set(key, kPassword, std::move(stored));
}

// Answers 1 whether or not the key was present.
int VTaskData::DeleteKey(int key) {
  items_.erase(key);
  return 1;
}

// Removes keys from first to the end of the last whole section, first + (last - first) / 10 * 10 +
// 9, in long long. E.g. first 100, last 125 gives end 129, removing 100 to 129; the answer is the
// count removed.
int VTaskData::DeleteSection(int first, int last) {
  if (last < first) return 0;
  long long end = static_cast<long long>(first) + (static_cast<long long>(last) - first) / 10 * 10 + 9;
  int removed = 0;
  for (auto it = items_.lower_bound(first); it != items_.end() && it->first <= end;) {
    it = items_.erase(it);
    ++removed;
  }
  return removed;
}

// Erases base + slot of each section, e.g. first 100, last 120, slot 3 erases 103, 113 and 123;
// base is long long so stepping past last cannot overflow.
int VTaskData::DeleteSectionSlot(int first, int last, int slot) {
  int removed = 0;
  for (long long base = first; base <= last; base += 10) removed += static_cast<int>(items_.erase(static_cast<int>(base + slot)));
  return removed;
}

// Overwrites any item target holds at those keys; absent keys are skipped and not counted.
int VTaskData::CopySectionSlot(VTaskData& target, int first, int last, int slot) const {
  int copied = 0;
  for (long long base = first; base <= last; base += 10) {
    auto it = items_.find(static_cast<int>(base + slot));
    if (it == items_.end()) continue;
    target.items_[it->first] = it->second;
    ++copied;
  }
  return copied;
}

// Matching items replace items of the same key here; other items are kept.
int VTaskData::CopyItemsOfTypeFrom(const VTaskData& source, unsigned type) {
  int copied = 0;
  for (const auto& [key, item] : source.items_) {
    if (item.type != type) continue;
    items_[key] = item;
    ++copied;
  }
  return copied;
}

bool VTaskData::IsSecure() const {
  for (const auto& entry : items_) {
    if (entry.second.type == kPassword) return true;
  }
  return false;
}

// The bound file path is kept.
void VTaskData::Clear() {
  items_.clear();
  comment_.clear();
  version_ = 0;
  versionText_.clear();
}

int VTaskData::SetComment(const std::string& comment) {
  comment_ = comment;
  return 1;
}

// Always answers 1; raw is true only for registered keys, 607 from the start.
int VTaskData::GetKeyInfo(int key, _TOInfo& info) {
  std::lock_guard<std::mutex> lock(g_rawMutex);
  info.raw = RawKeys().count(key) != 0;
  return 1;
}

void VTaskData::RegisterRawKey(int key) {
  std::lock_guard<std::mutex> lock(g_rawMutex);
  RawKeys().insert(key);
}

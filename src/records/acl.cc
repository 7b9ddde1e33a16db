/*
 * Converts the POSIX access ACL of a path or descriptor to and from a text block of key/value
 * items. On read, libacl's text goes through FromGet into a Block, interpret_read_results counts
 * the outcome, and ToString builds the block. On write, Block parses the text, Write checks the
 * platform and format, and SetFrom vets the ACL text before libacl parses, validates and applies
 * it. The three atomic counters are shared by every call. Helpers turn user and group ids into
 * names, and permission bits into rwx text and back.
 */
#include "records/acl.h"

#include <acl/libacl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/acl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

namespace csl::Unix {

// Each item is key, kStx, value, kSoh, after the leading "ACLBlock" and kSoh that Parse requires.
const char BLOCK[] = "ACLBlock\x01" "Format\x02%s\x01" "Platform\x02%s\x01" "FSType\x02%s\x01" "ACL\x02%s\x01";
const char FORMAT_NATIVE[] = "Native";
const char FORMAT_NATIVE_I[] = "native";
const char FORMAT_POSIX[] = "POSIX";
const char FORMAT_POSIX_I[] = "posix";
const char FSTYPE[] = "FSType";

const char ACL::PLATFORM[] = "Linux";
const char ACL::PLATFORM_I[] = "linux";
const char ACL::PLATFORM_FORMAT[] = "Native";

// Shared by all instances and atomic, so concurrent reads and writes may each increment them.
std::atomic<int> ACL::ct_success{0};
std::atomic<int> ACL::ct_errors{0};
std::atomic<int> ACL::ct_mismatch{0};

namespace {

constexpr char kSoh = '\x01';
constexpr char kStx = '\x02';

// ASCII only; other bytes pass unchanged.
std::string Lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// BLOCK with each %s replaced by the next value, bytes kept as they are.
std::string FillBlock(const std::string (&values)[4]) {
  std::string out;
  size_t next = 0;
  for (const char* p = BLOCK; *p != 0; ++p) {
    // The four values fill Format, Platform, FSType and ACL in that order.
    if (p[0] == '%' && p[1] == 's' && next < 4) {
      out += values[next++];
      ++p;
    } else {
      out += *p;
    }
  }
  return out;
}

int FromGet(acl_t acl, ACL::Block& block) {
  // libacl returns null with errno set; ENOTSUP means the file system has no ACL support.
  if (acl == nullptr) return errno == ENOTSUP ? ACL_TYPE::NOT_SUPPORTED : ACL_TYPE::READ_FAILED;
  char* text = acl_to_text(acl, nullptr);
  if (text == nullptr) {
    acl_free(acl);
    return ACL_TYPE::READ_FAILED;
  }
  // The text is copied into the string before acl_free releases libacl's buffer; ACLs read here
  // always carry "posix" as FSType.
  block.acl = text;
  block.fstype = FORMAT_POSIX_I;
  acl_free(text);
  acl_free(acl);
  return ACL_TYPE::DONE;
}

// The kernel keeps at most this many entries in one ACL; libacl's parse
// time grows with the square of the entries, so more are refused unread, as
// is a text longer than such an ACL's text with long names and comments.
constexpr size_t kMaxEntries = 8191;
constexpr size_t kMaxTextLength = 512 * 1024;

std::string Trim(const std::string& text) {
  static constexpr char kBlanks[] = " \t\r\v\f";
  const size_t first = text.find_first_not_of(kBlanks);
  if (first == std::string::npos) return std::string();
  return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

// libacl reads a qualifier first as a number in any C base, and takes it
// modulo 2^32 ("4294967296" is uid 0, "-1" the id of nobody at all); only
// text that is no number is looked up as a name. So a number must be plain
// decimal below the invalid id 4294967295.
bool QualifierIsExact(const std::string& qualifier) {
  // Examples: "alice" stops strtoll at 'a', so it is a name; "1000" passes; "0755" is refused as
  // octal; "0x10" and "-1" parse whole but are not all digits; "4294967296" is not below
  // 4294967295.
  if (qualifier.empty()) return true;
  char* end = nullptr;
  (void)std::strtoll(qualifier.c_str(), &end, 0);
  if (end == nullptr || *end != '\0') return true;  // a name
  if (qualifier.size() > 10 || qualifier.find_first_not_of("0123456789") != std::string::npos) return false;
  if (qualifier.size() > 1 && qualifier[0] == '0') return false;  // octal to libacl
  return std::stoull(qualifier) < 4294967295ull;
}

// Checks what libacl would take silently wrong or too slowly: a NUL byte
// (libacl stops there and drops the rest), too many entries or bytes, and
// numeric qualifiers that wrap.
bool AclTextAcceptable(const std::string& text) {
  if (text.size() > kMaxTextLength || text.find('\0') != std::string::npos) return false;
  size_t entries = 0;
  size_t start = 0;
  // Splitting on ',' and '\n' up to start == size lets a trailing separator yield one empty entry,
  // which is skipped.
  while (start <= text.size()) {
    size_t end = text.find_first_of(",\n", start);
    if (end == std::string::npos) end = text.size();
    std::string entry = text.substr(start, end - start);
    start = end + 1;
    // '#' starts a comment to the entry's end; blank entries are not counted.
    entry = Trim(entry.substr(0, entry.find('#')));
    if (entry.empty()) continue;
    if (++entries > kMaxEntries) return false;
    std::vector<std::string> fields;
    for (size_t from = 0;;) {
      const size_t colon = entry.find(':', from);
      fields.push_back(Trim(entry.substr(from, colon == std::string::npos ? std::string::npos : colon - from)));
      if (colon == std::string::npos) break;
      from = colon + 1;
    }
    size_t tag = 0;
    // A "default"/"d" prefix shifts the qualifier one field right: in "d:u:0755:r" it is "0755"
    // and is refused. Entries too short to hold a qualifier are not checked.
    if (fields[0] == "default" || fields[0] == "d") tag = 1;
    if (fields.size() < tag + 2) continue;
    if (!QualifierIsExact(fields[tag + 1])) return false;
  }
  return true;
}

template <class Set>
int SetFrom(const ACL::Block& block, Set set) {
  if (!AclTextAcceptable(block.acl)) return ACL_TYPE::WRITE_FAILED;
  acl_t acl = acl_from_text(block.acl.c_str());
  if (acl == nullptr) return ACL_TYPE::WRITE_FAILED;
  // Duplicate entries, or named entries without a mask, are taken by the
  // parser as they come: only a valid whole is set.
  if (acl_valid(acl) != 0) {
    acl_free(acl);
    return ACL_TYPE::WRITE_FAILED;
  }
  int result = ACL_TYPE::DONE;
  // The set call reports through errno: ENOTSUP means no ACL support, anything else a failed
  // write.
  if (set(acl) != 0) result = errno == ENOTSUP ? ACL_TYPE::NOT_SUPPORTED : ACL_TYPE::WRITE_FAILED;
  acl_free(acl);
  return result;
}

template <class Id, class Entry, class Lookup, class NameOf>
std::string NameOrNumber(Id id, Lookup lookup, NameOf nameOf) {
  // The size is only a hint and is -1 when unknown, so 1024 is used then; each ERANGE doubles the
  // buffer (1024, 2048, and so on) until 1 MiB, after which the id is returned as a number.
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 1024);
  for (;;) {
    Entry entry{};
    Entry* found = nullptr;
    const int error = lookup(id, &entry, buffer.data(), buffer.size(), &found);
    if (error == ERANGE && buffer.size() < (1u << 20)) {
      buffer.resize(buffer.size() * 2);
      continue;
    }
    // A missing entry or any other error also falls back to the decimal id.
    if (error == 0 && found != nullptr) return nameOf(*found);
    return std::to_string(id);
  }
}

}  // namespace

ACL::Block::Block(const std::string& text) { Parse(text); }

void ACL::Block::Parse(const std::string& text) {
  const size_t first = text.find(kSoh);
  // Text before the first kSoh must be exactly "ACLBlock"; items follow, each ended by kSoh.
  if (first == std::string::npos || text.compare(0, first, "ACLBlock") != 0) throw Error();
  // Parsed into a local and moved in only at the end, so a throwing block leaves *this unchanged.
  Block parsed;
  size_t start = first + 1;
  for (size_t end = text.find(kSoh, start); end != std::string::npos; end = text.find(kSoh, start)) {
    const std::string item = text.substr(start, end - start);
    start = end + 1;
    const size_t stx = item.find(kStx);
    if (item.empty() || stx == std::string::npos) throw Error();
    // Keys are matched in any case; a repeated key keeps its last value, and an unknown key
    // rejects the block.
    const std::string key = Lower(item.substr(0, stx));
    std::string value = item.substr(stx + 1);
    if (key == "format") {
      parsed.format = std::move(value);
    } else if (key == "platform") {
      parsed.platform = std::move(value);
    } else if (key == "fstype") {
      parsed.fstype = std::move(value);
    } else if (key == "acl") {
      parsed.acl = std::move(value);
    } else {
      throw Error();
    }
  }
  // FSType may be empty, but the other three fields may not; values other than acl are lowercased
  // for the comparisons in Write.
  if (parsed.format.empty() || parsed.platform.empty() || parsed.acl.empty()) throw Error();
  parsed.format = Lower(parsed.format);
  parsed.platform = Lower(parsed.platform);
  parsed.fstype = Lower(parsed.fstype);
  *this = std::move(parsed);
}

// Platform and format are always this platform's, whatever the block was parsed from.
std::string ACL::Block::ToString() const { return FillBlock({PLATFORM_FORMAT, PLATFORM, fstype, acl}); }

int ACL::os_get_acl(const std::string& path, Block& block) {
  return FromGet(acl_get_file(path.c_str(), ACL_TYPE_ACCESS), block);
}

int ACL::os_get_acl(int fd, Block& block) { return FromGet(acl_get_fd(fd), block); }

int ACL::os_set_acl(const std::string& path, const Block& block) {
  return SetFrom(block, [&](acl_t acl) { return acl_set_file(path.c_str(), ACL_TYPE_ACCESS, acl); });
}

int ACL::os_set_acl(int fd, const Block& block) {
  return SetFrom(block, [&](acl_t acl) { return acl_set_fd(fd, acl); });
}

int ACL::interpret_read_results(int result, Block& block, std::string& out) {
  // Negative results count as errors. A result that passes on counts as success even when no text
  // was read, which gives EMPTY.
  if (result < 0) {
    ++ct_errors;
    return result;
  }
  if (result == ACL_TYPE::NOT_SUPPORTED) return result;
  ++ct_success;
  if (block.acl.empty()) return ACL_TYPE::EMPTY;
  out = block.ToString();
  return ACL_TYPE::DONE;
}

int ACL::read(const std::string& path, std::string& out) {
  out.clear();
  Block block;
  return interpret_read_results(os_get_acl(path, block), block, out);
}

int ACL::read(int fd, std::string& out) {
  out.clear();
  Block block;
  return interpret_read_results(os_get_acl(fd, block), block, out);
}

template <class Target>
int ACL::Write(Target target, const std::string& blockText) {
  int result;
  try {
    const Block block(blockText);
    // Both sides are lowercase, so "Linux" and "LINUX" in a block both match.
    if (block.platform != PLATFORM_I) {
      result = ACL_TYPE::OTHER_PLATFORM;
    } else if (block.format != FORMAT_NATIVE_I) {
      result = ACL_TYPE::BAD_BLOCK;
    } else {
      result = os_set_acl(target, block);
    }
  } catch (const Block::Error&) {
    result = ACL_TYPE::BAD_BLOCK;
  } catch (const std::exception& e) {
    // Exceptions from parsing or libacl wrappers are mapped to results, so a write never throws.
    result = std::string(e.what()) == "BAD_ACL_BLOCK" ? ACL_TYPE::BAD_BLOCK : ACL_TYPE::WRITE_FAILED;
  } catch (...) {
    result = ACL_TYPE::WRITE_FAILED;
  }
  // Only DONE, OTHER_PLATFORM and negative results are counted; a BAD_BLOCK that is not negative
  // counts nowhere.
  if (result == ACL_TYPE::DONE) {
    ++ct_success;
  } else if (result == ACL_TYPE::OTHER_PLATFORM) {
    ++ct_mismatch;
  } else if (result < 0) {
    ++ct_errors;
  }
  return result;
}

int ACL::write(const std::string& path, const std::string& blockText) { return Write<const std::string&>(path, blockText); }
int ACL::write(int fd, const std::string& blockText) { return Write<int>(fd, blockText); }

std::string uid_to_name(uid_t uid) {
  return NameOrNumber<uid_t, passwd>(uid, getpwuid_r, [](const passwd& p) { return std::string(p.pw_name); });
}

std::string gid_to_name(gid_t gid) {
  return NameOrNumber<gid_t, group>(gid, getgrgid_r, [](const group& g) { return std::string(g.gr_name); });
}

std::string perm_to_mode(int bits) {
  std::string mode = "---";
  // Only the low three bits matter: 6 gives "rw-", and 13 gives "r-x" like 5.
  if (bits & 4) mode[0] = 'r';
  if (bits & 2) mode[1] = 'w';
  if (bits & 1) mode[2] = 'x';
  return mode;
}

int mode_to_perm(const std::string& text) {
  if (text.size() == 3) {
    static const char kLetters[] = "rwx";
    int perm = 0;
    for (int i = 0; i < 3; ++i) {
      if (text[i] == kLetters[i]) {
        // Each position needs its own letter or '-': "r-x" gives 4|1 = 5, while "rxw" gives -1.
        perm |= 4 >> i;
      } else if (text[i] != '-') {
        return -1;
      }
    }
    return perm;
  }
  // One octal digit, or a digit with one leading zero: "5" and "05" both give 5, while "8" and
  // "005" give -1.
  if (text.size() == 1 && text[0] >= '0' && text[0] <= '7') return text[0] - '0';
  if (text.size() == 2 && text[0] == '0' && text[1] >= '0' && text[1] <= '7') return text[1] - '0';
  return -1;
}

}  // namespace csl::Unix

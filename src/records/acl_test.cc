/*
 * Tests the ACL block reader and writer against real files and libacl. It covers round trips of
 * minimal and extended ACLs by path and by descriptor, agreement with getfacl and setfacl, refusal
 * of texts libacl would misread, block parsing, the process-wide counters, and the mode and name
 * helpers. A Counters value snapshots the three counters when it is made, and Delta gives what
 * changed since, so each check sees only its own calls. The test binary's own acl_from_text counts
 * every text handed to libacl's parser, which lets a case prove that a text was refused before
 * parsing. Expected ACLs are read with libacl directly, never through the code under test.
 */
#include "records/acl.h"

#include <acl/libacl.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/acl.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/client/testutil_test.h"

// Every text handed to libacl's parser passes here on its way: the texts
// that are refused unread never do.
namespace {
std::atomic<int> g_parsedTexts{0};
}  // namespace

// Because it is defined in the test binary, this acl_from_text comes ahead of libacl's in dynamic
// symbol lookup, so both the code under test and SetAcl call it. RTLD_NEXT finds libacl's own
// definition further along the search order.
extern "C" acl_t acl_from_text(const char* text) {
  // A function-local static is resolved once, on the first call, and its initialisation is
  // thread-safe.
  static const auto parse = reinterpret_cast<acl_t (*)(const char*)>(dlsym(RTLD_NEXT, "acl_from_text"));
  ++g_parsedTexts;
  return parse(text);
}

namespace {

using csl::Unix::ACL;
using clienttest::TempDir;
using namespace std::string_literals;

struct Counters {
  // Each default member initializer loads an atomic counter, so a default-made Counters is a
  // snapshot of that moment. Delta makes a second snapshot and subtracts: success 5 at the start
  // and 7 after one read and one write gives 2.
  int success = ACL::ct_success, errors = ACL::ct_errors, mismatch = ACL::ct_mismatch;
  Counters Delta() const {
    Counters now;
    return {now.success - success, now.errors - errors, now.mismatch - mismatch};
  }
  // Declaring this constructor for expected values removes the implicit default constructor, which
  // is why the default one is declared explicitly below.
  Counters(int s, int e, int m) : success(s), errors(e), mismatch(m) {}
  Counters() = default;
  bool operator==(const Counters&) const = default;
};

// gtest finds this by argument-dependent lookup in the same namespace, so a failed Counters
// comparison prints all three fields rather than raw bytes.
void PrintTo(const Counters& c, std::ostream* os) {
  *os << "{success " << c.success << ", errors " << c.errors << ", mismatch " << c.mismatch << "}";
}

// libacl's long text of the file's access ACL ("" when unreadable).
std::string AclText(const std::string& path) {
  // Any failure gives an empty text, including a null result from acl_to_text; acl_free releases
  // both the text and the ACL object.
  acl_t acl = acl_get_file(path.c_str(), ACL_TYPE_ACCESS);
  if (acl == nullptr) return "";
  char* text = acl_to_text(acl, nullptr);
  std::string result = text != nullptr ? text : "";
  acl_free(text);
  acl_free(acl);
  return result;
}

void SetAcl(const std::string& path, const std::string& text) {
  acl_t acl = acl_from_text(text.c_str());
  // An ASSERT in a helper ends only the helper, not the calling test, so after a failed set the
  // caller goes on and sees the wrong ACL in its own checks.
  ASSERT_NE(acl, nullptr) << text;
  ASSERT_EQ(acl_set_file(path.c_str(), ACL_TYPE_ACCESS, acl), 0) << text;
  acl_free(acl);
}

void ResetToMode(const std::string& path) {
  // This is the ACL that mode 0640 implies, with only owner, group and other entries, so any named
  // entries and any mask are dropped.
  acl_t acl = acl_from_mode(0640);
  ASSERT_EQ(acl_set_file(path.c_str(), ACL_TYPE_ACCESS, acl), 0);
  acl_free(acl);
}

std::string Command(const std::string& command) {
  // pclose runs as the deleter on every return. A failed popen gives an empty text, and only
  // standard output is captured.
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  std::string out;
  if (!pipe) return out;
  char buffer[512];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe.get())) > 0) out.append(buffer, n);
  return out;
}

// A fresh file in the build tree on a file system with ACL support; the
// round trips skip (naming the file system) where it has none.
class AclFileTest : public testing::Test {
 protected:
  // Each test gets a fresh file with mode 0640 in its own TempDir. The probe read tells apart a
  // file system without ACLs, which gives ENOTSUP and is skipped with its f_type in hex, from any
  // other failure, which fails the test.
  void SetUp() override {
    path = dir / "file";
    clienttest::WriteFile(path, "data");
    chmod(path.c_str(), 0640);
    acl_t acl = acl_get_file(path.c_str(), ACL_TYPE_ACCESS);
    if (acl == nullptr && errno == ENOTSUP) {
      struct statfs fs {};
      statfs(path.c_str(), &fs);
      GTEST_SKIP() << "no ACL support on the file system of " << path << " (type 0x" << std::hex << fs.f_type << ")";
    }
    ASSERT_NE(acl, nullptr);
    acl_free(acl);
  }
  TempDir dir;
  std::string path;
};

TEST_F(AclFileTest, ReadGivesTheBlockAndWritingItBackKeepsTheAcl) {
  // This text is the reference: the block's acl must equal it, and writing the block back must
  // leave it unchanged.
  const std::string before = AclText(path);
  const Counters start;
  std::string block;
  ASSERT_EQ(ACL::read(path, block), 0);
  const ACL::Block parsed(block);
  EXPECT_EQ(parsed.format, "native");
  EXPECT_EQ(parsed.platform, "linux");
  // FSType is written as "posix" and Parse lowers format and platform, so all three compare in
  // lower case here.
  EXPECT_EQ(parsed.fstype, "posix");
  EXPECT_EQ(parsed.acl, before);
  // The exact bytes are compared because the block text is a stored format.
  EXPECT_EQ(block, "ACLBlock\x01" "Format\x02Native\x01Platform\x02Linux\x01" "FSType\x02posix\x01" "ACL\x02"s + before + "\x01");
  EXPECT_NE(parsed.acl.find("user::"), std::string::npos);
  EXPECT_NE(parsed.acl.find("group::"), std::string::npos);
  EXPECT_NE(parsed.acl.find("other::"), std::string::npos);
  EXPECT_EQ(ACL::write(path, block), 0);
  EXPECT_EQ(AclText(path), before);
  // One read answering 0 and one write answering 0 each count as a success.
  EXPECT_EQ(start.Delta(), Counters(2, 0, 0));

  // The descriptor forms.
  const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  std::string byFd;
  EXPECT_EQ(ACL::read(fd, byFd), 0);
  // The descriptor read must give the same block text, byte for byte, as the path read.
  EXPECT_EQ(byFd, block);
  EXPECT_EQ(ACL::write(fd, byFd), 0);
  close(fd);
  EXPECT_EQ(AclText(path), before);
}

TEST_F(AclFileTest, AnExtendedAclSurvivesTheTrip) {
  // This adds a named user, a named group and a mask, the entries a minimal ACL lacks.
  SetAcl(path, "u::rw-,u:nobody:r--,g::r--,g:daemon:rw-,m::rw-,o::---");
  const std::string extended = AclText(path);
  ASSERT_NE(extended.find("user:nobody:r--"), std::string::npos) << extended;
  std::string block;
  ASSERT_EQ(ACL::read(path, block), 0);
  // Resetting to the mode removes the named entries, as the next line checks, so the later write
  // must restore them rather than find them already in place.
  ResetToMode(path);
  ASSERT_EQ(AclText(path).find("nobody"), std::string::npos);
  EXPECT_EQ(ACL::write(path, block), 0);
  EXPECT_EQ(AclText(path), extended);
  for (const char* entry : {"user:nobody:r--", "group:daemon:rw-", "mask::rw-"}) {
    EXPECT_NE(AclText(path).find(entry), std::string::npos) << entry;
  }
}

TEST_F(AclFileTest, TheAclToolsAgree) {
  // command -v prints nothing only when neither tool is found.
  if (Command("command -v getfacl setfacl").empty()) GTEST_SKIP() << "getfacl and setfacl are missing";
  const std::string quoted = "'" + path + "'";
  ASSERT_EQ(std::system(("setfacl -m u:nobody:r,g:daemon:rw,m::rw " + quoted).c_str()), 0);
  const std::string shown = Command("getfacl --omit-header --absolute-names " + quoted + " 2>/dev/null");
  std::string entries;
  std::istringstream lines(shown);
  // Keeps only the entry lines, each ending in a newline, which is the shape the block's acl text
  // must have to compare equal.
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line[0] != '#') entries += line + "\n";
  }
  std::string block;
  ASSERT_EQ(ACL::read(path, block), 0);
  EXPECT_EQ(ACL::Block(block).acl, entries);

  // setfacl -b strips the extended entries. The assert after it shows the state really changed, so
  // the final comparison proves that the write restored it.
  ASSERT_EQ(std::system(("setfacl -b " + quoted).c_str()), 0);
  ASSERT_NE(Command("getfacl --omit-header --absolute-names " + quoted + " 2>/dev/null"), shown);
  EXPECT_EQ(ACL::write(path, block), 0);
  EXPECT_EQ(Command("getfacl --omit-header --absolute-names " + quoted + " 2>/dev/null"), shown);
}

// The first text has an unknown tag and the second lacks the group and other entries. Neither
// block has an FSType item, which Parse accepts, so both get past parsing and fail in the setting
// step, counting one error each.
TEST_F(AclFileTest, TextsLibaclRejectsFailToSet) {
  const std::string before = AclText(path);
  const Counters start;
  for (const std::string acl : {"user::rw-\nbogus::r--\n", "user::rw-\n"}) {
    const std::string block = "ACLBlock\x01" "Format\x02native\x01Platform\x02linux\x01" "ACL\x02" + acl + "\x01";
    EXPECT_EQ(ACL::write(path, block), -2) << acl;
  }
  EXPECT_EQ(start.Delta(), Counters(0, 2, 0));
  EXPECT_EQ(AclText(path), before);
}

// Texts that libacl would take silently wrong, or only after seconds, are
// refused whole: the file's ACL stays as it was. Each is next to a text of
// the same shape that is set, so that the refusal is the hostile part's.
TEST_F(AclFileTest, HostileAclTextsAreRefusedAndChangeNothing) {
  // With rwx for the group in the base, a mask changes what the group may do, so a dropped or
  // altered mask shows in the result.
  const std::string base = "user::rw-\ngroup::rwx\nother::---\n";
  std::string comments;
  while (comments.size() < (1u << 20)) comments += "# padding that only libacl's parser reads through\n";
  std::string manyEntries = base + "mask::rwx\n";
  for (int uid = 10000; manyEntries.size() < (1u << 20); ++uid) manyEntries += "user:" + std::to_string(uid) + ":r--\n";
  // One entry more than an ACL can hold, in an eighth of the bytes allowed.
  std::string entriesPastTheBound = base + "mask::rwx\n";
  // The 8188 named users plus user::, group::, other:: and mask:: make 8192 entries, at fifteen
  // bytes per named-user line.
  for (int uid = 10000; uid < 10000 + 8192 - 4; ++uid) entriesPastTheBound += "user:" + std::to_string(uid) + ":r--\n";
  struct Case {
    std::string name;
    std::string hostile;
    std::string fine;     // empty: none
    bool unread = false;  // refused before libacl parses it (its parse time grows with the square of the entries)
  };
  // The s suffix makes the texts containing a NUL into std::strings that keep the NUL and
  // everything after it; a plain literal would end there. The octal case uses the short comma
  // form, and its fine text spells out all four base entries because the text replaces the whole
  // ACL.
  const std::vector<Case> cases = {
      // libacl stops at the NUL: the mask after it would be dropped and the
      // group keep rwx in place of r--.
      {"NUL before the mask", base + "\0mask::r--\n"s, base + "mask::r--\n"},
      {"NUL inside an entry", "user::rw-\ngroup::r\0wx\nother::---\n"s, ""},
      {"the same user twice", base + "user:2:rw-\nuser:2:r--\nmask::rwx\n", base + "user:2:rw-\nuser:3:r--\nmask::rwx\n"},
      {"the same group twice", base + "group:2:rw-\ngroup:2:r--\nmask::rwx\n", base + "group:2:rw-\nmask::rwx\n"},
      {"owner entry twice", base + "user::r--\n", ""},
      {"uid 2^32 (would be root)", base + "user:4294967296:rw-\nmask::rwx\n", base + "user:4294967294:rw-\nmask::rwx\n"},
      {"uid -1", base + "user:-1:rw-\nmask::rwx\n", ""},
      {"the invalid uid", base + "user:4294967295:rw-\nmask::rwx\n", ""},
      {"gid 2^32 + 1", base + "group:4294967297:r--\nmask::rwx\n", base + "group:1:r--\nmask::rwx\n"},
      {"gid far past 2^64", base + "group:99999999999999999999999:r--\nmask::rwx\n", ""},
      {"uid in hexadecimal", base + "user:0x10:rw-\nmask::rwx\n", base + "user:16:rw-\nmask::rwx\n"},
      {"uid in octal", base + "u:010:rw-,m::rwx", "u:8:rw-,m::rwx,u::rw-,g::rwx,o::---"},
      {"uid with a sign", base + "user:+5:rw-\nmask::rwx\n", base + "user:5:rw-\nmask::rwx\n"},
      {"uid with blanks", base + "user: 4294967296 :rw-\nmask::rwx\n", ""},
      {"a megabyte of comments", base + comments, base, true},
      {"a megabyte of entries", manyEntries, "", true},
      {"8192 entries in 128 KiB", entriesPastTheBound, "", true},
  };
  // Each case starts from the 0640 ACL with fresh snapshots, so a refusal must count exactly one
  // error and leave the ACL as it was. Unread cases must also leave the parse count unchanged.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetToMode(path);
    const std::string before = AclText(path);
    const Counters start;
    const int parsedBefore = g_parsedTexts;
    EXPECT_EQ(ACL::write(path, "ACLBlock\x01" "Format\x02Native\x01Platform\x02Linux\x01" "ACL\x02" + c.hostile + "\x01"),
              -2);
    EXPECT_EQ(start.Delta(), Counters(0, 1, 0));
    if (c.unread) {
      EXPECT_EQ(g_parsedTexts - parsedBefore, 0);
    }
    EXPECT_EQ(AclText(path), before);
    // The fine text must be set and must change the ACL, showing that the hostile part alone
    // caused the refusal.
    if (!c.fine.empty()) {
      EXPECT_EQ(ACL::write(path, "ACLBlock\x01" "Format\x02Native\x01Platform\x02Linux\x01" "ACL\x02" + c.fine + "\x01"),
                0);
      EXPECT_NE(AclText(path), before);
    }
  }
}

// Eight threads of 200 reads each must add exactly 1600 successes, which holds only if no
// increment of the shared atomic counter is lost.
TEST_F(AclFileTest, ConcurrentReadsCountExactly) {
  const Counters start;
  constexpr int kThreads = 8, kReads = 200;
  std::vector<std::thread> threads;
  std::atomic<int> failures{0};
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < kReads; ++i) {
        std::string block;
        if (ACL::read(path, block) != 0) ++failures;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(start.Delta(), Counters(kThreads * kReads, 0, 0));
}

// The test expects /proc to answer as a file system without ACLs. Read and write both answer 2,
// out is cleared of its earlier value, and no counter moves.
TEST(Acl, AFileSystemWithoutAclsGivesTwoAndCountsNothing) {
  const std::string path = "/proc/self/status";
  const Counters start;
  std::string out = "left over";
  EXPECT_EQ(ACL::read(path, out), 2);
  EXPECT_EQ(out, "");
  const std::string block = "ACLBlock\x01" "Format\x02Native\x01Platform\x02Linux\x01" "FSType\x02posix\x01"
                            "ACL\x02user::rw-\ngroup::r--\nother::r--\n\x01";
  EXPECT_EQ(ACL::write(path, block), 2);
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(ACL::read(fd, out), 2);
  EXPECT_EQ(out, "");
  close(fd);
  EXPECT_EQ(start.Delta(), Counters(0, 0, 0));
}

// A missing file is a read failure rather than NOT_SUPPORTED: the answer is -1, out is cleared,
// and one error is counted.
TEST(Acl, AMissingFileFailsToRead) {
  const Counters start;
  std::string out = "x";
  EXPECT_EQ(ACL::read("/nonexistent/acl/file", out), -1);
  EXPECT_EQ(out, "");
  EXPECT_EQ(start.Delta(), Counters(0, 1, 0));
}

TEST(AclBlock, ParseTable) {
  const std::string kAcl = "user::rw-\ngroup::r--\nother::r--\n";
  // parsed: format, platform, fstype and acl, or nothing when Parse throws;
  // write: the result of writing the block onto a missing file (-2 when
  // only the setting fails).
  struct Case {
    // The header is matched exactly while keys ignore letter case. Each of these throws: a
    // lower-case aclblock, a leading space, a missing final SOH, an unknown key such as Owner, an
    // empty item, an item without STX, and an empty Format or ACL value.
    std::string text;
    // Parsed cases with the native format and the linux platform reach the setting step and fail
    // there with -2 on the missing file. Another platform gives -3, and a POSIX format gives -4,
    // even though both parse.
    int write;
    std::vector<std::string> parsed;
  } cases[] = {
      // Another order, keys in capitals.
      {"ACLBlock\x01" "ACL\x02" + kAcl + "\x01PLATFORM\x02LiNuX\x01" "FORMAT\x02NATIVE\x01" "fstype\x02POSIX\x01", -2,
       {"native", "linux", "posix", kAcl}},
      {"aclblock\x01" "Format\x02Native\x01Platform\x02Linux\x01" "ACL\x02" + kAcl + "\x01", -4, {}},
      {"ACLBlock\x01" "Format\x02Native\x01Platform\x02Linux\x01" "ACL\x02" + kAcl, -4, {}},
      {"ACLBlock\x01" "Format\x02Native\x01Platform\x02" "AIX\x01" "ACL\x02" + kAcl + "\x01", -3, {"native", "aix", "", kAcl}},
      {"ACLBlock\x01" "Format\x02POSIX\x01Platform\x02Linux\x01" "ACL\x02" + kAcl + "\x01", -4, {"posix", "linux", "", kAcl}},
      // FSType empty or absent.
      {"ACLBlock\x01" "Format\x02Native\x01Platform\x02Linux\x01" "FSType\x02\x01" "ACL\x02" + kAcl + "\x01", -2,
       {"native", "linux", "", kAcl}},
      // A repeated key: the later value holds.
      {"ACLBlock\x01" "Format\x02Other\x01" "Format\x02Native\x01Platform\x02Linux\x01" "ACL\x02x\x01" "ACL\x02" + kAcl +
           "\x01", -2, {"native", "linux", "", kAcl}},
      // A value holding STX is kept; text after the last SOH is ignored.
      {"ACLBlock\x01" "Format\x02Native\x01Platform\x02Linux\x01" "FSType\x02" "a\x02" "B\x01" "ACL\x02" + kAcl +
           "\x01trailing\x02junk", -2, {"native", "linux", "a\x02" "b", kAcl}},
      {"ACLBlock\x01" "Format\x02Native\x01Platform\x02Linux\x01" "Owner\x02x\x01" "ACL\x02" + kAcl + "\x01", -4, {}},
      {"ACLBlock\x01" "Format\x02Native\x01Platform\x02Linux\x01\x01" "ACL\x02" + kAcl + "\x01", -4, {}},
      {"ACLBlock\x01" "Format Native\x01Platform\x02Linux\x01" "ACL\x02" + kAcl + "\x01", -4, {}},
      {"ACLBlock\x01" "Format\x02\x01Platform\x02Linux\x01" "ACL\x02" + kAcl + "\x01", -4, {}},
      {"ACLBlock\x01" "Format\x02Native\x01Platform\x02Linux\x01" "ACL\x02\x01", -4, {}},
      {"ACLBlock", -4, {}},
      {"", -4, {}},
      {" ACLBlock\x01" "Format\x02Native\x01Platform\x02Linux\x01" "ACL\x02" + kAcl + "\x01", -4, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text));
    if (c.parsed.empty()) {
      EXPECT_THROW(ACL::Block{c.text}, ACL::Block::Error);
    } else {
      // A value is split at its first STX, so a later STX stays in the value. fstype is lowered
      // too, so B becomes b.
      const ACL::Block block(c.text);
      EXPECT_EQ((std::vector<std::string>{block.format, block.platform, block.fstype, block.acl}), c.parsed);
    }
    const Counters start;
    EXPECT_EQ(ACL::write("/nonexistent/acl/file", c.text), c.write);
    // An answer of -3 counts only as a mismatch; every other answer here, -2 and -4 alike, counts
    // one error.
    EXPECT_EQ(start.Delta(), Counters(0, c.write == -3 ? 0 : 1, c.write == -3 ? 1 : 0));
  }
}

// The second text ends after a Format item that would set format to other. Since format still
// reads native, Parse assigns nothing until the whole text is accepted.
TEST(AclBlock, AFailedParseLeavesTheBlockAsItWas) {
  ACL::Block block("ACLBlock\x01" "Format\x02Native\x01Platform\x02Linux\x01" "ACL\x02user::r--\n\x01");
  EXPECT_THROW(block.Parse("ACLBlock\x01" "Format\x02Other\x01"), ACL::Block::Error);
  EXPECT_EQ(block.format, "native");
  EXPECT_EQ(block.acl, "user::r--\n");
}

// format and platform are set to junk to show that ToString ignores them. BLOCK is a printf-style
// template whose four %s take Native, Linux, fstype and acl, in that order.
TEST(AclBlock, ToStringFillsTheTemplate) {
  ACL::Block block;
  block.format = "ignored";
  block.platform = "ignored";
  block.fstype = "posix";
  block.acl = "user::rw-\ngroup::r--\nother::---\n";
  const std::string golden =
      "ACLBlock\x01"
      "Format\x02Native\x01"
      "Platform\x02Linux\x01"
      "FSType\x02posix\x01"
      "ACL\x02user::rw-\ngroup::r--\nother::---\n\x01";
  EXPECT_EQ(block.ToString(), golden);
  EXPECT_STREQ(csl::Unix::BLOCK,
               "ACLBlock\x01" "Format\x02%s\x01" "Platform\x02%s\x01" "FSType\x02%s\x01" "ACL\x02%s\x01");
}

// Letters must come in r, w, x order with '-' for a clear bit, so wrx and "r w" fail. The digit
// form is one octal digit with at most one leading zero, so 08, 17 and -7 fail.
TEST(AclHelpers, ModeAndPermissionTexts) {
  const std::pair<std::string, int> modes[] = {
      {"rw-", 6}, {"rwx", 7}, {"---", 0}, {"r-x", 5}, {"7", 7}, {"07", 7}, {"0", 0}, {"00", 0},
      {"08", -1}, {"8", -1},  {"rwxr", -1}, {"", -1}, {"wrx", -1}, {"r w", -1}, {"17", -1}, {"-7", -1},
  };
  for (const auto& [text, perm] : modes) EXPECT_EQ(csl::Unix::mode_to_perm(text), perm) << text;
  EXPECT_EQ(csl::Unix::perm_to_mode(5), "r-x");
  EXPECT_EQ(csl::Unix::perm_to_mode(0), "---");
  // perm_to_mode ignores bits above 7, so 7|8 gives rwx; the loop below checks that all eight
  // values round trip.
  EXPECT_EQ(csl::Unix::perm_to_mode(7 | 8), "rwx");
  for (int perm = 0; perm < 8; ++perm) EXPECT_EQ(csl::Unix::mode_to_perm(csl::Unix::perm_to_mode(perm)), perm);
}

// This expects the test host to name uid 0 and gid 0 root. The searches upward from 3999999 find
// ids with no entry, whose names fall back to their decimal text.
TEST(AclHelpers, UserAndGroupNames) {
  EXPECT_EQ(csl::Unix::uid_to_name(0), "root");
  EXPECT_EQ(csl::Unix::gid_to_name(0), "root");
  uid_t unused = 3999999;
  while (getpwuid(unused) != nullptr) ++unused;
  EXPECT_EQ(csl::Unix::uid_to_name(unused), std::to_string(unused));
  gid_t unusedGroup = 3999999;
  while (getgrgid(unusedGroup) != nullptr) ++unusedGroup;
  EXPECT_EQ(csl::Unix::gid_to_name(unusedGroup), std::to_string(unusedGroup));
}

}  // namespace

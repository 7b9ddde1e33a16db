/*
 * Unit tests of the string helpers and of the version, conversion, file-name and signature
 * classes. Each test runs tables of inputs against expected outputs, so the tables record the edge
 * cases the helpers must keep: escaping that round-trips, format checks that fall back to the
 * plain value, and file-name joins and recurse markers that leave drive, server and prefixed names
 * intact. The file-system test reads the directory named by TESTDATA_DIR, which the build must
 * define.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/ccl/ccl_string.h"
#include "platform/ccl/convert.h"
#include "platform/ccl/filename_helper.h"
#include "platform/ccl/signature.h"
#include "platform/ccl/version.h"

namespace qs = qvccl::string;

namespace {

TEST(XmlEscape, HostileStringsSurviveTheRoundTrip) {
  // The string built with an explicit length keeps its NUL and the bytes after it; bytes at or
  // above 0x80, valid UTF-8 or not, must pass through unchanged, and the malformed references must
  // come back as written because their '&' is escaped.
  const std::string hostile[] = {
      "",
      "plain",
      "<a href=\"x\">&amp;</a>",
      "&lt;already escaped&gt;",
      "&#60;&#x3C;&unknown;&",
      "'single' \"double\"",
      std::string("nul\0inside", 10),
      "line\nfeed\r\ttab\x01\x1f\x7f",
      "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80 utf-8",
      "\xff\xfe broken utf-8",
      "&&&;;;&#;&#x;&#xZZ;&#99999999999;",
  };
  for (const std::string& s : hostile) {
    const std::string escaped = qs::xml_escape(s);
    // Line ends and tabs must not appear raw, since control bytes become numeric references.
    EXPECT_EQ(escaped.find_first_of("<>\"'\n\r\t"), std::string::npos) << escaped;
    EXPECT_EQ(qs::xml_unescape(escaped), s) << escaped;
  }
}

TEST(XmlEscape, UnescapeReferences) {
  // "&amp;lt;" yields "&lt;" because unescape resumes after the first reference's ';'. The fifth
  // row holds an unknown name, a surrogate, a value above U+10FFFF, an empty number and a lone
  // '&', all kept as text; "&#65" has no ';' and is kept too.
  struct Case { const char* in; const char* out; } cases[] = {
      {"&amp;&lt;&gt;&quot;&apos;", "&<>\"'"},
      {"&#60;&#x3c;&#X3C;", "<<<"},
      {"&#233;&#x20AC;&#x1F600;", "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80"},
      {"&amp;lt;", "&lt;"},  // one level only
      {"&nbsp; &#xD800; &#x110000; &#; &", "&nbsp; &#xD800; &#x110000; &#; &"},
      {"&#65", "&#65"},
  };
  for (const auto& c : cases) EXPECT_EQ(qs::xml_unescape(c.in), c.out) << c.in;
}

TEST(Strings, TrimSplitTokenize) {
  // The default set is WHITESPACE, so all six of its characters are removed from both ends.
  EXPECT_EQ(qs::trim_both(" \t\r\n\v\fx y\f\v\n\r\t "), "x y");
  EXPECT_EQ(qs::trim_both("   "), "");
  EXPECT_EQ(qs::trim_left("  x  "), "x  ");
  std::string s = "--x--";
  // crop_both changes s itself and returns it, which the next line checks.
  EXPECT_EQ(qs::crop_both(s, "-"), "x");
  EXPECT_EQ(s, "x");

  using V = std::vector<std::string>;
  EXPECT_EQ(qs::split("a::b", ':'), (V{"a", "", "b"}));
  // An empty text gives one empty piece from split but no tokens from tokenize, as checked below.
  EXPECT_EQ(qs::split("", ':'), (V{""}));
  EXPECT_EQ(qs::split("host:1234", ':'), (V{"host", "1234"}));
  EXPECT_EQ(qs::tokenize("  a  b\tc  "), (V{"a", "b", "c"}));
  EXPECT_EQ(qs::tokenize("1,2,,3", ","), (V{"1", "2", "3"}));
  EXPECT_EQ(qs::tokenize("", ","), V{});
}

TEST(Strings, WellFormedUtf8) {
  struct Row {
    std::string text;
    bool valid;
  };
  // Lead bytes 0xC0, 0xC1 and 0xF5 upward are refused at once; the E0, ED, F0 and F4 rows reach
  // the second-byte checks of is_utf8.
  const Row rows[] = {
      {"", true},
      {"Daily-01", true},
      {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80 \xf4\x8f\xbf\xbf", true},
      {"caf\xe9", false},                  // Latin-1
      {"\xc3", false},                     // cut short
      {"\xc3\xa9\xa9", false},             // stray continuation
      {"\xc0\xaf", false},                 // overlong '/'
      {"\xe0\x80\xaf", false},             // overlong '/'
      {"\xf0\x80\x80\xaf", false},         // overlong '/'
      {"\xed\xa0\x80", false},             // surrogate
      {"\xf4\x90\x80\x80", false},         // above U+10FFFF
      {"\xf5\x80\x80\x80", false},
      {"\xff", false},
  };
  for (const Row& r : rows) EXPECT_EQ(qvccl::string::is_utf8(r.text), r.valid) << r.text;
}

TEST(Strings, FormatStringHasNoLengthLimit) {
  // The lengths straddle the 256-byte stack buffer of vformat_string, so both the one-pass path
  // and the second pass into a sized string run; 100000 shows there is no cap.
  for (size_t n : {0u, 1u, 254u, 255u, 256u, 257u, 5000u, 100000u}) {
    const std::string arg(n, 'x');
    const std::string out = qs::format_string("[%s|%05i]", arg.c_str(), 42);
    EXPECT_EQ(out, "[" + arg + "|00042]") << n;
  }
  EXPECT_EQ(qs::format_string("%08u.CAT", 17u), "00000017.CAT");
}

TEST(Strings, SprintfSafeOnlyUsesFittingFormats) {
  // Each refused format returns the text value unchanged: "%d" has the wrong type, "%s %s" two
  // conversions, and "%n", "%*s", "%1$s" and a lone "%" fail CheckFormat. The huge width is
  // refused as soon as its digits pass 1024, before they can overflow.
  struct S { const char* fmt; const char* value; const char* want; } texts[] = {
      {"<%s>", "abc", "<abc>"},
      {"%-5s|", "ab", "ab   |"},
      {"%.2s", "abc", "ab"},
      {"%ls", "abc", "abc"},
      {"100%% %s", "x", "100% x"},
      {"%d", "abc", "abc"},       // wrong conversion: value as it is
      {"%s %s", "abc", "abc"},    // two conversions
      {"%n", "abc", "abc"},
      {"%*s", "abc", "abc"},
      {"%1$s", "abc", "abc"},
      {"no conversion", "abc", "abc"},
      {"%", "abc", "abc"},
      {"%-2131857425s", "abc", "abc"},  // absurd width
      {"%.99999s", "abc", "abc"},
  };
  for (const auto& c : texts) EXPECT_EQ(qs::sprintfSafe(c.fmt, std::string(c.value)), c.want) << c.fmt;
  // 1024 is the largest accepted width, so an empty value is padded to exactly 1024 characters,
  // while 1025 falls back to the value.
  EXPECT_EQ(qs::sprintfSafe("%1024s", std::string()).size(), 1024u);
  EXPECT_EQ(qs::sprintfSafe("%1025s", std::string("v")), "v");
  // A refused double format falls back to "%g", hence "1.5".
  EXPECT_EQ(qs::sprintfSafe("%.1025f", 1.5), "1.5");
  // CheckFormat accepts 'F', but acceptsFormat leaves it out of the double conversions.
  EXPECT_EQ(qs::sprintfSafe("%F", 1.5), "1.5");  // only f e E g G a for doubles
  EXPECT_TRUE(qs::acceptsFormat("%-8.3e", 'f'));
  EXPECT_FALSE(qs::acceptsFormat("%s", 'f'));
  EXPECT_FALSE(qs::acceptsFormat("%n", 's'));
  EXPECT_FALSE(qs::acceptsFormat("%5d", 's'));
  EXPECT_EQ(qs::sprintfSafe("%.2f", 3.14159), "3.14");
  // FormatOne drops the 'l' for a double, so this prints with "%f".
  EXPECT_EQ(qs::sprintfSafe("%lf", 2.5), "2.500000");
  EXPECT_EQ(qs::sprintfSafe("%s", 2.5), "2.5");
  EXPECT_EQ(qs::sprintfSafe("%5d", 42LL), "   42");
  // For long long, FormatOne turns the 'l' into "ll", so a value wider than 32 bits prints whole.
  EXPECT_EQ(qs::sprintfSafe("%ld", 1LL << 40), "1099511627776");
  // An integer with a double format falls back to std::to_string.
  EXPECT_EQ(qs::sprintfSafe("%f", 7LL), "7");
  // Longer than the 256-byte buffer, so the second formatting pass runs.
  EXPECT_EQ(qs::sprintfSafe("%s", std::string(3000, 'y')).size(), 3000u);
}

TEST(Strings, CaseInsensitive) {
  EXPECT_EQ(qs::icompare("TQ", "tq"), 0);
  EXPECT_LT(qs::icompare("abc", "ABD"), 0);
  EXPECT_GT(qs::icompare("abcd", "ABC"), 0);
  // Position 9 is where "Trigger:" starts; case is ignored on both sides.
  EXPECT_EQ(qs::ifind("30/19 tq Trigger:x", "trigger:"), 9u);
  EXPECT_EQ(qs::ifind("abc", "abcd"), std::string::npos);
  // A start beyond the text gives npos from the guard rather than from a wrapped subtraction.
  EXPECT_EQ(qs::ifind("abc", "c", 5), std::string::npos);
  // An empty needle is found at start.
  EXPECT_EQ(qs::ifind("abc", ""), 0u);
  std::map<std::string, int, qs::CaseInsensitiveCompare> m;
  m["Key"] = 1;
  m["KEY"] = 2;
  // The map orders keys with icompare, so "KEY" finds the "Key" entry and replaces its value.
  EXPECT_EQ(m.size(), 1u);
  // Under the classic locale only ASCII letters change; the two UTF-8 bytes stay.
  EXPECT_EQ(qvccl::ToLower()("MiXeD \xc3\x89"), "mixed \xc3\x89");
  EXPECT_EQ(qvccl::ToLower()('Q'), 'q');

  char buf[5];
  // 13 is the full length of the source; only 4 characters fit before the terminator in 5 bytes.
  EXPECT_EQ(qs::strlcpy(buf, "vault.example", sizeof buf), 13u);
  EXPECT_STREQ(buf, "vaul");
}

TEST(Versions, CompareMinor) {
  // The rows expect missing parts to count as zero ("9" equals "9.0.0", "" equals "0"), text that
  // is not a number to count as zero too, parts compared as numbers (10 above 9), and
  // compare_minor to look at the first two parts only, so "9.41.1" and "9.41.1020" differ in full
  // but not in minor.
  struct Case { const char* a; const char* b; int minor; int full; } cases[] = {
      {"9.41.1020", "9.41.1020", 0, 0}, {"9.41.1", "9.41.1020", 0, -1}, {"9.40", "9.41.1020", -1, -1},
      {"10.0", "9.41.1020", 1, 1},      {"9", "9.0.0", 0, 0},          {"", "0", 0, 0},
      {"x.y", "0.0", 0, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(qvccl::Version(c.a).compare_minor(qvccl::Version(c.b)), c.minor) << c.a << " " << c.b;
    EXPECT_EQ(qvccl::Version(c.a).compare(qvccl::Version(c.b)), c.full) << c.a << " " << c.b;
  }
  EXPECT_EQ(qvccl::Version("9.41.1020").to_string(), "9.41.1020");
}

TEST(Conversions, ToStrFromStr) {
  EXPECT_EQ(qvccl::to_str(true), "true");
  EXPECT_EQ(qvccl::to_str(-12), "-12");
  EXPECT_EQ(qvccl::to_str(18446744073709551615ull), "18446744073709551615");
  EXPECT_EQ(qvccl::to_str(std::string("t")), "t");
  int i = 5;
  // Leading digits are expected to be taken and the rest ignored, an empty text to succeed with 0,
  // and text without digits to fail.
  EXPECT_TRUE(qvccl::fromStr("12abc", i));
  EXPECT_EQ(i, 12);
  EXPECT_TRUE(qvccl::fromStr("", i));
  EXPECT_EQ(i, 0);
  EXPECT_FALSE(qvccl::fromStr("abc", i));
  bool b = false;
  // "TRUE" is expected to read as true, while "yes" is refused.
  EXPECT_TRUE(qvccl::fromStr("TRUE", b));
  EXPECT_TRUE(b);
  EXPECT_FALSE(qvccl::fromStr("yes", b));
  uint64_t big = 0;
  // A leading blank is expected to be accepted and the full unsigned 64-bit range read.
  EXPECT_TRUE(qvccl::fromStr(" 18446744073709551615", big));
  EXPECT_EQ(big, 18446744073709551615ull);
}

TEST(FileNames, JoinAndSqueeze) {
  using H = qvccl::FilenameHelper;
  // The joins expect exactly one separator between parts, a trailing separator kept when the
  // second part is empty, and no separator added after "$ORA$:" or a bare "C:", though one is
  // added after "/a:". With an empty separator argument the results use '/'; the check after the
  // loop passes a backslash.
  struct J { const char* a; const char* b; const char* want; } joins[] = {
      {"/dir", "file", "/dir/file"}, {"/dir/", "/file", "/dir/file"}, {"/dir", "", "/dir/"},
      {"", "file", "file"},          {"/", "x", "/x"},               {"/dir", "*.lng", "/dir/*.lng"},
      {"$ORA$:", "ORCL", "$ORA$:ORCL"}, {"C:", "", "C:"}, {"C:", "/x", "C:/x"}, {"C:/", "x", "C:/x"},
      {"/a:", "x", "/a:/x"},
  };
  for (const auto& c : joins) EXPECT_EQ(H::join(c.a, c.b, ""), c.want) << c.a << " + " << c.b;
  EXPECT_EQ(H::join("a", "b", "\\"), "a\\b");

  // squeeze is expected to collapse runs of separators and drop "." levels, while keeping "..", a
  // leading "./" and names that begin with a dot.
  struct S { const char* in; const char* want; } squeezes[] = {
      {"//a/./b//", "/a/b/"}, {"/a/././b", "/a/b"}, {"a/.", "a/"}, {"./a", "./a"},
      {"/a/.hidden", "/a/.hidden"}, {"/a/../b", "/a/../b"}, {"", ""}, {"///", "/"},
  };
  for (const auto& c : squeezes) EXPECT_EQ(H::squeeze(c.in, ""), c.want) << c.in;
  // Other separators, a two-character one among them (a lone half of it is text).
  struct T { const char* in; const char* sep; const char* want; } others[] = {
      {"a\\\\.\\b\\.", "\\", "a\\b\\"}, {"x/./y", "\\", "x/./y"}, {"a::::.::b", "::", "a::b"},
      {"a:::b:", "::", "a:::b:"}, {"::.", "::", "::"}, {"plain", "::", "plain"},
  };
  // With "::" only whole pairs count: "a:::b:" is left as it is, and "a::::.::b" loses its doubled
  // separator and its "." level.
  for (const auto& c : others) EXPECT_EQ(H::squeeze(c.in, c.sep), c.want) << c.in << " by " << c.sep;
  EXPECT_EQ(H::getProperCaseAnsi("/Mixed/Case"), "/Mixed/Case");
}

TEST(FileNames, RecurseMarker) {
  using H = qvccl::FilenameHelper;
  struct Case {
    const char* text;
    bool marked;
    const char* without;
  } cases[] = {
      {"/data/**/*.txt", true, "/data/*.txt"},
      {"/data/**/", true, "/data/"},
      {"/**/x", true, "/x"},
      {"**/x", true, "x"},
      {"$EXCH$:/**/db", true, "$EXCH$:/db"},
      {"/data/**", false, "/data/**"},          // "**" as the file-name pattern
      {"/data/a**/x", false, "/data/a**/x"},    // a level that only ends in "**"
      {"/data/**/sub/x", false, "/data/**/sub/x"},  // not the last level
      {"", false, ""},
      {"/", false, "/"},
      {"//**/x", false, "//**/x"},  // a server named "**"
      {"//**/**/x", true, "//**/x"},
  };
  for (const Case& c : cases) {
    for (bool vsphere : {false, true}) {
      EXPECT_EQ(H::hasRecurseMarker(c.text, nullptr, vsphere), c.marked) << c.text;
      EXPECT_EQ(H::removeRecurseMarker(c.text, vsphere), c.without) << c.text;
    }
  }
  std::string::size_type position = 99;
  // position reports where the marker starts: the first '*', at offset 3.
  EXPECT_TRUE(H::hasRecurseMarker("/a/**/b", &position, false));
  EXPECT_EQ(position, 3u);

  struct Append {
    const char* base;
    const char* marked;
    const char* unmarked;  // the leaf joined below the marker, the marker removed
  } appends[] = {
      {"/data", "/data/**/", "/data/*.txt"}, {"/data/", "/data/**/", "/data/*.txt"}, {"/", "/**/", "/*.txt"},
      {"", "**/", "*.txt"}, {"$EXCH$:", "$EXCH$:/**/", "$EXCH$:/*.txt"}, {"/data/**/", "/data/**/", "/data/*.txt"},
      {"/data/**", "/data/**/**/", "/data/**/*.txt"},
  };
  for (const Append& c : appends) {
    const std::string marked = H::appendRecurseMarker(c.base, false);
    EXPECT_EQ(marked, c.marked) << c.base;
    EXPECT_EQ(H::appendRecurseMarker(c.base, true), marked) << c.base;
    const std::string selection = H::join(marked, "*.txt", "");
    ASSERT_TRUE(H::hasRecurseMarker(selection, nullptr, false)) << selection;
    EXPECT_EQ(H::removeRecurseMarker(selection, false), c.unmarked) << selection;
  }

  // The separator is expected only when the text does not already end with it; an empty text
  // becomes the separator alone.
  EXPECT_EQ(H::appendSeparator("/data", "/"), "/data/");
  EXPECT_EQ(H::appendSeparator("/data/", "/"), "/data/");
  EXPECT_EQ(H::appendSeparator("", "/"), "/");
  EXPECT_EQ(H::appendSeparator("a", "\\"), "a\\");
}

TEST(FileNames, FileSystemChecks) {
  // The directory must hold plain.txt; exists is expected to be true for a directory as well as a
  // file, and false for an empty name.
  const std::string dir = TESTDATA_DIR;
  EXPECT_TRUE(qvccl::FilenameHelper::isDirectory(dir));
  EXPECT_FALSE(qvccl::FilenameHelper::isDirectory(dir + "/plain.txt"));
  EXPECT_TRUE(qvccl::File::exists(dir + "/plain.txt"));
  EXPECT_TRUE(qvccl::File::exists(dir));
  EXPECT_FALSE(qvccl::File::exists(dir + "/missing"));
  EXPECT_FALSE(qvccl::File::exists(""));
}

struct Keyed {
  // Signature::of on an object is expected to match the signature of the text its signatureText
  // returns.
  std::string signatureText() const { return "1=a\n2=b\n"; }
};

TEST(Signatures, EqualContentEqualSignature) {
  EXPECT_EQ(qvccl::Signature::of(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  // A string literal and a std::string of the same text must give the same signature, and one
  // changed character must give a different one.
  EXPECT_EQ(qvccl::Signature::of("abc"), qvccl::Signature::of(std::string("abc")));
  EXPECT_NE(qvccl::Signature::of("abc"), qvccl::Signature::of("abd"));
  EXPECT_EQ(qvccl::Signature::of(Keyed()), qvccl::Signature::of("1=a\n2=b\n"));
  EXPECT_EQ(qvccl::Signature::of(), "");
}

}  // namespace

/*
 * Tests each parameter formatter alone by calling its two-argument Format with a format text and a
 * parameter, then the placeholder and type-name helpers, then whole messages. The message tests
 * write a catalog into a scratch directory, point a MessageAccess at it, and run under a fixed
 * clock, so the times in display lines are known. Each expectation records a rule the formatters
 * keep, including the fallback to the parameter's own text whenever a format does not fit.
 */
#include <gtest/gtest.h>

#include <string>

#include "messages/catalog_test_util.h"
#include "messages/formatter.h"
#include "messages/test_clock.h"

using namespace I18NTranslation;
using namespace I18NMessage;

namespace {

// The placeholder text and index are left empty because this Format takes the format and the
// parameter directly; force turns on the forced one-digit fraction.
std::string Number(const std::string& format, const Parameter& p, bool force = false) {
  return Number_Param_Formatter(std::string(), 0, nullptr, force).Format(format, &p);
}

TEST(Formatters, Number) {
  struct Case {
    Parameter p;
    const char* format;
    bool force;
    const char* want;
  } cases[] = {
      {1234567, ",|.", false, "1,234,567"},
      {123456, ",|.", false, "123,456"},
      {12, ",|.", false, "12"},
      {Parameter(PARAM_DOUBLE, "1234.5678"), ",|.", false, "1,234.56"},
      {1234.5678, ",|.", false, "1,234.57"},  // the parameter holds six digits: 1234.57
      {Parameter(PARAM_DOUBLE, "1234.5678"), ".|,", false, "1.234,56"},  // cut, not rounded
      {1234, ",|.", true, "1,234.0"},
      {Parameter(PARAM_DOUBLE, "0.5"), ",|.", true, "0.5"},
      {-1234, ",|.", false, "-1234"},
      {1.5e6, ",|.", false, "1.5e+06"},
      {1234567, "space|,", false, "1 234 567"},
      {1234567, "SPACE|,", false, "1 234 567"},
      {1234567, "|.", false, "1234567"},
      {1234567, ",", false, "1234567"},  // one field
      {1234567, ",|.|x", false, "1234567"},
      {Parameter("1234"), ",|.", false, "1234"},  // not a number type
      {Parameter(PARAM_INT64, "18446744073709551615"), "'|.", false, "18'446'744'073'709'551'615"},
  };
  // The value and format are streamed so that a failing case names itself.
  for (const Case& c : cases) EXPECT_EQ(Number(c.format, c.p, c.force), c.want) << c.p.GetValue() << " " << c.format;
  // A default-built formatter with no parameter gives the empty text, not a crash.
  EXPECT_EQ(Number_Param_Formatter().Format(",|.", nullptr), "");
}

// By the cases, 1100 / 1024 = 1.074… shows as 1.07, 1536 / 1024 = 1.5 drops its trailing zero,
// 5000000000 / 1024³ = 4.656… is cut to 4.65 rather than rounded, and 1024⁵ stays at 1,024 TB
// because no unit follows TB.
TEST(Formatters, Memory) {
  const std::string units = ",|.|B|KB|MB|GB|TB";
  struct Case {
    Parameter p;
    const char* want;
  } cases[] = {
      {0, "0 B"},
      {1023, "1,023 B"},
      {1536, "1.5 KB"},
      {1100, "1.07 KB"},
      {1048576, "1 MB"},
      {5000000000L, "4.65 GB"},
      {1125899906842624L, "1,024 TB"},
      {Parameter(PARAM_INT32, "abc"), "abc"},
      {-5, "-5"},
      {Parameter("1024"), "1024"},
  };
  Memory_Param_Formatter f;
  for (const Case& c : cases) EXPECT_EQ(f.Format(units, &c.p), c.want) << c.p.GetValue();
  Parameter p(2048);
  // With only six fields (no TB) the format is not used, and the raw value comes back ungrouped.
  EXPECT_EQ(f.Format(",|.|B|KB|MB|GB", &p), "2048");
  EXPECT_EQ(f.Format(units, nullptr), "");
}

TEST(Formatters, NumAlignRight) {
  NumRight_Param_Formatter f;
  Parameter p(12345);
  // "12,345" is six characters, so a width of 8 adds two spaces on the left.
  EXPECT_EQ(f.Format("8|,|.", &p), "  12,345");
  EXPECT_EQ(f.Format("3|,|.", &p), "12,345");  // never cut
  EXPECT_EQ(f.Format("-4|,|.", &p), "12,345");
  // With only two fields there is no width, and the value comes back as it is, without grouping.
  EXPECT_EQ(f.Format(",|.", &p), "12345");
  // A catalog cannot ask for a gigabyte of padding.
  EXPECT_EQ(f.Format("2000000000|,|.", &p).size(), static_cast<size_t>(Param_Formatter::kMaxWidth));
  // A string parameter is not a number, so it is returned unchanged.
  Parameter s("abc");
  EXPECT_EQ(f.Format("8|,|.", &s), "abc");
}

TEST(Formatters, Cpp) {
  CPP_Param_Formatter f;
  struct Case {
    Parameter p;
    const char* format;
    const char* want;
  } cases[] = {
      {Parameter("abc"), "[%-5s]", "[abc  ]"},
      {Parameter("abc"), "%d", "abc"},        // does not fit a string
      {Parameter("abc"), "%s%s", "abc"},      // two conversions
      {Parameter("abc"), "%n", "abc"},
      {Parameter("abc"), "%*s", "abc"},
      {Parameter("abc"), "%5000s", "abc"},    // wider than the cap
      {Parameter(2.5), "%.3f", "2.500"},
      {Parameter(2.5), "%E", "2.500000E+00"},
      {Parameter(2.5), "%s", "2.5"},          // value unchanged
      {Parameter(2.5), "%F", "2.5"},
      {Parameter(2.5), "%d", "2.5"},
      {Parameter(42), "%5d", "   42"},
      {Parameter(42), "%1%!", "42!"},
      {Parameter(42), "%|-6|]", "42    ]"},
      {Parameter(42), "no directive", "42"},
      {Parameter(42), "%1% %2%", "42"},
      {Parameter(42), "%99999d", "42"},
      // Only a directive's numbers count against the cap, not literal digits.
      {Parameter(42), "year 2024: %d", "year 2024: 42"},
      {Parameter(42L), "%5d of 99999", "   42 of 99999"},
      {Parameter(42), "%%2048 %|-4|]", "%2048 42  ]"},
      {Parameter(42), "%1$-4d|2048", "42  |2048"},
      {Parameter(42), "%1$-5000d", "42"},
      {Parameter(42), "%|05000|", "42"},
      {Parameter(42), "%.99999999999d", "42"},
      {Parameter(42), "%99999999999%", "42"},
      {Parameter(7L), "<%s>", "<7>"},
      {Parameter(PARAM_CATALOG, "5"), "%s", "5"},
      {Parameter(PARAM_MESSAGE, "text"), "%5s", "text"},
  };
  // Each case that does not fit (wrong type, more than one conversion, %n, %*, or a width or
  // precision over kMaxWidth) gives the parameter's text.
  for (const Case& c : cases) EXPECT_EQ(f.Format(c.format, &c.p), c.want) << c.format;
  // The offset argument is −60 minutes, so the formatted time ends with " -01:00".
  const isotime t = MakeTime(2024, 3, 5, 7, 8, 9, -60, false);
  Parameter time(&t);
  // The zone offset is appended after the strftime output even though the format does not ask for
  // it.
  EXPECT_EQ(f.Format("%Y-%m-%d %H:%M", &time), "2024-03-05 07:08 -01:00");
  Parameter bad(PARAM_TIME, "no time");
  // A time parameter whose value cannot be read as a time gives its stored text.
  EXPECT_EQ(f.Format("%Y", &bad), "no time");
  EXPECT_EQ(f.Format("%s", nullptr), "");
}

// Type names are matched in any case, but the name FormatTypeToStr gives FORMAT_NUMALIGNRIGHT is
// not accepted back, so the two are not inverses for that type.
TEST(Formatters, TypeNames) {
  EXPECT_EQ(Param_Formatter::StrToFormatType("number"), FORMAT_NUMBER);
  EXPECT_EQ(Param_Formatter::StrToFormatType("Date"), FORMAT_DATE);
  EXPECT_EQ(Param_Formatter::StrToFormatType("c#"), FORMAT_CSHARP);
  EXPECT_EQ(Param_Formatter::StrToFormatType("NumAlignRight"), FORMAT_NUMALIGNRIGHT);
  EXPECT_EQ(Param_Formatter::StrToFormatType("NUMBERALIGNRIGHT"), FORMAT_NONE);
  EXPECT_EQ(Param_Formatter::StrToFormatType(""), FORMAT_NONE);
  EXPECT_EQ(Param_Formatter::FormatTypeToStr(FORMAT_NUMALIGNRIGHT), "NUMBERALIGNRIGHT");
  EXPECT_EQ(Param_Formatter::FormatTypeToStr(FORMAT_MEMORY), "MEMORY");
  EXPECT_EQ(Param_Formatter::FormatTypeToStr(FORMAT_NONE), "");
  EXPECT_EQ(Param_Formatter::FormatTypeToStr(static_cast<ParamFormatType>(99)), "");
}

TEST(Formatters, Placeholders) {
  // "{10}" is not taken as index 1, and the first matching placeholder wins over a later "{1}".
  EXPECT_EQ(Param_Formatter::GetParamPlaceHolder("a {10} b {1:NUMBER} {1}", 1), "{1:NUMBER}");
  EXPECT_EQ(Param_Formatter::GetParamPlaceHolder("a {10} b", 1), "");
  EXPECT_EQ(Param_Formatter::GetParamPlaceHolder("{1:x:y:z} {1}", 1), "{1:x:y:z}");
  // A placeholder without its closing brace is not found.
  EXPECT_EQ(Param_Formatter::GetParamPlaceHolder("{1:unclosed", 1), "");
  // Only the first colon after the type splits TYPE from FORMAT, so "%a:b" keeps its colon.
  ParamFormat f = Param_Formatter::GetParamFormat("x {0:C:%a:b} y", 0, nullptr);
  EXPECT_EQ(f.type, FORMAT_C);
  EXPECT_EQ(f.format, "%a:b");
  // Without a MessageAccess a named key cannot be looked up, so the type stays FORMAT_NONE.
  f = Param_Formatter::GetParamFormat("{0:BriefDate}", 0, nullptr);  // no catalog, no format
  EXPECT_EQ(f.type, FORMAT_NONE);
  // C# has no formatter, so CreateFormatter gives null.
  EXPECT_EQ(Param_Formatter::CreateFormatter("{0:C#:x}", 0, nullptr, nullptr), nullptr);
}

class MessageFormatterTest : public FixedClockTest {
 protected:
  void SetUp() override {
    FixedClockTest::SetUp();
    // The catalog header defines the three named formats the message tests use: BriefDate, MEMORY
    // and NUMBER.
    dir.Write("default.lng", CatalogBytes::Header("en-US", "English", {{"BriefDate", "%d/%m %H:%M"}, {"MEMORY", ",|.|B|KB|MB|GB|TB"}, {"NUMBER", ",|."}}).bytes);
    access.Initialize(dir.path);
  }
  // The text is set and the message marked resolved first, since the base formatter returns the
  // record for an unresolved message.
  std::string Text(Message& m, const std::string& text) {
    m.SetTranslatedText(text);
    m.SetResolved(true);
    return MessageFormatterBase(&m).Format(&access);
  }
  ScratchDir dir{"formatter"};
  MessageAccess access;
};

TEST_F(MessageFormatterTest, PuttingParametersIn) {
  Message ab(1, Parameter("a"), Parameter("b"));
  EXPECT_EQ(Text(ab, "{1}-{0}"), "b-a");
  Message x(1, Parameter("x"));
  // A placeholder is put in at most five times; the sixth "{0}" stays literal.
  EXPECT_EQ(Text(x, "{0}{0}{0}{0}{0}{0}"), "xxxxx{0}");
  Message eleven(1, "C", SEVERITY_INFO, Parameter("p0"), Parameter("p1"), Parameter("p2"), Parameter("p3"),
                 Parameter("p4"), Parameter("p5"));
  for (int i = 6; i <= 10; ++i) eleven.AddParameter("p" + std::to_string(i));
  // Eleven parameters check that "{10}" is read as index 10, not as "{1}" followed by "0".
  EXPECT_EQ(Text(eleven, "{10} {1}"), "p10 p1");
  Message chain(1, Parameter("{1}"), Parameter("z"));
  // A parameter's value is not scanned again, so the "{1}" it carries is left in the text.
  EXPECT_EQ(Text(chain, "{0} {1}"), "z {1}");
  Message missing(1, Parameter("a"));
  // A placeholder with no matching parameter stays in the text.
  EXPECT_EQ(Text(missing, "{0} {3} done"), "a {3} done");
  Message named(1, Parameter(1234567), Parameter(1536), Parameter(2.5));
  // Named keys are case-sensitive: "{0:number}" finds no format and gives the plain value, while
  // "9|.|," gives exactly nine characters, so no padding is added.
  EXPECT_EQ(Text(named, "{0:NUMBER} {1:MEMORY} {2:C:%.2f} {0:number} {0:NUMALIGNRIGHT:9|.|,}"),
            "1,234,567 1.5 KB 2.50 1234567 1.234.567");
  Message year(1, Parameter(42), Parameter(7L));
  EXPECT_EQ(Text(year, "{0:C:year 2024: %d}, {1:C:%d of 2048}"), "year 2024: 42, 7 of 2048");
  Message reference(1, Parameter("a"), DBParameter(5));
  // An unreplaced catalog reference parameter makes the whole result the record.
  EXPECT_EQ(Text(reference, "{0} {1}"), reference.GetString());
  Message unresolved(1, Parameter("a"));
  EXPECT_EQ(MessageFormatterBase(&unresolved).Format(&access), unresolved.GetString());
  // A formatter with no message gives the empty text.
  EXPECT_EQ(MessageFormatterBase().Format(&access), "");
}

TEST_F(MessageFormatterTest, TimesWithTheCatalogsBriefDate) {
  const isotime t = MakeTime(2024, 3, 5, 7, 8, 9);
  Message m(1, Parameter(&t));
  EXPECT_EQ(Text(m, "at {0:BriefDate}"), "at 05/03 07:08 +00:00");
  // A language with no catalog has no BriefDate, and the time falls back to its ISO form.
  access.CurrentLanguage("none");
  EXPECT_EQ(Text(m, "at {0:BriefDate}"), "at 2024-03-05T07:08:09.000000Z");
}

TEST_F(MessageFormatterTest, DisplayLines) {
  Message m(42, "ORACLE", SEVERITY_WARNING, Parameter("x"));
  m.SetTranslatedText("text {0}");
  m.SetResolved(true);
  m.SetOrigin("host1");
  // With no user the origin is shown in brackets after the text; the time comes from the fixed
  // clock.
  EXPECT_EQ(MessageFormatter(&m).Format(&access), "14/11 22:13 +00:00 ORACLE-W-00042 text x [host1]");
  m.SetUser("bob");
  // Once a user is set, user and function (empty here, hence the two spaces) replace the text's
  // origin.
  EXPECT_EQ(MessageFormatter(&m).Format(&access), "14/11 22:13 +00:00 ORACLE-W-00042 bob  text x");
  access.CurrentLanguage("none");  // no BriefDate: the built-in time format
  m.SetUser("");
  m.SetOrigin("");
  // The built-in "%b%d %H:%M" gives "Nov14".
  EXPECT_EQ(MessageFormatter(&m).Format(&access), "Nov14 22:13 +00:00 ORACLE-W-00042 text x");
  m.SetResolved(false);
  EXPECT_EQ(MessageFormatter(&m).Format(&access), m.GetString());
}

// A catalog reference that resolution did not replace leaves the message as
// its record, and the display line is that record alone, whatever else the
// message carries.
TEST_F(MessageFormatterTest, DisplayLineOfAnUnreplacedReferenceIsTheRecord) {
  struct Case {
    int id;
    const char* user;
    const char* function;
    const char* origin;
  } cases[] = {
      {42, "", "", ""},          {42, "", "", "host1"},       {42, "bob", "", ""},
      {42, "", "backup", "host1"}, {42, "bob", "backup", "host1"}, {7931, "", "", "host1"},
      {7931, "bob", "", ""},
  };
  // The cases cover the ordinary id and kTextOnlyMessage (7931), with and without user, function
  // and origin.
  for (const Case& c : cases) {
    Message m(c.id, "ORACLE", SEVERITY_ERROR, Parameter("a"), DBParameter(5));
    m.SetTranslatedText("text {0} {1}");
    m.SetResolved(true);
    m.SetUser(c.user);
    m.SetFunction(c.function);
    m.SetOrigin(c.origin);
    const std::string record = m.GetString();
    const std::string line = MessageFormatter(&m).Format(&access);
    EXPECT_EQ(line, record) << c.id << " " << c.user << " " << c.function << " " << c.origin;
    ASSERT_FALSE(line.empty());
    // The record ends with its only newline.
    EXPECT_EQ(line.find('\n'), line.size() - 1) << line;
  }
}

}  // namespace

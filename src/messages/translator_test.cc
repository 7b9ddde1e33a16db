/*
 * Tests the message resolver, the translation engine and the string translator against catalogs.
 * ResolverTest writes a small catalog into a scratch directory and feeds messages straight to
 * MessageResolver and the formatters. TranslatorTest gives each test a fresh translator
 * initialised on the compiled English catalog. Display lines are compared with golden strings that
 * start with the fixed timestamp kNow. The cases cover fallback templates for unknown numbers,
 * catalog references, nested messages and the nesting bound, record parsing, language switching
 * and uninitialised translators.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "messages/catalog_test_util.h"
#include "messages/test_clock.h"
#include "messages/translator.h"

using namespace I18NTranslation;
using namespace I18NMessage;

namespace {

// Catalog with the fallback templates and a few messages.
class ResolverTest : public FixedClockTest {
 protected:
  // The catalog holds both fallbacks (7393 for unknown numbers, 7395 for number 0), message 5393
  // and reference target 12. With with7394 false the parameter-index text is left out, so the
  // unknown-number fallback cannot be built. access is re-initialised from the directory on every
  // call, so a test can rewrite the catalog and call Write again.
  void Write(bool with7394) {
    CatalogBytes b = CatalogBytes::Header("en-US", "English");
    b.Record(7393, "No text for {0}.").Record(7395, "Unnumbered: {0}").Record(5393, "Found {0}.").Record(12, "twelve");
    if (with7394) b.Record(7394, "p");
    dir.Write("default.lng", b.bytes);
    access.Initialize(dir.path);
  }
  ScratchDir dir{"resolver"};
  MessageAccess access;
};

// Number 5000 is not in the catalog, so the message becomes 7393. The former number is inserted as
// parameter 0 (an int32), which shifts "a" and 2 to indices 1 and 2. The template then gains " p0
// = {1} p1 = {2}", built from the 7394 text "p".
TEST_F(ResolverTest, UnknownNumberGetsTheFallback) {
  Write(true);
  Message m(5000, Parameter("a"), Parameter(2));
  MessageResolver(&m).Resolve(&access);
  EXPECT_TRUE(m.IsResolved());
  EXPECT_EQ(m.GetId(), 7393);
  ASSERT_EQ(m.GetParameters().size(), 3u);
  EXPECT_EQ(m.GetParameters()[0].GetType(), PARAM_INT32);
  EXPECT_EQ(m.GetParameters()[0].GetValue(), "5000");
  EXPECT_EQ(m.GetTranslatedText(), "No text for {0}. p0 = {1} p1 = {2}");
  EXPECT_EQ(MessageFormatterBase(&m).Format(&access), "No text for 5000. p0 = a p1 = 2");
  // A second translation starts from number 7393.
  MessageResolver(&m).Resolve(&access);
  // Now 7393 is found in the catalog, so no suffix is added and parameter 0 (5000) fills {0}. The
  // two extra parameters are not shown.
  EXPECT_EQ(m.GetTranslatedText(), "No text for {0}.");
  EXPECT_EQ(MessageFormatterBase(&m).Format(&access), "No text for 5000.");
}

// Without 7394 the fallback is not applied at all: the number and parameters stay as given, and
// the formatter falls back to the raw record.
TEST_F(ResolverTest, MissingFallbacksLeaveTheMessageUnresolved) {
  Write(false);
  Message m(5000, Parameter("a"), Parameter(2));
  MessageResolver(&m).Resolve(&access);
  EXPECT_FALSE(m.IsResolved());
  EXPECT_EQ(m.GetId(), 5000);
  EXPECT_EQ(m.GetParameters().size(), 2u);
  EXPECT_EQ(MessageFormatter(&m).Format(&access), m.GetString());

  // A catalog with only a header has no 7395, so an unnumbered message also stays unresolved.
  dir.Write("default.lng", CatalogBytes::Header("en-US", "English").bytes);
  access.Initialize(dir.path);
  Message zero(0, Parameter("raw"));
  MessageResolver(&zero).Resolve(&access);
  EXPECT_FALSE(zero.IsResolved());
}

TEST_F(ResolverTest, NumbersAndReferences) {
  Write(true);
  Message zero(0, Parameter("raw"));
  MessageResolver(&zero).Resolve(&access);
  EXPECT_EQ(MessageFormatterBase(&zero).Format(&access), "Unnumbered: raw");

  // Only the low 16 bits select the template: 65536 + 5393 looks up 5393.
  Message wide(65536 + 5393, Parameter("it"));  // low 16 bits
  MessageResolver(&wide).Resolve(&access);
  EXPECT_EQ(MessageFormatterBase(&wide).Format(&access), "Found it.");

  // Reference 12 is replaced by its catalog text and becomes a string parameter. Reference 13 has
  // no entry and keeps its catalog type, and the formatted result is then the raw record.
  Message refs(5393, DBParameter(12), DBParameter(13));
  MessageResolver(&refs).Resolve(&access);
  EXPECT_EQ(refs.GetParameters()[0].GetType(), PARAM_STRING);
  EXPECT_EQ(refs.GetParameters()[0].GetValue(), "twelve");
  EXPECT_EQ(refs.GetParameters()[1].GetType(), PARAM_CATALOG);  // no template: unchanged
  EXPECT_EQ(MessageFormatterBase(&refs).Format(&access), refs.GetString());

  // A resolver with no message, and a null catalog access, must both return without effect. The
  // test only checks that neither call crashes.
  MessageResolver().Resolve(&access);
  MessageResolver(&refs).Resolve(nullptr);
}

// The compiled English catalog.
class TranslatorTest : public FixedClockTest {
 protected:
  void SetUp() override {
    FixedClockTest::SetUp();
    translator.reset(I18NStringTranslator::CreateI18NStringTranslator());
    translator->Initialize(CATALOG_DIR);
  }
  // The message is taken by value because resolution rewrites it in place (number, parameters,
  // template). Each case in the table therefore stays unchanged.
  std::string Line(Message m) {
    translator->Translate(&m, false);
    return translator->GetResult();
  }
  std::unique_ptr<I18NStringTranslator> translator;
};

// The timestamp every display line starts with under the fixed test clock.
const char kNow[] = "Nov 14 22:13:20 +00:00";

// Display line layout: timestamp, then component-severity letter-five-digit number, then user and
// function when set, then the text, then the origin in brackets. Message 7931 without a user gives
// its text alone. 12345 is printed grouped as "12,345". Unknown number 3 shows as 07393 through
// the fallback, and SEVERITY_SIXTH shows as "S".
TEST_F(TranslatorTest, DisplayLineGoldens) {
  Message user(8907, "ORACLE", "backup", "getNextBackupObject", SEVERITY_INFO);
  user.AddParameter("PROD");
  user.AddParameter("SYS");
  Message origin(6393, "ORCL", SEVERITY_ERROR, Parameter("USERS"), Parameter("ALTER TABLESPACE USERS BEGIN BACKUP"),
                 Parameter(""));
  origin.SetOrigin("dbhost");
  Message textOnly(7931, "NONE", SEVERITY_INFO, Parameter("Just this."));
  Message textOnlyWithUser(7931, "NONE", "u", "f", SEVERITY_INFO);
  textOnlyWithUser.AddParameter("Just this.");
  const struct {
    Message message;
    std::string want;
  } cases[] = {
      {Message(8900, "ORACLE", SEVERITY_INFO), std::string(kNow) + " ORACLE-I-08900 Starting the Oracle backup."},
      {user, std::string(kNow) + " ORACLE-I-08907 backup getNextBackupObject Backing up database PROD as user SYS."},
      {origin, std::string(kNow) +
                   " ORCL-E-06393 Could not put tablespace USERS into backup mode (statement: ALTER TABLESPACE USERS "
                   "BEGIN BACKUP; variables: ). [dbhost]"},
      {textOnly, "Just this."},
      {textOnlyWithUser, std::string(kNow) + " NONE-I-07931 u f Just this."},
      {Message(10439, "ORACLE", SEVERITY_INFO, Parameter(12345)),
       std::string(kNow) + " ORACLE-I-10439 Deleted 12,345 archived logs."},
      {Message(4101, "AGENT", SEVERITY_ERROR, Parameter("No such file or directory")),
       std::string(kNow) + " AGENT-E-04101 System error: No such file or directory"},
      {Message(3, "X", SEVERITY_SIXTH, Parameter("a")),
       std::string(kNow) + " X-S-07393 No text is available for message 3. parameter#0 = a"},
  };
  for (const auto& c : cases) EXPECT_EQ(Line(c.message), c.want);
}

// The inner message 6364 is translated first, and its full sentence becomes the first parameter of
// 6390.
TEST_F(TranslatorTest, NestedMessagesAreTranslatedFirst) {
  Message inner(6364, "ORCL", SEVERITY_ERROR, Parameter("db:1521/PROD"), Parameter("SYS"));
  Message outer(6390, "ORCL", SEVERITY_ERROR, MessageParameter(&inner), Parameter(" OERR: ORA-01017"), Parameter(""));
  translator->Translate(&outer, true);
  EXPECT_EQ(translator->GetResult(),
            "Could not log in to the database as SYSDBA (connect string: db:1521/PROD; user: SYS). OERR: ORA-01017");
  // Deeper than the bound, nested texts are left empty instead of recursing on.
  Message chain(7931, Parameter("end"));
  // This nests messages kMaxNesting + 5 = 69 levels deep, past the bound, so translation stops and
  // the whole result is empty.
  for (int i = 0; i < TranslationEngine::kMaxNesting + 5; ++i) {
    Message next(7931, MessageParameter(&chain));
    chain = next;
  }
  translator->Translate(&chain, true);
  EXPECT_EQ(translator->GetResult(), "");
}

TEST_F(TranslatorTest, RecordsNumbersAndResults) {
  // Before any translation there are no results, and GetResult gives the empty string.
  EXPECT_EQ(translator->GetResult(), "");
  EXPECT_EQ(translator->Translate(8900), "Starting the Oracle backup.");
  const std::string record = Message(8899, "ORACLE", SEVERITY_WARNING, Parameter("PROD")).GetString();
  int number = 0;
  MessageSeverity severity = SEVERITY_INFO;
  std::string text;
  // Leading and trailing whitespace and the newline around the record are accepted. The number and
  // severity come from the record itself.
  EXPECT_TRUE(translator->GetTranslation("  " + record + " \n", number, severity, text));
  EXPECT_EQ(text, "Connected to Oracle instance PROD.");
  EXPECT_EQ(number, 8899);
  EXPECT_EQ(severity, SEVERITY_WARNING);
  // An empty record changes nothing.
  EXPECT_TRUE(translator->GetTranslation("", number, severity, text));
  EXPECT_EQ(text, "Connected to Oracle instance PROD.");
  EXPECT_EQ(number, 8899);
  // A text that is no record comes back through 7395.
  EXPECT_TRUE(translator->GetTranslation("garbage", number, severity, text));
  EXPECT_EQ(text, "Message without a number: garbage");
  EXPECT_EQ(number, 0);
  EXPECT_EQ(severity, SEVERITY_ERROR);
  translator->Translate(nullptr, true);  // keeps the results
  EXPECT_EQ(translator->GetResult(), "Message without a number: garbage");
}

// The compiled catalog directory holds exactly one language, en-US.
TEST_F(TranslatorTest, Languages) {
  EXPECT_EQ(translator->Language(), "en-US");
  EXPECT_EQ(translator->GetLanguageDisplayName(), "English (United States)");
  ASSERT_EQ(translator->LanguageInfoList().size(), 1u);
  // fr-FR has no catalog, so translating gives the message's raw record.
  translator->Language("fr-FR");  // no catalog: records instead of sentences
  Message m(8900, "ORACLE", SEVERITY_INFO);
  translator->Translate(&m, true);
  EXPECT_EQ(translator->GetResult(), m.GetString());
  // The display name matches regardless of case, which switches the language back to en-US.
  translator->SetLanguageByDisplayName("english (united states)");
  EXPECT_EQ(translator->Language(), "en-US");
  EXPECT_EQ(translator->Translate(8900), "Starting the Oracle backup.");
}

// The translator here is never initialised, so even a display line comes back as the raw record.
TEST_F(TranslatorTest, NeverInitialisedGivesRecords) {
  I18NStringTranslator fresh;
  Message m(8900, "ORACLE", SEVERITY_INFO);
  fresh.Translate(&m, false);
  EXPECT_EQ(fresh.GetResult(), m.GetString());
  EXPECT_EQ(&I18NStringTranslator::Instance(), &I18NStringTranslator::Instance());
}

}  // namespace

namespace {

// A translated catalog may repeat a placeholder; a record that nests such a
// message deeply must not double the text at every level.
TEST(TranslationEngineTest, RepeatedPlaceholdersDoNotMultiplyNestedTexts) {
  // Template 20 repeats its placeholder, so each level doubles the text. Over 23 levels, the 10
  // digits would grow to 10 × 2^23 = 83,886,080 characters. The result must stay within
  // kMaxTextLength and still be non-empty.
  ScratchDir dir{"repeated"};
  dir.Write("default.lng", CatalogBytes::Header("en-US", "English").Record(20, "{0}{0}").bytes);
  TranslationEngine engine;
  engine.Initialize(dir.path);
  Message chain(20, Parameter("0123456789"));
  for (int i = 0; i < 22; ++i) {
    Message next(20, MessageParameter(&chain));
    chain = next;
  }
  const std::string text = engine.Translate(&chain, FORMATTER_TEXT);
  EXPECT_LE(text.size(), MessageFormatterBase::kMaxTextLength);
  EXPECT_FALSE(text.empty());
}

}  // namespace

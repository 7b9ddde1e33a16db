/*
 * Pins down how Message, Parameter and MessageTime behave: the defaults each constructor overload
 * fills in, how each parameter kind renders as text, what equality compares, the severity letter
 * and legacy number mappings, deep copies, turning errors into parameters, and time formatting.
 * Message tests run under FixedClockTest, whose clock gives every new message the same time. Tests
 * that change the shared default origin, clock or zone restore it at the end so later tests see
 * the defaults.
 */
#include <gtest/gtest.h>

#include <string>

#include "messages/message.h"
#include "messages/test_clock.h"
#include "messages/vi18n_error.h"
#include "platform/client/vstring.h"

using namespace I18NMessage;

namespace {

class MessageTest : public FixedClockTest {};

TEST_F(MessageTest, ConstructorDefaults) {
  // s_defaultOrigin is static and read when a message is built, so it must be set before the table
  // and cleared after; only the default, number-component-severity and user forms take it, the
  // others leave origin empty.
  Message::s_defaultOrigin = "origin";
  struct Row {
    const char* name;
    Message m;
    const char* origin;
    const char* component;
    MessageSeverity severity;
    size_t parameters;
  };
  // Overloads are chosen by argument types: in Message(7, "a", "b") both strings are parameters
  // and component stays NONE, while a trailing severity after two strings makes them origin and
  // component.
  const Row rows[] = {
      {"default", Message(), "origin", "", SEVERITY_INFO, 0},
      {"number", Message(7), "", "NONE", SEVERITY_INFO, 0},
      {"number, severity", Message(7, SEVERITY_ERROR), "", "NONE", SEVERITY_ERROR, 0},
      {"number, component, severity", Message(7, "C", SEVERITY_WARNING), "origin", "C", SEVERITY_WARNING, 0},
      {"with origin", Message(7, "O", "C", SEVERITY_WARNING), "O", "C", SEVERITY_WARNING, 0},
      {"component and one parameter", Message(7, "C", SEVERITY_WARNING, 1), "", "C", SEVERITY_WARNING, 1},
      {"component and six", Message(7, "C", SEVERITY_INFO, 1, 2, 3, 4, 5, 6), "", "C", SEVERITY_INFO, 6},
      {"number and parameters", Message(7, "a", "b"), "", "NONE", SEVERITY_INFO, 2},
      {"number and five", Message(7, 1, 2, 3, 4, 5), "", "NONE", SEVERITY_INFO, 5},
      {"severity and one", Message(7, SEVERITY_FATAL, 1), "", "NONE", SEVERITY_FATAL, 1},
      {"severity and two", Message(7, SEVERITY_FATAL, 1, 2), "", "NONE", SEVERITY_FATAL, 2},
      {"severity and three", Message(7, SEVERITY_FATAL, 1, 2, 3), "", "", SEVERITY_FATAL, 3},
      {"severity and four", Message(7, SEVERITY_FATAL, 1, 2, 3, 4), "", "NONE", SEVERITY_FATAL, 4},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(r.m.GetOrigin(), r.origin) << r.name;
    EXPECT_EQ(r.m.GetComponent(), r.component) << r.name;
    EXPECT_EQ(r.m.GetSeverity(), r.severity) << r.name;
    EXPECT_EQ(r.m.GetParameters().size(), r.parameters) << r.name;
    EXPECT_FALSE(r.m.IsResolved()) << r.name;
  }
  // The form with component, user, function and severity still takes the default origin.
  Message withUser(7, "C", "user", "func", SEVERITY_ERROR);
  EXPECT_EQ(withUser.GetOrigin(), "origin");
  EXPECT_EQ(withUser.GetUser(), "user");
  EXPECT_EQ(withUser.GetFunction(), "func");
  Message::s_defaultOrigin.clear();
}

TEST_F(MessageTest, ParameterTypesAndTexts) {
  struct Row {
    Parameter p;
    ParameterType type;
    const char* value;
  };
  const isotime when = MakeTime(2020, 1, 2);
  // An unsigned 32-bit value keeps type INT32 yet prints unsigned, as 4294967295 shows; a null
  // char pointer and a DBParameter without a number give empty text; a time prints with six
  // fraction digits and a Z.
  const Row rows[] = {
      {Parameter(), PARAM_STRING, ""},
      {Parameter("abc"), PARAM_STRING, "abc"},
      {Parameter(std::string("abc")), PARAM_STRING, "abc"},
      {Parameter(VString("vs")), PARAM_STRING, "vs"},
      {Parameter(static_cast<const char*>(nullptr)), PARAM_STRING, ""},
      {Parameter(-5), PARAM_INT32, "-5"},
      {Parameter(4294967295u), PARAM_INT32, "4294967295"},
      {Parameter(-1L), PARAM_INT64, "-1"},
      {Parameter(18446744073709551615UL), PARAM_INT64, "18446744073709551615"},
      {Parameter(VBigInt(1234567890123ULL)), PARAM_INT64, "1234567890123"},
      {Parameter(0.1), PARAM_DOUBLE, "0.1"},
      {Parameter(&when), PARAM_TIME, "2020-01-02T00:00:00.000000Z"},
      {Parameter(when), PARAM_TIME, "2020-01-02T00:00:00.000000Z"},
      {DBParameter(6179), PARAM_CATALOG, "6179"},
      {DBParameter(), PARAM_CATALOG, ""},
      {MessageParameter(), PARAM_MESSAGE, ""},
      {Parameter(PARAM_INT64, "12"), PARAM_INT64, "12"},
  };
  // None of these holds a message, the empty MessageParameter included.
  for (const Row& r : rows) {
    EXPECT_EQ(r.p.GetType(), r.type) << r.value;
    EXPECT_EQ(r.p.GetValue(), r.value);
    EXPECT_EQ(r.p.GetMessage(), nullptr);
  }
  // A time parameter reads back to the same time.
  EXPECT_EQ(MessageTime(Parameter(&when).GetValue()).ToString(), MessageTime(when).ToString());
}

TEST_F(MessageTest, EqualityIgnoresTimeOriginChildrenAndNestedMessages) {
  Message a(7, "C", SEVERITY_ERROR, "x");
  // Moves the clock so b is stamped later; the next check confirms the times differ before
  // equality is tested.
  agent_clock::Advance(5000000);
  Message b(7, "C", SEVERITY_ERROR, "x");
  b.SetOrigin("elsewhere");
  EXPECT_NE(a.GetTime().ToString(), b.GetTime().ToString());
  EXPECT_TRUE(a == b);

  Message n1(1), n2(2);
  Message c(7, "C", SEVERITY_ERROR, MessageParameter(&n1));
  Message d(7, "C", SEVERITY_ERROR, MessageParameter(&n2));
  EXPECT_TRUE(c == d);

  // Severity, parameter value, parameter type and parameter count each break equality, unlike
  // time, origin and nested messages.
  EXPECT_TRUE(a != Message(7, "C", SEVERITY_WARNING, "x"));
  EXPECT_TRUE(a != Message(7, "C", SEVERITY_ERROR, "y"));
  EXPECT_TRUE(a != Message(7, "C", SEVERITY_ERROR, 1));
  EXPECT_TRUE(a != Message(7, "C", SEVERITY_ERROR));
  EXPECT_TRUE(Parameter("1") != Parameter(1));
}

TEST_F(MessageTest, SeverityLetters) {
  struct Row {
    const char* text;
    MessageSeverity severity;
  };
  const Row rows[] = {{"D", SEVERITY_DEBUG}, {"I", SEVERITY_INFO}, {"W", SEVERITY_WARNING}, {"E", SEVERITY_ERROR},
                      {"F", SEVERITY_FATAL}, {"S", SEVERITY_SIXTH},  {"e", SEVERITY_INFO},    {"x", SEVERITY_INFO},
                      {"", SEVERITY_INFO}};
  // Only the first character counts; lowercase, unknown, empty and null texts all give info, as
  // does an out of range severity turned into a letter.
  for (const Row& r : rows) EXPECT_EQ(Message::FromSeverityChar(r.text), r.severity) << r.text;
  EXPECT_EQ(Message::FromSeverityChar(static_cast<const char*>(nullptr)), SEVERITY_INFO);
  EXPECT_EQ(std::string("DIWEFS"), std::string({Message::ToSeverityChar(SEVERITY_DEBUG),
                                                Message::ToSeverityChar(SEVERITY_INFO),
                                                Message::ToSeverityChar(SEVERITY_WARNING),
                                                Message::ToSeverityChar(SEVERITY_ERROR),
                                                Message::ToSeverityChar(SEVERITY_FATAL),
                                                Message::ToSeverityChar(SEVERITY_SIXTH)}));
  EXPECT_EQ(Message::ToSeverityChar(static_cast<MessageSeverity>(9)), 'I');
  EXPECT_EQ(Message::ToSeverityChar(static_cast<MessageSeverity>(-1)), 'I');

  // The legacy scale loses debug and sixth: both write as 1 and 1 reads back as info, so sixth
  // goes 5 to 1 to info, and legacy 5 also reads as info.
  const int legacyIn[] = {0, 1, 2, 3, 4, 5, -1};
  const MessageSeverity legacyOut[] = {SEVERITY_INFO,  SEVERITY_INFO,  SEVERITY_WARNING, SEVERITY_ERROR,
                                       SEVERITY_FATAL, SEVERITY_INFO, SEVERITY_INFO};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(Message::FromLegacy(legacyIn[i]), legacyOut[i]) << legacyIn[i];
  const int toLegacy[] = {1, 1, 2, 3, 4, 1};
  for (int s = 0; s <= 5; ++s) {
    EXPECT_EQ(Message(1, static_cast<MessageSeverity>(s)).ToLegacy(), toLegacy[s]) << s;
  }
}

TEST_F(MessageTest, AddAndInsertParameters) {
  Message m(1);
  // Null parameters are dropped by both add and insert, and an index past the end appends, so the
  // count runs 3 after the insert at 10 and 8 at the end.
  m.AddParameter(static_cast<Parameter*>(nullptr));
  m.AddParameter("a");
  m.AddParameter(std::string("b"));
  Parameter three(3);
  m.InsertParameter(10, &three);  // past the end: appended
  ASSERT_EQ(m.GetParameters().size(), 3u);
  EXPECT_EQ(m.GetParameters()[2].GetValue(), "3");
  Parameter first("first");
  m.InsertParameter(0, &first);
  m.InsertParameter(0, nullptr);
  m.AddParameter(2.5);
  m.AddParameter(VBigInt(9));
  m.AddParameter(PARAM_CATALOG, "77");
  m.AddParameter(PARAM_STRING, nullptr);
  const char* values[] = {"first", "a", "b", "3", "2.5", "9", "77", ""};
  const ParameterType types[] = {PARAM_STRING, PARAM_STRING, PARAM_STRING, PARAM_INT32,
                                 PARAM_DOUBLE, PARAM_INT64,  PARAM_CATALOG, PARAM_STRING};
  ASSERT_EQ(m.GetParameters().size(), 8u);
  for (size_t i = 0; i < 8; ++i) {
    EXPECT_EQ(m.GetParameters()[i].GetValue(), values[i]) << i;
    EXPECT_EQ(m.GetParameters()[i].GetType(), types[i]) << i;
  }
}

TEST_F(MessageTest, CopiesAreDeepAndUnresolved) {
  Message inner(5, "IN", SEVERITY_WARNING, "deep");
  Message m(1, "C", SEVERITY_ERROR, MessageParameter(&inner), "flat");
  m.SetUser("u");
  m.SetFunction("f");
  m.SetTranslatedText("template");
  m.SetResolved(true);

  // A copy never carries resolution or translated text, and its nested message is a separate
  // object.
  Message copy(m);
  EXPECT_FALSE(copy.IsResolved());
  EXPECT_EQ(copy.GetTranslatedText(), "");
  EXPECT_EQ(copy.GetString(), m.GetString());
  ASSERT_NE(copy.GetParameters()[0].GetMessage(), nullptr);
  EXPECT_NE(copy.GetParameters()[0].GetMessage(), m.GetParameters()[0].GetMessage());

  // Assignment copies content but keeps the target's own resolution state.
  Message target(9);
  target.SetTranslatedText("mine");
  target = m;
  EXPECT_EQ(target.GetTranslatedText(), "mine");
  EXPECT_FALSE(target.IsResolved());
  EXPECT_EQ(target.GetString(), m.GetString());
  const Message& same = target;
  target = same;
  EXPECT_EQ(target.GetString(), m.GetString());
  target.CopyFrom(nullptr);
  EXPECT_EQ(target.GetString(), m.GetString());

  // Parameters own their nested messages.
  Parameter p = m.GetParameters()[0];
  Parameter q;
  q = p;
  const Parameter& same_q = q;
  q = same_q;
  ASSERT_NE(q.GetMessage(), nullptr);
  EXPECT_EQ(q.GetMessage()->GetParameters()[0].GetValue(), "deep");
  // Clearing the message keeps type PARAM_MESSAGE.
  q.MessageValue(nullptr);
  EXPECT_EQ(q.GetMessage(), nullptr);
  EXPECT_EQ(q.GetType(), PARAM_MESSAGE);
  inner.SetResolved(true);
  // The stored message is not resolved while inner is, so MessageValue stores a copy.
  q.MessageValue(&inner);
  ASSERT_NE(q.GetMessage(), nullptr);
  EXPECT_FALSE(q.GetMessage()->IsResolved());
}

TEST_F(MessageTest, MessageParameterFromErrors) {
  // An error carrying a message number becomes a message parameter with that message; one made
  // from a plain VError becomes a string parameter with its text; a plain VError or null gives a
  // message-typed parameter with no message and empty text.
  VI18NError withMessage(60, 7959, SEVERITY_FATAL, "dir");
  MessageParameter a(&withMessage);
  EXPECT_EQ(a.GetType(), PARAM_MESSAGE);
  ASSERT_NE(a.GetMessage(), nullptr);
  EXPECT_EQ(a.GetMessage()->GetId(), 7959);

  VI18NError textOnly{VError(VString("disk full"), 28)};
  MessageParameter b(&textOnly);
  EXPECT_EQ(b.GetType(), PARAM_STRING);
  EXPECT_EQ(b.GetValue(), "disk full");
  EXPECT_EQ(b.GetMessage(), nullptr);

  VError plain(VString("plain"), 1);
  MessageParameter c(&plain);
  EXPECT_EQ(c.GetType(), PARAM_MESSAGE);
  EXPECT_EQ(c.GetValue(), "");
  EXPECT_EQ(c.GetMessage(), nullptr);

  MessageParameter d(static_cast<VError*>(nullptr));
  EXPECT_EQ(d.GetType(), PARAM_MESSAGE);
  EXPECT_EQ(d.GetMessage(), nullptr);
}

TEST_F(MessageTest, NewMessagesTakeTheClock) {
  EXPECT_EQ(Message(1).GetTime().ToString(), "2023-11-14T22:13:20.123456Z");
}

// ---- MessageTime ----

TEST(MessageTimeTest, DefaultIsFirstDayAndFormats) {
  // Month and day are padded but the year prints as 1, because strftime gets year 1 as tm_year
  // -1899.
  MessageTime t;
  EXPECT_EQ(t.GetTime().year, 1);
  EXPECT_EQ(t.GetTime().month, 1);
  EXPECT_EQ(t.GetTime().day, 1);
  EXPECT_EQ(t.GetTime().typeAndZone, 0);
  EXPECT_EQ(t.Format("%Y-%m-%d %H:%M:%S", false), "1-01-01 00:00:00");
  EXPECT_EQ(t.GetSourceText(), "");
}

TEST(MessageTimeTest, InvalidTimesGiveTheSourceText) {
  const std::string text = "2024-13-05T07:08:09.000000Z";
  MessageTime fromText(text);
  EXPECT_EQ(fromText.GetTime().month, 13);
  EXPECT_EQ(fromText.Format("%Y", false), text);
  // The string constructor keeps the source, so an invalid month 13 formats as the source text;
  // the char pointer one keeps none and gives empty.
  MessageTime fromChars(text.c_str());
  EXPECT_EQ(fromChars.Format("%Y", false), "");

  // Built from an isotime the source is empty, so any invalid field formats to ""; year 2000 is
  // still valid.
  auto invalid = [](auto change) {
    isotime t = MessageTime().GetTime();
    change(t);
    return MessageTime(t).Format("%Y", false);
  };
  EXPECT_EQ(invalid([](isotime& t) { t.day = 0; }), "");
  EXPECT_EQ(invalid([](isotime& t) { t.minute = 60; }), "");
  EXPECT_EQ(invalid([](isotime& t) { t.centiseconds = 100; }), "");
  EXPECT_EQ(invalid([](isotime& t) { iso_set_zone(&t, 2, 0); }), "");
  EXPECT_EQ(invalid([](isotime& t) { iso_set_zone(&t, 0, 60); }), "");
  EXPECT_EQ(invalid([](isotime& t) { t.year = 2000; }), "2000");
}

TEST(MessageTimeTest, ZoneTextOnRequest) {
  MessageTime m(MakeTime(2024, 2, 29, 13, 0, 0, -60, false));
  EXPECT_EQ(m.Format("%d.%m.%Y %H", true), "29.02.2024 13 -01:00");
  EXPECT_EQ(m.Format("%d.%m.%Y %H", false), "29.02.2024 13");
  // Too long for the buffer: empty rather than cut.
  EXPECT_EQ(m.Format(std::string(80, 'x'), false), "");
}

// The fraction fields set here must survive ToString and reading back.
TEST(MessageTimeTest, TextsRoundTripAndCopiesDropTheSource) {
  isotime t = MakeTime(2024, 3, 5, 7, 8, 9, 330, false);
  t.centiseconds = 10;
  t.hundredsOfMicroseconds = 11;
  t.microseconds = 12;
  const std::string text = MessageTime(t).ToString();
  MessageTime back(text);
  EXPECT_EQ(back.ToString(), text);
  EXPECT_EQ(back.GetSourceText(), text);

  MessageTime copy(back);
  EXPECT_EQ(copy.ToString(), text);
  // Copy construction drops the source text.
  EXPECT_EQ(copy.GetSourceText(), "");

  MessageTime target(std::string("2001-01-01T00:00:00.000000Z"));
  // Assignment takes the new time but leaves the target's source in place.
  target = MessageTime();
  EXPECT_EQ(target.GetSourceText(), "2001-01-01T00:00:00.000000Z");
  EXPECT_EQ(target.GetTime().year, 1);

  MessageTime read;
  read.FromString(text);
  EXPECT_EQ(read.GetSourceText(), text);
  EXPECT_EQ(read.ToString(), text);
}

TEST(MessageTimeTest, LocalTimeShiftsByTheZoneBias) {
  agent_clock::SetNow(kFixedNowMicros);
  agent_clock::SetZone(120, "TEST");
  MessageTime now = MessageTime::GetUTCNow();
  MessageTime local = now.ToLocalTime();
  // A zone of 120 moves the hour by two, wrapping past midnight, and the local time carries 120 as
  // its zone.
  EXPECT_EQ(local.GetTime().hour, (now.GetTime().hour + 2) % 24);
  EXPECT_EQ(iso_zone(local.GetTime()), 120);
  agent_clock::SetZone(std::nullopt);
  agent_clock::SetNow(std::nullopt);
}

}  // namespace

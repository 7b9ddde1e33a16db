#include <gtest/gtest.h>

#include <clocale>
#include <locale>
#include <string>

#include "messages/message.h"
#include "messages/test_clock.h"

namespace I18NMessage {
struct MessageTestAccess {
  static void AddChild(Message& parent, const Message& child) { parent.m_children.push_back(child); }
};
}  // namespace I18NMessage

using namespace I18NMessage;

namespace {

const std::string T = "2023-11-14T22:13:20.123456Z";

class RecordTest : public FixedClockTest {};

TEST_F(RecordTest, WorkedExample) {
  Message m(6179, "NONE", SEVERITY_INFO, Parameter("PROD"), Parameter(42));
  EXPECT_EQ(m.GetString(),
            "<M ID=\"6179\" C=\"NONE\" S=\"I\" T=\"" + T +
                "\"><PS><P T=\"0\">PROD</P><P T=\"3\">42</P></PS></M>\n");
}

TEST_F(RecordTest, NestedMessageParameter) {
  Message inner(7);
  Message m(6179, "NONE", SEVERITY_INFO, MessageParameter(&inner));
  EXPECT_EQ(m.GetString(), "<M ID=\"6179\" C=\"NONE\" S=\"I\" T=\"" + T + "\"><PS><P T=\"6\"><M ID=\"7\" C=\"NONE\" S=\"I\" T=\"" +
                               T + "\"></M></P></PS></M>\n");
}

struct Case {
  const char* name;
  Message message;
  std::string expected;  // the record without the time attribute's value
};

std::string WithTime(std::string pattern) {
  for (size_t at = pattern.find("T=\"t\""); at != std::string::npos; at = pattern.find("T=\"t\"", at)) {
    pattern.replace(at, 5, "T=\"" + T + "\"");
  }
  return pattern;
}

Message WithUserAndFunction(Message m, const std::string& user, const std::string& function) {
  m.SetUser(user);
  m.SetFunction(function);
  return m;
}

Message WithOrigin(Message m, const std::string& origin) {
  m.SetOrigin(origin);
  return m;
}

TEST_F(RecordTest, Table) {
  const isotime when = MakeTime(2024, 3, 5, 7, 8, 9, 60, false);
  Message child(12, "CHILD", SEVERITY_WARNING, Parameter("c"));
  const Case cases[] = {
      {"no parameters", Message(4, "NONE", SEVERITY_INFO), "<M ID=\"4\" C=\"NONE\" S=\"I\" T=\"t\"></M>\n"},
      {"string", Message(1, "C", SEVERITY_INFO, Parameter("text")),
       "<M ID=\"1\" C=\"C\" S=\"I\" T=\"t\"><PS><P T=\"0\">text</P></PS></M>\n"},
      {"time", Message(1, "C", SEVERITY_INFO, Parameter(&when)),
       "<M ID=\"1\" C=\"C\" S=\"I\" T=\"t\"><PS><P T=\"1\">2024-03-05T07:08:09.000000+01:00</P></PS></M>\n"},
      {"int32", Message(1, "C", SEVERITY_INFO, Parameter(-5), Parameter(4294967295u)),
       "<M ID=\"1\" C=\"C\" S=\"I\" T=\"t\"><PS><P T=\"3\">-5</P><P T=\"3\">4294967295</P></PS></M>\n"},
      {"double", Message(1, "C", SEVERITY_INFO, Parameter(2.5), Parameter(100.0), Parameter(1234567.0), Parameter(0.00001)),
       "<M ID=\"1\" C=\"C\" S=\"I\" T=\"t\"><PS><P T=\"4\">2.5</P><P T=\"4\">100</P><P T=\"4\">1.23457e+06</P>"
       "<P T=\"4\">1e-05</P></PS></M>\n"},
      {"catalog reference", Message(1, "C", SEVERITY_INFO, DBParameter(6179)),
       "<M ID=\"1\" C=\"C\" S=\"I\" T=\"t\"><PS><P T=\"5\">6179</P></PS></M>\n"},
      {"int64", Message(1, "C", SEVERITY_INFO, Parameter(-1L), Parameter(18446744073709551615UL)),
       "<M ID=\"1\" C=\"C\" S=\"I\" T=\"t\"><PS><P T=\"7\">-1</P><P T=\"7\">18446744073709551615</P></PS></M>\n"},
      {"nested with its own parameters", Message(1, "C", SEVERITY_INFO, MessageParameter(&child)),
       "<M ID=\"1\" C=\"C\" S=\"I\" T=\"t\"><PS><P T=\"6\"><M ID=\"12\" C=\"CHILD\" S=\"W\" T=\"t\"><PS><P T=\"0\">c</P>"
       "</PS></M></P></PS></M>\n"},
      {"user and function", WithUserAndFunction(Message(2, "C", SEVERITY_ERROR), "bob", "Run"),
       "<M ID=\"2\" C=\"C\" S=\"E\" T=\"t\" U=\"bob\" F=\"Run\"></M>\n"},
      {"origin, no component", WithOrigin(Message(3, "", SEVERITY_FATAL), "host"),
       "<M ID=\"3\" O=\"host\" S=\"F\" T=\"t\"></M>\n"},
      {"markup everywhere", WithOrigin(WithUserAndFunction(Message(5, "a&b", SEVERITY_SIXTH, Parameter("<x a=\"1\">'&'</x>")),
                                                           "u\"<", "f>'"),
                                       "o&"),
       "<M ID=\"5\" O=\"o&amp;\" C=\"a&amp;b\" S=\"S\" T=\"t\" U=\"u&quot;&lt;\" F=\"f&gt;&apos;\"><PS><P T=\"0\">"
       "&lt;x a=&quot;1&quot;&gt;&apos;&amp;&apos;&lt;/x&gt;</P></PS></M>\n"},
      {"a parameter that looks like a record",
       Message(6, "C", SEVERITY_INFO, Parameter("</P></PS></M>\n<M ID=\"1\">")),
       "<M ID=\"6\" C=\"C\" S=\"I\" T=\"t\"><PS><P T=\"0\">&lt;/P&gt;&lt;/PS&gt;&lt;/M&gt;&lt;M ID=&quot;1&quot;&gt;"
       "</P></PS></M>\n"},
      {"line breaks and blanks", WithOrigin(Message(7, "C", SEVERITY_INFO, Parameter("  first\r\nsecond \t")), "or\r\nigin"),
       "<M ID=\"7\" O=\"origin\" C=\"C\" S=\"I\" T=\"t\"><PS><P T=\"0\">firstsecond</P></PS></M>\n"},
      {"control characters", Message(7, "C\tD", SEVERITY_INFO, Parameter("a\tb\x01" "c\x7f")),
       "<M ID=\"7\" C=\"C&#9;D\" S=\"I\" T=\"t\"><PS><P T=\"0\">a&#9;b&#1;c&#127;</P></PS></M>\n"},
      {"empty parameter", Message(8, "C", SEVERITY_INFO, Parameter(""), Parameter("   ")),
       "<M ID=\"8\" C=\"C\" S=\"I\" T=\"t\"><PS><P T=\"0\"></P><P T=\"0\"></P></PS></M>\n"},
      {"number 0 and -1", Message(-1, "C", SEVERITY_DEBUG), "<M ID=\"-1\" C=\"C\" S=\"D\" T=\"t\"></M>\n"},
      {"severity out of range", Message(9, "C", static_cast<MessageSeverity>(9)),
       "<M ID=\"9\" C=\"C\" S=\"I\" T=\"t\"></M>\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.message.GetString(), WithTime(c.expected)) << c.name;
  }
  EXPECT_EQ(Message(0, "C", SEVERITY_INFO).GetString(), WithTime("<M ID=\"0\" C=\"C\" S=\"I\" T=\"t\"></M>\n"));
}

TEST_F(RecordTest, ChildMessagesAreWrittenRecursively) {
  Message grandchild(3, "G", SEVERITY_INFO, Parameter("g"));
  Message child(2, "C", SEVERITY_WARNING, Parameter("c\nd"));
  MessageTestAccess::AddChild(child, grandchild);
  Message top(1, "T", SEVERITY_INFO, Parameter("p"));
  MessageTestAccess::AddChild(top, child);
  MessageTestAccess::AddChild(top, Message(4));
  const std::string element = WithTime(
      "<M ID=\"1\" C=\"T\" S=\"I\" T=\"t\"><PS><P T=\"0\">p</P></PS><MS>"
      "<M ID=\"2\" C=\"C\" S=\"W\" T=\"t\"><PS><P T=\"0\">c\nd</P></PS><MS>"
      "<M ID=\"3\" C=\"G\" S=\"I\" T=\"t\"><PS><P T=\"0\">g</P></PS></M></MS></M>"
      "<M ID=\"4\" C=\"NONE\" S=\"I\" T=\"t\"></M></MS></M>");
  EXPECT_EQ(top.GetStringForMessageParam(), element);
  std::string record = element;
  record.erase(record.find('\n'), 1);
  EXPECT_EQ(top.GetString(), record + "\n");
  // Copies carry the children; assignment replaces them.
  Message copy(top);
  EXPECT_EQ(copy.GetString(), top.GetString());
  Message target(9);
  target = top;
  EXPECT_EQ(target.GetString(), top.GetString());
  target = Message(4);
  EXPECT_TRUE(target.GetChildren().empty());
}

// A decimal comma and digit grouping, as many process locales have.
struct CommaPunct : std::numpunct<char> {
  char do_decimal_point() const override { return ','; }
  char do_thousands_sep() const override { return '.'; }
  std::string do_grouping() const override { return "\3"; }
};

TEST_F(RecordTest, NumbersIgnoreTheProcessLocale) {
  std::locale previous = std::locale::global(std::locale(std::locale::classic(), new CommaPunct));
  const char* cNames[] = {"de_DE.UTF-8", "fr_FR.UTF-8", "C.UTF-8"};
  std::string previousC = std::setlocale(LC_ALL, nullptr);
  for (const char* name : cNames) {
    if (std::setlocale(LC_ALL, name)) break;
  }
  EXPECT_EQ(Parameter(1234567.5).GetValue(), "1.23457e+06");
  EXPECT_EQ(Parameter(2.5).GetValue(), "2.5");
  EXPECT_EQ(Parameter(1234567).GetValue(), "1234567");
  EXPECT_EQ(Parameter(9876543210L).GetValue(), "9876543210");
  EXPECT_EQ(DBParameter(123456).GetValue(), "123456");
  EXPECT_EQ(Message(1234567, "C", SEVERITY_INFO).GetString(),
            WithTime("<M ID=\"1234567\" C=\"C\" S=\"I\" T=\"t\"></M>\n"));
  std::setlocale(LC_ALL, previousC.c_str());
  std::locale::global(previous);
}

TEST_F(RecordTest, GetXMLHasNoComponent) {
  EXPECT_EQ(Message::GetXML(4101), WithTime("<M ID=\"4101\" S=\"I\" T=\"t\"></M>\n"));
  EXPECT_EQ(Message::GetXML(5, "a", 1, 2.5, DBParameter(3)),
            WithTime("<M ID=\"5\" S=\"I\" T=\"t\"><PS><P T=\"0\">a</P><P T=\"3\">1</P><P T=\"4\">2.5</P>"
                     "<P T=\"5\">3</P></PS></M>\n"));
  Message::s_defaultOrigin = "here";
  EXPECT_EQ(Message::GetXML(1), WithTime("<M ID=\"1\" O=\"here\" S=\"I\" T=\"t\"></M>\n"));
  Message::s_defaultOrigin.clear();
}

TEST_F(RecordTest, ParameterElements) {
  Parameter p(PARAM_INT32, " 7 ");
  EXPECT_EQ(p.GetXMLHeader(), "<P T=\"3\">");
  EXPECT_EQ(p.GetXMLFooter(), "</P>");
  EXPECT_EQ(p.GetString(), "<P T=\"3\">7</P>");
  // Alone, a message parameter carries the nested record with its line end.
  Message inner(7);
  MessageParameter alone(&inner);
  EXPECT_EQ(alone.GetString(), WithTime("<P T=\"6\"><M ID=\"7\" C=\"NONE\" S=\"I\" T=\"t\"></M>\n</P>"));
  EXPECT_EQ(MessageParameter().GetString(), "");
}

TEST_F(RecordTest, StringBufferKeepsTheLastRecord) {
  Message m(6179, "NONE", SEVERITY_INFO, Parameter("PROD"));
  const char* record = m.GetStringBuffer();
  EXPECT_EQ(std::string(record), m.GetString());
  EXPECT_EQ(m.CreateMessageFooter(), "</M>");
  EXPECT_EQ(m.CreateMessageElement() + "\n", m.GetString());
}

}  // namespace

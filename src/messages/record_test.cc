/*
 * Checks the message record writer byte for byte, with the process clock fixed so that every T
 * attribute is known. Single messages, nested message parameters, child messages and the golden
 * table are compared against exact records. Further checks cover number text under a comma-decimal
 * locale, the static GetXML helpers with the shared default origin, bare parameter elements, and
 * the buffer kept by GetStringBuffer.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <locale>
#include <string>

#include "messages/message.h"
#include "messages/test_clock.h"

#include "messages/record_goldens.h"

using namespace I18NMessage;

namespace {

using record_goldens::Case;
using record_goldens::T;
using record_goldens::WithTime;

// Every test here runs with the fixed clock, so time attributes can be compared exactly.
class RecordTest : public FixedClockTest {};

TEST_F(RecordTest, WorkedExample) {
  Message m(6179, "NONE", SEVERITY_INFO, Parameter("PROD"), Parameter(42));
  EXPECT_EQ(m.GetString(),
            "<M ID=\"6179\" C=\"NONE\" S=\"I\" T=\"" + T +
                "\"><PS><P T=\"0\">PROD</P><P T=\"3\">42</P></PS></M>\n");
}

TEST_F(RecordTest, NestedMessageParameter) {
  // Message(7) gets component "NONE" and severity I, as the expected text shows.
  Message inner(7);
  Message m(6179, "NONE", SEVERITY_INFO, MessageParameter(&inner));
  EXPECT_EQ(m.GetString(), "<M ID=\"6179\" C=\"NONE\" S=\"I\" T=\"" + T + "\"><PS><P T=\"6\"><M ID=\"7\" C=\"NONE\" S=\"I\" T=\"" +
                               T + "\"></M></P></PS></M>\n");
}

TEST_F(RecordTest, Table) {
  for (const Case& c : record_goldens::Cases()) {
    EXPECT_EQ(c.message.GetString(), WithTime(c.expected)) << c.name;
  }
  // An id of 0 is written as 0, like any other number.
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
  // The element form keeps the line break of "c\nd", while GetString removes it, so the expected
  // record is the element minus that one '\n', plus the final line end.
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
  // Sets a comma-decimal, dot-grouped C++ global locale and the first C locale that exists. Both
  // are restored at the end because EXPECT failures do not stop the test early.
  std::locale previous = std::locale::global(std::locale(std::locale::classic(), new CommaPunct));
  const char* cNames[] = {"de_DE.UTF-8", "fr_FR.UTF-8", "C.UTF-8"};
  std::string previousC = std::setlocale(LC_ALL, nullptr);
  for (const char* name : cNames) {
    if (std::setlocale(LC_ALL, name)) break;
  }
  // 1234567.5 keeps six significant digits with a dot, "1.23457e+06", whatever the locale.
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
  // s_defaultOrigin is static and shared by every message, so it is cleared afterwards to keep
  // other tests unaffected.
  Message::s_defaultOrigin = "here";
  EXPECT_EQ(Message::GetXML(1), WithTime("<M ID=\"1\" O=\"here\" S=\"I\" T=\"t\"></M>\n"));
  Message::s_defaultOrigin.clear();
}

TEST_F(RecordTest, ParameterElements) {
  // The value is trimmed when it is written, but the header still shows the type code 3.
  Parameter p(PARAM_INT32, " 7 ");
  EXPECT_EQ(p.GetXMLHeader(), "<P T=\"3\">");
  EXPECT_EQ(p.GetXMLFooter(), "</P>");
  EXPECT_EQ(p.GetString(), "<P T=\"3\">7</P>");
  // Alone, a message parameter carries the nested record with its line end.
  Message inner(7);
  MessageParameter alone(&inner);
  // Written on its own, the nested record keeps its line end inside the P element.
  EXPECT_EQ(alone.GetString(), WithTime("<P T=\"6\"><M ID=\"7\" C=\"NONE\" S=\"I\" T=\"t\"></M>\n</P>"));
  // An empty MessageParameter writes nothing at all, not even the P tags.
  EXPECT_EQ(MessageParameter().GetString(), "");
}

TEST_F(RecordTest, StringBufferKeepsTheLastRecord) {
  Message m(6179, "NONE", SEVERITY_INFO, Parameter("PROD"));
  // Points into the message's own buffer, which the next GetStringBuffer call overwrites.
  const char* record = m.GetStringBuffer();
  EXPECT_EQ(std::string(record), m.GetString());
  EXPECT_EQ(m.CreateMessageFooter(), "</M>");
  // The element form is the record without its final line end.
  EXPECT_EQ(m.CreateMessageElement() + "\n", m.GetString());
}

}  // namespace

// The record writer's golden table: messages of every shape with the exact
// record each must give. The parser's round trip reads every one back.
#pragma once

#include <string>
#include <vector>

#include "messages/message.h"
#include "messages/test_clock.h"

namespace I18NMessage {
// Lets tests append a copy of a child straight into a parent's m_children list.
struct MessageTestAccess {
  static void AddChild(Message& parent, const Message& child) { parent.m_children.push_back(child); }
};
}  // namespace I18NMessage

namespace record_goldens {

using namespace I18NMessage;

// The fixed clock's time as records write it.
inline const std::string T = "2023-11-14T22:13:20.123456Z";

// One golden case: a label for failure output, the message to write, and the record it must
// produce.
struct Case {
  const char* name;
  Message message;
  std::string expected;  // the record without the time attribute's value
};

// Replaces each T="t" with the fixed time. The search restarts at the replaced spot, where the
// text now reads T="2…" and no longer matches. Parameter type attributes such as T="0" never
// match.
inline std::string WithTime(std::string pattern) {
  for (size_t at = pattern.find("T=\"t\""); at != std::string::npos; at = pattern.find("T=\"t\"", at)) {
    pattern.replace(at, 5, "T=\"" + T + "\"");
  }
  return pattern;
}

// Takes the message by value and returns the changed copy, so that cases can be built inline in
// the table.
inline Message WithUserAndFunction(Message m, const std::string& user, const std::string& function) {
  m.SetUser(user);
  m.SetFunction(function);
  return m;
}

inline Message WithOrigin(Message m, const std::string& origin) {
  m.SetOrigin(origin);
  return m;
}

// Build under FixedClockTest, so that "t" stands for T.
inline std::vector<Case> Cases() {
  // A local time of 07:08:09 with a 60-minute zone, which the record writes as
  // 2024-03-05T07:08:09.000000+01:00.
  const isotime when = MakeTime(2024, 3, 5, 7, 8, 9, 60, false);
  // MessageParameter stores a copy of this child, so the copy does not depend on the local's
  // lifetime.
  Message child(12, "CHILD", SEVERITY_WARNING, Parameter("c"));
  // The P type codes seen in this table are 0 string, 1 time, 3 int32, 4 double, 5 catalog, 6
  // message and 7 int64. In "line breaks and blanks", "  first\r\nsecond \t" is first trimmed to
  // "first\r\nsecond", and then losing the break gives "firstsecond".
  return {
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
      {"NUL characters, dropped", WithOrigin(Message(7, "C", SEVERITY_INFO, Parameter(std::string("a\0b.dbf", 7))),
                                             std::string("o\0\r\n\0x", 6)),
       "<M ID=\"7\" O=\"ox\" C=\"C\" S=\"I\" T=\"t\"><PS><P T=\"0\">ab.dbf</P></PS></M>\n"},
      {"empty parameter", Message(8, "C", SEVERITY_INFO, Parameter(""), Parameter("   ")),
       "<M ID=\"8\" C=\"C\" S=\"I\" T=\"t\"><PS><P T=\"0\"></P><P T=\"0\"></P></PS></M>\n"},
      {"number 0 and -1", Message(-1, "C", SEVERITY_DEBUG), "<M ID=\"-1\" C=\"C\" S=\"D\" T=\"t\"></M>\n"},
      {"severity out of range", Message(9, "C", static_cast<MessageSeverity>(9)),
       "<M ID=\"9\" C=\"C\" S=\"I\" T=\"t\"></M>\n"},
  };
}

}  // namespace record_goldens

/*
 * Checks the record reader on golden records, malformed and hostile texts, the nesting bound,
 * attribute handling and the periodic swap of the parse context. Every text goes through
 * FromString on the fixture's parser, which never returns null, so results are dereferenced
 * without checks. A failed read is recognised only by the fallback shape: number 0, severity
 * error, component NONE and the raw text as the single string parameter.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "messages/message_parser.h"
#include "platform/ccl/ccl_string.h"
#include "messages/record_goldens.h"

using namespace I18NMessage;

namespace {

// Each test gets a fresh parser, so its context and parse count start anew.
class ParserTest : public FixedClockTest {
 protected:
  std::unique_ptr<Message> Parse(const std::string& text) { return std::unique_ptr<Message>(parser.FromString(text)); }
  MessageParser parser;
};

// The message as its record carries it: severity by its letter, values
// without surrounding white space, line breaks or NULs, no children.
Message AsWritten(const Message& m) {
  // Passing the severity through its letter and back gives what a record can carry: a severity
  // with no letter of its own becomes 'I' and reads back as info.
  Message out(m.GetId(), m.GetOrigin(), m.GetComponent(), Message::FromSeverityChar(Message::ToSeverityChar(m.GetSeverity())));
  out.SetUser(m.GetUser());
  out.SetFunction(m.GetFunction());
  for (const Parameter& p : m.GetParameters()) {
    Parameter copy(p);
    std::string v = p.GetValue();
    // Line breaks and NULs go before trimming, so a value " a\nb " ends as "ab".
    std::erase(v, '\n');
    std::erase(v, '\r');
    std::erase(v, '\0');
    copy.SetValue(qvccl::string::trim_both(v));
    out.AddParameter(&copy);
  }
  return out;
}

TEST_F(ParserTest, GoldenRecordsReadBack) {
  for (const record_goldens::Case& c : record_goldens::Cases()) {
    const std::string record = c.message.GetString();
    std::unique_ptr<Message> m = Parse(record);
    EXPECT_TRUE(*m == AsWritten(c.message)) << c.name << "\n" << m->GetString();
    EXPECT_EQ(m->GetString(), record) << c.name;  // time, origin and nested messages too
    // The parser builds the time from a plain char pointer, and that constructor keeps no source
    // text.
    EXPECT_EQ(m->GetTime().GetSourceText(), "") << c.name;
    for (size_t i = 0; i < m->GetParameters().size(); ++i) {
      // Parameters line up by index because the parser appends them in record order.
      const Message* nested = c.message.GetParameters()[i].GetMessage();
      const Message* back = m->GetParameters()[i].GetMessage();
      ASSERT_EQ(nested == nullptr, back == nullptr) << c.name;
      if (nested) {
        EXPECT_TRUE(*back == *nested) << c.name;
      }
    }
  }
}

// ParseMessage reads only the PS child and skips every other one, so the MS block and its message
// are dropped while the parameter stays.
TEST_F(ParserTest, ChildrenAreLost) {
  const std::string record = record_goldens::WithTime(
      "<M ID=\"1\" C=\"T\" S=\"I\" T=\"t\"><PS><P T=\"0\">p</P></PS><MS><M ID=\"2\" S=\"I\" T=\"t\"></M></MS></M>");
  std::unique_ptr<Message> m = Parse(record);
  EXPECT_EQ(m->GetId(), 1);
  EXPECT_TRUE(m->GetChildren().empty());
  EXPECT_EQ(m->GetParameters().size(), 1u);
}

TEST_F(ParserTest, InvalidRecordsGiveTheFallback) {
  const std::string deep = [] {
    std::string s;
    // kMaxNesting + 1 wrappers: the wrapper parsed at depth 64 holds a message parameter, and
    // ParseParam refuses to go deeper once depth reaches kMaxNesting.
    for (int i = 0; i <= MessageParser::kMaxNesting; ++i) s += "<M ID=\"1\"><PS><P T=\"6\">";
    s += "<M ID=\"2\"></M>";
    for (int i = 0; i <= MessageParser::kMaxNesting; ++i) s += "</P></PS></M>";
    return s;
  }();
  // The texts fail different checks: no root element, number 0 or absent, no attributes, a root or
  // parameter with the wrong tag, two messages in one parameter, a nested message numbered 0,
  // broken XML, and a first byte 0x1F that FromString answers without parsing.
  const std::string texts[] = {
      "",
      "not xml at all",
      "<M ID=\"0\" S=\"I\"></M>",
      "<M S=\"I\"></M>",
      "<X ID=\"1\" S=\"I\"></X>",
      "<M></M>",
      "<M ID=\"1\"><PS><Q T=\"0\">a</Q></PS></M>",
      "<M ID=\"1\"><PS><P T=\"6\"><M ID=\"2\"></M><M ID=\"3\"></M></P></PS></M>",
      "<M ID=\"1\"><PS><P T=\"6\"><M ID=\"0\"></M></P></PS></M>",
      "<M ID=\"1\"><PS><P T=\"0\">unclosed</PS></M>",
      "<!DOCTYPE M [<!ENTITY e \"x\">]><M ID=\"1\"><PS><P>&e;</P></PS></M>",
      // A gzip header before data that does not inflate, twice on one context.
      std::string("\x1f\x8b\x08\0\0\0\0\0\0\x03<M ID=\"1\" S=\"I\"></M>", 30),
      std::string("\x1f\x8b\x08\0\0\0\0\0\0\x03<M ID=\"1\" S=\"I\"></M>", 30),
      deep,
  };
  for (const std::string& text : texts) {
    std::unique_ptr<Message> m = Parse(text);
    EXPECT_EQ(m->GetId(), 0) << text;
    EXPECT_EQ(m->GetSeverity(), SEVERITY_ERROR) << text;
    EXPECT_EQ(m->GetComponent(), "NONE") << text;
    ASSERT_EQ(m->GetParameters().size(), 1u) << text;
    EXPECT_EQ(m->GetParameters()[0].GetType(), PARAM_STRING);
    // The value is the whole input byte for byte, the NULs of the gzip-headed texts included, as
    // those were built with an explicit length.
    EXPECT_EQ(m->GetParameters()[0].GetValue(), text);
  }
}

// With exactly kMaxNesting wrappers the deepest parameter is parsed at depth 63, under the bound,
// so the innermost message, number 2, is read at depth 64.
TEST_F(ParserTest, NestingUpToTheBoundIsRead) {
  std::string s;
  for (int i = 0; i < MessageParser::kMaxNesting; ++i) s += "<M ID=\"1\"><PS><P T=\"6\">";
  s += "<M ID=\"2\"></M>";
  for (int i = 0; i < MessageParser::kMaxNesting; ++i) s += "</P></PS></M>";
  std::unique_ptr<Message> m = Parse(s);
  ASSERT_EQ(m->GetId(), 1);
  const Message* inner = m.get();
  int depth = 0;
  while (!inner->GetParameters().empty()) {
    inner = inner->GetParameters()[0].GetMessage();
    ASSERT_NE(inner, nullptr);
    ++depth;
  }
  EXPECT_EQ(depth, MessageParser::kMaxNesting);
  EXPECT_EQ(inner->GetId(), 2);
}

TEST_F(ParserTest, AttributesAndValues) {
  // A severity letter that is not a known one gives info; "&amp;lt;" becomes "&lt;" in the tree
  // and "<" after xml_unescape; values are cropped; unknown attributes and elements are skipped; a
  // message parameter without a child stays empty; no type gives string and 42 is kept.
  struct Case {
    const char* record;
    MessageSeverity severity;
    const char* component;
    const char* value;
    ParameterType type;
  } cases[] = {
      {"<M ID=\"5\" S=\"e\"><PS><P>x</P></PS></M>", SEVERITY_INFO, "", "x", PARAM_STRING},
      {"<M ID=\"5\" S=\"X\" C=\"A\"><PS><P T=\"3\">  7 </P></PS></M>", SEVERITY_INFO, "A", "7", PARAM_INT32},
      {"<M ID=\"5\" S=\"W\" Z=\"ignored\"><PS><P T=\"0\" T2=\"9\">&amp;lt;b&amp;gt;</P></PS></M>", SEVERITY_WARNING,
       "", "<b>", PARAM_STRING},
      {"<M ID=\"5\" S=\"F\"><PS><P T=\"6\"></P></PS><Other/></M>", SEVERITY_FATAL, "", "", PARAM_MESSAGE},
      {"<M ID=\"5\" S=\"D\"><PS><P T=\"42\">odd</P></PS></M>", SEVERITY_DEBUG, "", "odd", static_cast<ParameterType>(42)},
  };
  for (const auto& c : cases) {
    std::unique_ptr<Message> m = Parse(c.record);
    ASSERT_EQ(m->GetId(), 5) << c.record;
    EXPECT_EQ(m->GetSeverity(), c.severity) << c.record;
    EXPECT_EQ(m->GetComponent(), c.component) << c.record;
    ASSERT_EQ(m->GetParameters().size(), 1u) << c.record;
    EXPECT_EQ(m->GetParameters()[0].GetValue(), c.value) << c.record;
    EXPECT_EQ(m->GetParameters()[0].GetType(), c.type) << c.record;
  }
  // An empty attribute value is accepted, since only a null text fails the attribute check.
  std::unique_ptr<Message> empty = Parse("<M ID=\"8\" C=\"\" O=\"\"></M>");
  EXPECT_EQ(empty->GetId(), 8);
  EXPECT_EQ(empty->GetComponent(), "");
  // Only the root element counts.
  std::unique_ptr<Message> first = Parse("<M ID=\"8\" S=\"I\"></M><M ID=\"9\" S=\"I\"></M>");
  EXPECT_EQ(first->GetId(), 8);
}

// Each parse counts before the check, and the swap needs a count above kParsesPerContext: 10000
// parses leave 10000, the 10001st raises it to 10001, recreates the context and resets the count
// to 0.
TEST_F(ParserTest, ContextIsReplacedAfterTenThousandParses) {
  const std::string record = Message(3, "C", SEVERITY_INFO, Parameter("x")).GetString();
  for (unsigned i = 0; i < MessageParser::kParsesPerContext; ++i) delete parser.FromString(record);
  EXPECT_EQ(parser.GetParseCount(), MessageParser::kParsesPerContext);
  std::unique_ptr<Message> m = Parse(record);
  EXPECT_EQ(parser.GetParseCount(), 0u);
  EXPECT_EQ(m->GetId(), 3);
  EXPECT_EQ(Parse(record)->GetParameters()[0].GetValue(), "x");
}

}  // namespace

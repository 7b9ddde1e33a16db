/*
 * Tests for csl::Record and the event records built on it. A record reads and writes lines of
 * key=value items separated by '|', keeps one item per key ignoring case, and prints the items
 * sorted by key ignoring case. Event records put a "CRC=<number>|" item first and refuse a line
 * whose number does not match the checksum of the rest of the line. Crc computes that checksum
 * independently, so the expected lines are checked rather than copied from the code under test.
 * Each parsing case gets its own RecordingLogger, so the count of message 8222 covers only that
 * case.
 */
#include "records/record.h"

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/client/crc.h"
#include "records/event_record.h"
#include "records/testkit_test.h"

namespace {

using namespace recordtest;

// Computes the checksum of the whole text, starting from 0, with a generator that is made and
// freed on each call, and returns it as decimal text. This is the same number an event record
// writes after "CRC=".
std::string Crc(const std::string& text) {
  crc_generator* g = crc_create(1);
  const uint32_t crc = crc_calculate(g, text, 0);
  crc_destroy(g);
  return std::to_string(crc);
}

// Puts a matching checksum item in front of rest, so that a line passes the checksum check and a
// test can reach how its items are parsed.
std::string Checksummed(const std::string& rest) { return "CRC=" + Crc(rest) + "|" + rest; }

// Each line is parsed into an empty record. The test checks the result, what toString prints
// afterwards and how many 8222 messages were logged. For example, "Key=1|KEY=2|" gives a single
// item that keeps the spelling "Key" and holds the later value 2.
TEST(Record, FromStringCases) {
  struct Case {
    const char* line;
    bool result;
    const char* text;  // toString afterwards
    size_t messages;   // 60/8222 logged
  };
  const Case cases[] = {
      {"a=1|b=2|", true, "a=1|b=2|", 0},
      {"Key=1|KEY=2|", true, "Key=2|", 0},          // one item, first spelling, later value
      {"k=a=b=c|", true, "k=a=b=c|", 0},            // everything after the first '='
      {"k=|", true, "k=|", 0},                      // empty value
      {"||a=1||b=2", true, "a=1|b=2|", 0},          // empty pieces skipped
      {"", false, "", 0},                           // no items, no message
      {"|||", false, "", 0},
      {"a=1|novalue|b=2|", false, "a=1|", 1},      // stops at the bad piece, keeps a
      {"=v|", false, "", 1},                        // empty key
  };
  // A new logger and record for each case, so neither messages nor items carry over from one case
  // to the next.
  for (const Case& c : cases) {
    RecordingLogger logger;
    csl::Record record;
    EXPECT_EQ(record.fromString(c.line, "file.rec"), c.result) << c.line;
    EXPECT_EQ(record.toString(), c.text) << c.line;
    EXPECT_EQ(logger.Count(8222), c.messages) << c.line;
  }
}

// Parsing merges into the items already held. "B=new" overwrites the value of the existing "b" but
// keeps the spelling "b", and the output puts a before b.
TEST(Record, ParsingAddsToTheItemsAlreadyHeld) {
  csl::Record record;
  record.InsertItem("b", "old");
  ASSERT_TRUE(record.fromString("B=new|a=1|", "x"));
  EXPECT_EQ(record.toString(), "a=1|b=new|");
}

// Case-insensitive order puts alpha before Bravo before charlie. The later "ALPHA" insert replaces
// the uint64 value, while every other integer prints in full decimal, including negative 64-bit
// and large unsigned 32-bit values.
TEST(Record, InsertedItemsComeOutInCaseInsensitiveKeyOrder) {
  csl::Record record;
  record.InsertItem("charlie", int32_t{-3});
  record.InsertItem("Bravo", true);
  record.InsertItem("alpha", uint64_t{18446744073709551615u});
  record.InsertItem("ALPHA", "text");  // replaces, keeps "alpha"
  record.InsertItem("delta", int64_t{-9000000000});
  record.InsertItem("echo", uint32_t{4000000000u});
  EXPECT_EQ(record.toString(), "alpha=text|Bravo=true|charlie=-3|delta=-9000000000|echo=4000000000|");
}

// Each key is read as int32 and as int64. A number is read from its leading digits: "12abc" gives
// 12, " 7" gives 7 and an empty value gives 0. "abc" is refused and leaves the output at its
// starting value of 99.
TEST(Record, ValueConversions) {
  csl::Record record;
  ASSERT_TRUE(record.fromString("n=12abc|e=|bad=abc|sp= 7|neg=-5|t=TRUE|f=0|", "x"));
  struct Case {
    const char* key;
    bool ok;
    int32_t value;
  };
  for (const Case& c : {Case{"n", true, 12}, Case{"e", true, 0}, Case{"bad", false, 99}, Case{"sp", true, 7},
                        Case{"neg", true, -5}}) {
    int32_t value = 99;
    EXPECT_EQ(record.GetItem(c.key, &value), c.ok) << c.key;
    EXPECT_EQ(value, c.value) << c.key;
    int64_t wide = 99;
    EXPECT_TRUE(record.GetValueIfExist(c.key, &wide)) << c.key;  // true even when unreadable
    EXPECT_EQ(wide, c.ok ? c.value : 99) << c.key;
  }
  bool flag = false;
  // "TRUE" reads as true and "0" as false. The lookup of "F" finds the key "f" because case is
  // ignored.
  EXPECT_TRUE(record.GetItem("t", &flag));
  EXPECT_TRUE(flag);
  EXPECT_TRUE(record.GetItem("F", &flag));
  EXPECT_FALSE(flag);

  std::string text = "unchanged";
  // A missing key gives false and leaves the output untouched, whereas GetItem on a missing key
  // throws, as the next test shows.
  EXPECT_FALSE(record.GetValueIfExist("missing", &text));
  EXPECT_EQ(text, "unchanged");
  EXPECT_FALSE(record.GetValueStringIfExist("missing").has_value());
  // GetValueStringIfExist returns the stored text unconverted: "12abc", found through "N".
  EXPECT_EQ(record.GetValueStringIfExist("N").value_or(""), "12abc");
}

// A time written by InsertItem and parsed back from the line compares equal. It also prints the
// same text, with its microseconds and its +01:00 offset.
TEST(Record, TimesReadBackUnchanged) {
  isotime when = NULL_ISOTIME;
  ASSERT_TRUE(qvccl::parse_isotime("2026-03-05T07:08:09.101112+01:00", &when));
  csl::Record record;
  record.InsertItem("when", when);
  csl::Record copy;
  ASSERT_TRUE(copy.fromString(record.toString(), "x"));
  isotime back = NULL_ISOTIME;
  ASSERT_TRUE(copy.GetItem("when", &back));
  EXPECT_EQ(dat_compare(&when, &back), 0);
  EXPECT_EQ(qvccl::to_str(back), "2026-03-05T07:08:09.101112+01:00");
}

// The error is thrown as a pointer to a heap object, so it is caught by pointer and deleted here.
// Its parameters name the operation GetValueString and the key that was asked for.
TEST(Record, MissingKeyThrowsAHeapError) {
  csl::Record record;
  std::string value;
  try {
    record.GetItem("nothing", &value);
    FAIL() << "no throw";
  } catch (VI18NError* e) {
    EXPECT_EQ(e->GetModule(), 60);
    EXPECT_EQ(e->GetNumber(), 8821);
    EXPECT_EQ(Parameters(*e), (std::vector<std::string>{"GetValueString", "nothing"}));
    delete e;
  }
}

// A line with no items gives no record and logs 10088 once. A line with one item gives a record
// that reports itself valid.
TEST(RecordFactory, LineWithoutItemsGivesNothingAndIsLogged) {
  RecordingLogger logger;
  csl::RecordFactory factory;
  EXPECT_FALSE(factory.BuildNewRecord("||", "x"));
  EXPECT_EQ(logger.Count(10088), 1u);
  auto record = factory.BuildNewRecord("a=1|", "x");
  ASSERT_TRUE(record);
  EXPECT_TRUE(record->isValid());
}

// toString writes the checksum item first, then the items in key order: Extra before TestEvent.
// The value "x=y" keeps its '='. Parsing that line and printing it again gives the same text.
TEST(EventRecord, LineCarriesTheChecksumOfItsRest) {
  TestEventRecord record("e1", "2026-01-01T00:00:00.00+00:00");
  record.InsertItem("Extra", "x=y");
  // Worked by hand: the TestEvent item holds the event name and its time separated by a space, and
  // the checksum is computed over exactly this text.
  const std::string rest = "Extra=x=y|TestEvent=e1 2026-01-01T00:00:00.00+00:00|";
  EXPECT_EQ(record.toString(), "CRC=" + Crc(rest) + "|" + rest);
  TestEventRecord back;
  ASSERT_TRUE(back.fromString(record.toString(), "x"));
  EXPECT_EQ(back.toString(), record.toString());
  EXPECT_EQ(back.GetDateTime(), "2026-01-01T00:00:00.00+00:00");
}

// For the keys JobEvent and AutoUpgradeEvent, in any case, the value runs to the end of the line.
// Inner '|' and '=' stay in the value and no further items are split off, so exactly one item
// results.
TEST(EventRecord, RestOfLineValuesKeepBothSeparators) {
  for (const std::string key : {"JobEvent", "AutoUpgradeEvent", "jobevent"}) {
    const std::string value = "<JobEvent a=\"1|2\">x=y|z</JobEvent>";
    TestEventRecord record;
    ASSERT_TRUE(record.fromString(Checksummed(key + "=" + value + "|"), "x")) << key;
    EXPECT_EQ(record.GetValueStringIfExist(key).value_or("?"), value) << key;
    EXPECT_EQ(record.GetItems().size(), 1u);
  }
  // Written item by item, the same line reads back unchanged.
  TestEventRecord written;
  written.InsertItem("JobEvent", "a|b=c");
  TestEventRecord read;
  ASSERT_TRUE(read.fromString(written.toString(), "x"));
  EXPECT_EQ(read.GetValueStringIfExist("JobEvent").value_or("?"), "a|b=c");
}

// A line is refused without any 8222 message when its checksum item is wrong in any way: a key
// other than "CRC" in capitals, a sign, a space, no digits, trailing characters, a number beyond
// 64 bits, or no '|' after it. With a good checksum, a bad item after it logs one 8222.
TEST(EventRecord, RefusedLines) {
  const std::string rest = "TestEvent=e1 2026-01-01T00:00:00.00+00:00|";
  const std::string crc = Crc(rest);
  struct Case {
    std::string line;
    size_t messages;  // 60/8222 logged
  };
  const std::vector<Case> cases = {
      {"crc=" + crc + "|" + rest, 0},
      {"Crc=" + crc + "|" + rest, 0},
      {"CRC=+" + crc + "|" + rest, 0},
      {"CRC= " + crc + "|" + rest, 0},
      {"CRC=|" + rest, 0},
      {"CRC=" + crc + "x|" + rest, 0},
      {"CRC=99999999999999999999999|" + rest, 0},  // beyond 64 bits
      {"CRC=" + crc + rest, 0},                     // no item separator after it
      {"TestEvent=e1|", 0},                         // no checksum item
      {"no separators at all", 0},
      {Checksummed("=v|"), 1},                      // empty key behind a good checksum
      {Checksummed("novalue|"), 1},
      {Checksummed("JobEvent=<x/>"), 1},            // rest-of-line value without its end
  };
  for (const Case& c : cases) {
    RecordingLogger logger;
    TestEventRecord record;
    EXPECT_FALSE(record.fromString(c.line, "x")) << c.line;
    EXPECT_EQ(logger.Count(8222), c.messages) << c.line;
  }
  // The stored number is compared in 32 bits.
  TestEventRecord wide;
  // Example: if crc is 5, then 5 + 4294967296 = 4294967301. Taken in 32 bits this is 5 again, so
  // the line is still accepted.
  EXPECT_TRUE(wide.fromString("CRC=" + std::to_string(std::stoull(crc) + 4294967296ull) + "|" + rest, "x"));
}

// The line with a single bit flipped must be refused at every position after the checksum item.
// restStart is the index just past the first '|'.
TEST(EventRecord, EveryChangedByteAfterTheChecksumIsDetected) {
  const std::string line = TestEventRecord("e1", "2026-01-01T00:00:00.00+00:00").toString();
  const size_t restStart = line.find('|') + 1;
  for (size_t i = restStart; i < line.size(); ++i) {
    std::string damaged = line;
    // XOR with 0x01 always changes the byte, for example turning '1' (0x31) into '0' (0x30).
    damaged[i] = static_cast<char>(damaged[i] ^ 0x01);
    TestEventRecord record;
    EXPECT_FALSE(record.fromString(damaged, "x")) << i;
  }
}

// A header record parses and keeps its items but never counts as valid. It does not claim its own
// line, has an empty log text and date, and UploadEvent returns 1. A RecordFile refuses to take it
// and stays empty.
TEST(EventRecord, HeaderRecordParsesButIsNeverValid) {
  csl::HeaderEventRecord header;
  header.InsertItem("Version", "1");
  csl::HeaderEventRecord back;
  ASSERT_TRUE(back.fromString(header.toString(), "x"));
  EXPECT_EQ(back.GetValueString("Version"), "1");
  EXPECT_FALSE(back.isValid());
  EXPECT_FALSE(back.IsMyRecord(header.toString()));
  EXPECT_EQ(back.toLogStr(), "");
  EXPECT_EQ(back.GetDateTime(), "");
  int status = 0;
  EXPECT_EQ(back.UploadEvent(nullptr, status), 1);
  csl::RecordFile file("/nonexistent/x", Factory());
  EXPECT_FALSE(file.push_back(boost::shared_ptr<csl::Record>(new csl::HeaderEventRecord(back))));
  EXPECT_TRUE(file.empty());
}

// IsMyRecord(name, line) is true only when the first item after "CRC=...|" has that key, ignoring
// case. It is false when the key comes later, when there is no checksum item, or when the key has
// no '=' after it.
TEST(EventRecord, IsMyRecordLooksAtTheFirstItemAfterTheChecksumIgnoringCase) {
  csl::HeaderEventRecord probe;
  EXPECT_TRUE(probe.IsMyRecord("JobEvent", "CRC=1|jobevent=<x/>|"));
  EXPECT_TRUE(probe.IsMyRecord("JobEvent", "CRC=1|JOBEVENT=|"));
  EXPECT_FALSE(probe.IsMyRecord("JobEvent", "CRC=1|JobId=5|JobEvent=x|"));
  EXPECT_FALSE(probe.IsMyRecord("JobEvent", "JobEvent=x"));
  EXPECT_FALSE(probe.IsMyRecord("JobEvent", "CRC=1|JobEvent"));
}

}  // namespace

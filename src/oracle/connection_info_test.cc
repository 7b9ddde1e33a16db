/*
 * Tests the configuration loader, WipeSecret and both forms of OracleException. FakeConfig answers
 * plain and protected text reads from a map and records every token read. For a missing token it
 * writes nothing and returns 0, which lets the tests check that a failed read empties the field
 * instead of keeping an earlier text.
 */
#include "oracle/connection_info.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "platform/plugins/services.h"

using namespace OraclePlugin;

namespace {

// A configuration of texts by token. A missing token writes nothing into the
// buffer, so a reader that keeps its buffer would hand on the last text.
class FakeConfig : public Plugins::ICfgService {
 public:
  std::map<int, std::string> texts;
  std::vector<int> reads;

  int getString(int, std::string&) override { return 0; }
  int getText(int token, char* buffer, int* length) override { return Read(token, buffer, length); }
  int getTextList(int, std::string&) override { return 0; }
  int getProtectedText(int token, char* buffer, int* length) override { return Read(token, buffer, length); }
  int getPointer(int, void**) override { return 0; }
  int getInt(int, int*, int, int) override { return 0; }
  int getInteger(int, int*, int, int) override { return 0; }
  int getBool(int, bool*, int, int) override { return 0; }

  void Slot(int k, const std::string& computer, const std::string& db, const std::string& user,
            const std::string& password) {
    if (!computer.empty()) texts[kTokenComputer + k] = computer;
    texts[kTokenDatabase + k] = db;
    if (!user.empty()) texts[kTokenUser + k] = user;
    if (!password.empty()) texts[kTokenPassword + k] = password;
  }

 private:
  int Read(int token, char* buffer, int* length) {
    reads.push_back(token);
    // Every read must offer the full 512-byte buffer.
    EXPECT_EQ(*length, 512);
    auto it = texts.find(token);
    if (it == texts.end()) return 0;
    // The length reported back is the whole text's size, even when the copy was cut at 511 bytes.
    std::strncpy(buffer, it->second.c_str(), static_cast<size_t>(*length) - 1);
    *length = static_cast<int>(it->second.size());
    return 1;
  }
};

TEST(ConnectionInfoTest, LoadsSlotsUntilTheFirstWithoutDatabase) {
  FakeConfig cfg;
  cfg.Slot(0, "host0", "ORCL", "sys", "pw0");
  cfg.Slot(1, "", "ORCL", "backup", "");  // same database again; no computer, no password
  cfg.Slot(3, "host3", "LATE", "sys", "pw3");
  oci_ptr_vector list;
  // load appends without clearing, so the null entry stays at index 0 and the records start at 1;
  // deleteElement skips the null when the list is destroyed.
  list.push_back(nullptr);  // not emptied first
  OracleConnectionInfoLoader::load(&cfg, nullptr, list);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[1]->databaseName, "ORCL");
  EXPECT_EQ(list[1]->database, "ORCL");
  EXPECT_EQ(list[1]->computer, "host0");
  EXPECT_EQ(list[1]->user, "sys");
  EXPECT_EQ(list[1]->password, "pw0");
  // A failed read gives empty text, never the previous token's (the user
  // must not become the password).
  EXPECT_EQ(list[2]->computer, "");
  EXPECT_EQ(list[2]->user, "backup");
  EXPECT_EQ(list[2]->password, "");
  // Slot 2 has no database, so the loop stops there and slot 3's database token is never read.
  EXPECT_EQ(std::count(cfg.reads.begin(), cfg.reads.end(), kTokenDatabase + 3), 0);
}

TEST(ConnectionInfoTest, TenSlotsAtMostAndNoLoginWithoutUser) {
  FakeConfig cfg;
  // Eleven slots are configured but only slots 0 to 9 are read; slot 4 is given no user.
  for (int k = 0; k < 11; ++k) cfg.Slot(k, "h", "DB" + std::to_string(k), k == 4 ? "" : "u", "p");
  oci_ptr_vector list;
  OracleConnectionInfoLoader::load(&cfg, nullptr, list);
  ASSERT_EQ(list.size(), 9u);  // slot 4 has no user
  EXPECT_EQ(list[3]->databaseName, "DB3");
  // Slot 4 is dropped, so index 4 holds slot 5.
  EXPECT_EQ(list[4]->databaseName, "DB5");
  // Ten database, computer and user reads, nine passwords: no eleventh slot.
  EXPECT_EQ(cfg.reads.size(), 39u);
  EXPECT_EQ(std::count(cfg.reads.begin(), cfg.reads.end(), kTokenPassword + 4), 0);
  // A null configuration returns at once and adds nothing to the existing list.
  OracleConnectionInfoLoader::load(nullptr, nullptr, list);
  EXPECT_EQ(list.size(), 9u);
}

TEST(ConnectionInfoTest, WipeSecret) {
  std::string secret = "a long password that lives on the heap";
  const char* bytes = secret.data();
  size_t n = secret.size();
  WipeSecret(secret);
  EXPECT_TRUE(secret.empty());
  // Every byte of the old text must read as zero after the wipe.
  for (size_t i = 0; i < n; ++i) ASSERT_EQ(bytes[i], '\0');
}

TEST(OracleExceptionTest, FromMessage) {
  I18NMessage::Message step(6392, I18NMessage::Parameter("USERS"));
  OracleException e(step, "ORA-00959: tablespace 'X' does not exist\nsecond line\n", "SELECT 1", "var",
                    OracleException::SEVERITY_ERROR);
  EXPECT_EQ(e.text, "");
  // getExMessage keeps the newlines of errorText and, with an empty text, starts with the space
  // before OERR.
  EXPECT_EQ(e.getExMessage(), " OERR: ORA-00959: tablespace 'X' does not exist\nsecond line\n SQL: SELECT 1");
  I18NMessage::Message m = e.getI18NExMessage();
  EXPECT_EQ(m.GetId(), 6390);
  EXPECT_EQ(m.GetComponent(), "ORCL");
  EXPECT_EQ(m.GetSeverity(), I18NMessage::SEVERITY_ERROR);
  ASSERT_EQ(m.GetParameters().size(), 3u);
  // Parameter 1 is the flattened error text: both newlines are removed, which joins the lines.
  EXPECT_EQ(m.GetParameters()[1].GetValue(), " OERR: ORA-00959: tablespace 'X' does not existsecond line");
  EXPECT_EQ(m.GetParameters()[2].GetValue(), "");
  const I18NMessage::Message* nested = m.GetParameters()[0].GetMessage();
  ASSERT_NE(nested, nullptr);
  EXPECT_EQ(nested->GetId(), 6392);
  // The step message gets the component ORCL that the constructor sets.
  EXPECT_EQ(nested->GetComponent(), "ORCL");
  ASSERT_EQ(nested->GetParameters().size(), 3u);
  EXPECT_EQ(nested->GetParameters()[1].GetValue(), "SELECT 1");
  EXPECT_EQ(nested->GetParameters()[2].GetValue(), "var");

  struct {
    int severity;
    I18NMessage::MessageSeverity expected;
  } severities[] = {{0, I18NMessage::SEVERITY_WARNING},
                    {2, I18NMessage::SEVERITY_FATAL},
                    {7, I18NMessage::SEVERITY_INFO}};
  for (const auto& s : severities) {
    OracleException x(I18NMessage::Message(6365), "", "", "", static_cast<OracleException::Severity>(s.severity));
    EXPECT_EQ(x.getI18NExMessage().GetSeverity(), s.expected);
    // Empty errorText and sqlText leave just " OERR: " with no SQL part.
    EXPECT_EQ(x.getExMessage(), " OERR: ");
  }
}

TEST(OracleExceptionTest, FromText) {
  OracleException e("Could not get the server PID", "ORA-1\n", "", "");
  EXPECT_EQ(e.severity, OracleException::SEVERITY_ERROR);
  EXPECT_EQ(e.getExMessage(), "Could not get the server PID OERR: ORA-1\n");
  // A text-built exception keeps a default-constructed catalog message.
  EXPECT_EQ(e.getI18NExMessage(), I18NMessage::Message());
}

}  // namespace

/*
 * Tests RecordFile against real files in a temporary directory: the header's exact bytes, load
 * results and error codes with the message ids they log, appends that create, extend or rewrite a
 * damaged file, refusal of records that would not read back, removal of stale temporary copies,
 * injected write faults, and several processes appending or being killed mid-write. The fixture
 * builds every file with the test factory and an initialised lock, and LoadedIds reloads the file
 * under that lock to see what another process would read. Each check creates a RecordingLogger
 * before the calls whose messages it counts.
 */
#include "records/record_file.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/client/filefaults.h"
#include "platform/client/sysfile.h"
#include "records/testkit_test.h"

namespace {

using namespace recordtest;

// A record file of test events on a fresh path, with its lock removed again.
class RecordFileTest : public ::testing::Test {
 protected:
  // path is built from dir and lock from path, so the members must stay declared in the order dir,
  // path, lock.
  RecordFileTest() : path(dir / "events.rec"), lock(csl::RecordFile::GetLockName(path)) {}

  boost::shared_ptr<csl::RecordFile> File() {
    boost::shared_ptr<csl::RecordFile> file(new csl::RecordFile(path, Factory()));
    // EXPECT rather than ASSERT, because gtest's ASSERT macros can only be used in functions
    // returning void.
    EXPECT_TRUE(file->InitializeLock());
    return file;
  }

  // A file holding the events, written through Save.
  void Store(const std::vector<std::string>& ids) {
    auto file = File();
    for (const auto& id : ids) ASSERT_TRUE(file->push_back(Event(id)));
    ASSERT_TRUE(file->Save());
  }

  std::vector<std::string> LoadedIds() {
    auto file = File();
    EXPECT_TRUE(file->Load());
    std::vector<std::string> ids;
    // The cast relies on every loaded record having been built by the test factory.
    for (const auto& record : file->GetRecords()) ids.push_back(static_cast<TestEventRecord&>(*record).Id());
    return ids;
  }

  std::string Header(const std::string& version) {
    // No lock is initialised here, since only WriteHeader is called and the file on disk is not
    // read.
    csl::RecordFile file(path, Factory());
    std::string out;
    EXPECT_TRUE(file.WriteHeader({version}, &out));
    return out;
  }

  TempDir dir;
  std::string path;
  LockName lock;
};

TEST_F(RecordFileTest, HeaderIsExactly256BytesWithTheRecordsBehindIt) {
  Store({"a", "b"});
  const std::string data = ReadFile(path);
  csl::HeaderEventRecord header;
  header.InsertItem("Version", "1");
  const std::string headerLine = header.toString();
  ASSERT_EQ(data.substr(0, headerLine.size()), headerLine);
  // l is the header line's length; the layout puts spaces at bytes l+1 to 254, so there are 254 -
  // l of them, e.g. l = 40 gives 214 spaces before the LF at byte 255.
  const size_t l = headerLine.size();
  EXPECT_EQ(data[l], '\n');
  EXPECT_EQ(data.substr(l + 1, 254 - l), std::string(254 - l, ' '));
  EXPECT_EQ(data[255], '\n');
  EXPECT_EQ(data.substr(256), Event("a")->toString() + "\n" + Event("b")->toString() + "\n");
  EXPECT_EQ(headerLine.rfind("CRC=", 0), 0u);
  EXPECT_NE(headerLine.find("|Version=1|"), std::string::npos);
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  // Masking with 0777 keeps only the permission bits of st_mode.
  EXPECT_EQ(st.st_mode & 0777, 0600u);  // a new record file is owner-only
}

TEST_F(RecordFileTest, LoadCodes) {
  const std::string good = Event("a")->toString() + "\n";
  struct Case {
    std::string name;
    std::string content;  // empty name: no file
    bool result;
    int code;
    size_t records;
    std::map<int, size_t> messages;
  };
  // Each case gives the file content, the expected Load result, GetLastError code, record count
  // and count per message id; only the case named "missing" leaves the file absent, and two cases
  // get their content built in the loop.
  const std::vector<Case> cases = {
      {"missing", "", true, 1, 0, {}},
      {"header only", Header("1"), true, 0, 0, {}},
      {"header cut short", Header("1").substr(0, 40), true, 0, 0, {}},
      {"two records", Header("1") + good + Event("b")->toString() + "\n", true, 0, 2, {}},
      {"no final line feed", Header("1") + good + Event("b")->toString(), true, 0, 2, {}},
      {"one unreadable", Header("1") + "garbage\n" + good, true, 0, 1, {{10088, 1}}},
      {"empty lines", Header("1") + "\n\n" + good + "\n", true, 0, 1, {}},
      {"bad header checksum", "", false, 2, 0, {{10114, 1}}},
      {"no header line", std::string(300, 'x'), false, 2, 0, {{10114, 1}}},
      {"header without version", "", false, 2, 0, {{10114, 1}}},
      {"none readable", Header("1") + "x\ny\n", false, 5, 0, {{10088, 2}}},
      {"invalid record", Header("1") + Event("")->toString() + "\n", false, 5, 0, {{10088, 1}}},
  };
  // c is taken by value so the loop can fill in the content of the cases that need a built header.
  for (Case c : cases) {
    SCOPED_TRACE(c.name);
    std::remove(path.c_str());
    if (c.name == "bad header checksum") {
      c.content = Header("1") + good;
      // Byte 4 is the first checksum digit after "CRC="; swapping '1' and '2' always yields a
      // different digit, so the checksum no longer matches.
      c.content[4] = c.content[4] == '1' ? '2' : '1';
    }
    if (c.name == "header without version") {
      csl::HeaderEventRecord other;
      other.InsertItem("Release", "1");
      // A header line with a valid checksum but "Release" in place of "Version", padded to 256
      // bytes: the line, LF, 254 minus its length in spaces, then LF.
      c.content = other.toString() + "\n" + std::string(254 - other.toString().size(), ' ') + "\n" + good;
    }
    if (c.name != "missing") WriteFile(path, c.content);
    RecordingLogger logger;
    auto file = File();
    EXPECT_EQ(file->Load(), c.result);
    EXPECT_EQ(file->GetLastError(), c.code);
    EXPECT_EQ(file->GetNumberOfRecords(), c.records);
    // messages[id] yields 0 for ids a case does not list, so every unlisted id must not be logged
    // at all.
    for (int id : {10088, 10114, 4151, 4521}) EXPECT_EQ(logger.Count(id), c.messages[id]) << id;
    if (c.name == "missing") {
      // A missing file loads as empty with code 1, and loading it does not create it.
      EXPECT_FALSE(doesFileExist(path.c_str()));  // not created
    }
  }
}

// A factory that fails hard on one line.
class ThrowingFactory : public TestEventFactory {
 public:
  boost::shared_ptr<csl::Record> BuildNewRecord(std::string line, std::string source) override {
    // The line "boom" throws while the load is running, after "a" has been taken and before "b".
    if (line == "boom") throw std::runtime_error("boom");
    return TestEventFactory::BuildNewRecord(line, source);
  }
};

TEST_F(RecordFileTest, ExceptionWhileReadingGivesCode4AndKeepsWhatWasRead) {
  WriteFile(path, Header("1") + Event("a")->toString() + "\nboom\n" + Event("b")->toString() + "\n");
  RecordingLogger logger;
  csl::RecordFile file(path, boost::shared_ptr<csl::RecordFactory>(new ThrowingFactory()));
  EXPECT_FALSE(file.LoadWithoutLock());
  EXPECT_EQ(file.GetLastError(), 4);
  // The load stops at the exception: only "a" is kept, the result is false with code 4, and 4151
  // is logged once.
  EXPECT_EQ(file.GetNumberOfRecords(), 1u);
  EXPECT_EQ(logger.Count(4151), 1u);
}

TEST_F(RecordFileTest, FileThatCannotBeOpenedGivesCode3) {
  std::vector<std::string> unopenable = {dir / "folder.rec"};
  std::filesystem::create_directory(unopenable[0]);
  // Only as a non-root user does mode 0 stop the open, so the unreadable-file case is added just
  // then; the directory case is always tried.
  if (geteuid() != 0) {  // root reads every file
    Store({"a"});
    chmod(path.c_str(), 0);
    unopenable.push_back(path);
  }
  for (const auto& where : unopenable) {
    RecordingLogger logger;
    csl::RecordFile file(where, Factory());
    EXPECT_FALSE(file.LoadWithoutLock()) << where;
    EXPECT_EQ(file.GetLastError(), 3);
    EXPECT_EQ(logger.Count(4521), 1u);
  }
}

TEST_F(RecordFileTest, WithoutAnInitialisedLockNothingIsReadOrWritten) {
  Store({"a"});
  const std::string before = ReadFile(path);
  RecordingLogger logger;
  // never gets no InitializeLock call, so its locked Load, Save and Append are all refused
  // although push_back accepts the record.
  csl::RecordFile never(path, Factory());
  ASSERT_TRUE(never.push_back(Event("b")));
  EXPECT_FALSE(never.Load());
  EXPECT_FALSE(never.Save());
  EXPECT_FALSE(never.Append());
  csl::RecordFile failed(dir / "other.rec", Factory());
  // GetLock yields an empty pointer while no lock has been initialised.
  EXPECT_FALSE(never.GetLock());
  EXPECT_EQ(logger.Count(4151), 1u);
  EXPECT_EQ(logger.Count(4152), 2u);
  // The refused calls left the file byte for byte as stored.
  EXPECT_EQ(ReadFile(path), before);
}

// A producer's record is never lost to a slow holder: the append waits for
// as long as the holder lives, bound or not.
TEST_F(RecordFileTest, AppendWaitsForALiveHolderPastTheBoundAndKeepsItsRecord) {
  Store({"a"});
  // The wait bound is 50 ms while the child holds the lock for 600 ms, so the append has to wait
  // well past the bound.
  ShortWait bound(std::chrono::milliseconds(50));
  int ready[2];
  // The pipe makes the parent append only after the child holds the lock: the child writes one
  // byte once locked, and the parent's read blocks until then.
  ASSERT_EQ(pipe(ready), 0);
  const auto holder = ForkChildren(1, [&](int) {
    close(ready[0]);
    auto file = File();
    csl::InterprocessMutexScopedLock held(file->GetLock());
    // A failed signal byte ends the child with status 2 instead of leaving the parent waiting
    // without the lock held.
    if (write(ready[1], "x", 1) != 1) return 2;
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    return 0;
  });
  close(ready[1]);
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  close(ready[0]);
  RecordingLogger logger;
  auto file = File();
  ASSERT_TRUE(file->push_back(Event("b")));
  EXPECT_TRUE(file->Append());
  // Nothing is logged even though the wait exceeded the bound.
  EXPECT_EQ(logger.records.size(), 0u);
  WaitAll(holder);
  // "b" follows "a": the append waited and kept the record already stored.
  EXPECT_EQ(LoadedIds(), (std::vector<std::string>{"a", "b"}));
}

TEST_F(RecordFileTest, AppendCreatesAMissingFileAndAddsToAnExistingOne) {
  auto first = File();
  ASSERT_TRUE(first->push_back(Event("a")));
  ASSERT_TRUE(first->Append());
  // Appending to a missing file writes exactly the version-1 header block and then the record
  // line.
  EXPECT_EQ(ReadFile(path), Header("1") + Event("a")->toString() + "\n");
  auto second = File();
  ASSERT_TRUE(second->push_back(Event("b")));
  ASSERT_TRUE(second->push_back(Event("c")));
  ASSERT_TRUE(second->Append());
  EXPECT_EQ(second->GetNumberOfRecords(), 2u);  // the list is kept
  EXPECT_EQ(LoadedIds(), (std::vector<std::string>{"a", "b", "c"}));
}

TEST_F(RecordFileTest, AppendAfterATornLastLineStartsANewLine) {
  const std::string whole = Event("a")->toString();
  const std::string torn = Event("t")->toString();
  // The last record is cut in half and has no final LF.
  WriteFile(path, Header("1") + whole + "\n" + torn.substr(0, torn.size() / 2));
  {
    RecordingLogger logger;
    EXPECT_EQ(LoadedIds(), std::vector<std::string>{"a"});
    // The torn half fails to load and is logged once as 10088; "a" is kept.
    EXPECT_EQ(logger.Count(10088), 1u);
  }
  auto file = File();
  ASSERT_TRUE(file->push_back(Event("b")));
  // The file ends without an LF here, so the appended "b" has to start on a line of its own or it
  // would be joined to the torn half.
  ASSERT_TRUE(file->Append());
  RecordingLogger logger;
  EXPECT_EQ(LoadedIds(), (std::vector<std::string>{"a", "b"}));
  // Still exactly one unreadable line: the torn half stays alone and "b" loads.
  EXPECT_EQ(logger.Count(10088), 1u);
}

TEST_F(RecordFileTest, AppendToAnEmptyFileWritesTheHeaderFirst) {
  // A zero-length file gets the full header before its first record, as a missing one does.
  WriteFile(path, "");
  auto file = File();
  ASSERT_TRUE(file->push_back(Event("a")));
  ASSERT_TRUE(file->Append());
  EXPECT_EQ(ReadFile(path), Header("1") + Event("a")->toString() + "\n");
}

TEST_F(RecordFileTest, AppendRefusesAFileOfANewerVersion) {
  const std::string content = Header("2") + Event("x")->toString() + "\n";
  WriteFile(path, content);
  RecordingLogger logger;
  auto file = File();
  ASSERT_TRUE(file->push_back(Event("a")));
  // A version-2 header reads, but version 2 is newer than the latest supported, so Append refuses
  // and writes nothing.
  EXPECT_FALSE(file->Append());
  EXPECT_EQ(ReadFile(path), content);
  // 10114 is not logged, since the header itself is readable.
  EXPECT_EQ(logger.Count(10114), 0u);
}

// Damage in the header's line makes the file unloadable (code 2); the next
// append writes the header block anew and keeps every record behind it.
// Damage in the padding alone leaves the header readable and untouched.
TEST_F(RecordFileTest, AppendRepairsADamagedOrCutHeaderKeepingTheRecords) {
  const std::string header = Header("1");
  // l is the offset of the LF that ends the header line.
  const size_t l = header.find('\n');
  const std::string records = Event("a")->toString() + "\n" + Event("b")->toString() + "\n";
  const std::string whole = header + records;
  // changed gives a copy of header plus records with the byte at position at replaced.
  auto changed = [&](size_t at, char to) {
    std::string damaged = whole;
    damaged[at] = to;
    return damaged;
  };
  struct Case {
    std::string name;
    std::string content;
    bool loadsBefore;
    std::vector<std::string> after;  // ids loaded after the append of "n"
  };
  // The header line ends in "|Version=1|" before its LF, so l - 2 is the version digit; cutting
  // the header line drops every record with it, while cutting into the padding leaves a readable
  // header and no records; the last case also loses three bytes of "b", so only "a" survives next
  // to "n".
  const std::vector<Case> cases = {
      {"checksum digit", changed(4, header[4] == '1' ? '2' : '1'), false, {"a", "b", "n"}},
      {"version text", changed(l - 2, '7'), false, {"a", "b", "n"}},
      {"line feed of the header line", changed(l, ' '), false, {"a", "b", "n"}},
      {"zero bytes over the header line", std::string(l, '\0') + whole.substr(l), false, {"a", "b", "n"}},
      {"header line cut", header.substr(0, l / 2), false, {"n"}},
      {"header line cut, no line feed at all", "CRC=", false, {"n"}},
      {"padding byte", changed(l + 10, 'x'), true, {"a", "b", "n"}},
      {"padding's last line feed", changed(255, ' '), true, {"a", "b", "n"}},
      {"padding cut", header.substr(0, l + 5), true, {"n"}},
      {"torn last record behind a damaged header", changed(4, 'x').substr(0, whole.size() - 3), false, {"a", "n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(path, c.content);
    {
      RecordingLogger logger;
      auto before = File();
      // Only damage inside the header line makes the load fail, and then with code 2.
      EXPECT_EQ(before->Load(), c.loadsBefore);
      if (!c.loadsBefore) {
        EXPECT_EQ(before->GetLastError(), 2);
      }
    }
    RecordingLogger logger;
    auto file = File();
    ASSERT_TRUE(file->push_back(Event("n")));
    EXPECT_TRUE(file->Append());
    // 9491 is logged once exactly when the header block had to be written anew.
    EXPECT_EQ(logger.Count(9491), c.loadsBefore ? 0u : 1u);
    EXPECT_EQ(LoadedIds(), c.after);
    const std::string data = ReadFile(path);
    if (!c.loadsBefore) {
      // A rewritten header is identical to a fresh version-1 header block.
      EXPECT_EQ(data.substr(0, 256), header);
    }
    // Every case ends with an LF, so the appended "n" is a complete line.
    EXPECT_EQ(data.back(), '\n');
  }
}

TEST_F(RecordFileTest, SaveAfterLoadKeepsTheLoadedVersion) {
  // A version-0 header is accepted because 1 is at least 0.
  WriteFile(path, Header("0") + Event("a")->toString() + "\n");
  auto file = File();
  ASSERT_TRUE(file->Load());
  EXPECT_EQ(file->GetVersion(), "0");
  ASSERT_TRUE(file->push_back(Event("b")));
  ASSERT_TRUE(file->Save());
  // Save writes the version that was loaded, not the latest one.
  EXPECT_EQ(ReadFile(path).substr(0, 256), Header("0"));
  file->Reset();
  // Reset returns the version to the latest.
  EXPECT_EQ(file->GetVersion(), "1");
  EXPECT_TRUE(file->IsSupportedVersion("1"));
  EXPECT_TRUE(file->IsSupportedVersion("0"));
  EXPECT_FALSE(file->IsSupportedVersion("2"));
}

TEST_F(RecordFileTest, RemoveRecordIfExistsRemovesOnlyTheFirstMatch) {
  auto file = File();
  for (const char* id : {"a", "b", "a"}) ASSERT_TRUE(file->push_back(Event(id)));
  // Only the first "a" goes; removing "zz", which matches nothing, changes nothing, leaving "b"
  // then "a".
  file->RemoveRecordIfExists(Event("a"));
  file->RemoveRecordIfExists(Event("zz"));
  ASSERT_EQ(file->GetNumberOfRecords(), 2u);
  EXPECT_EQ(static_cast<TestEventRecord&>(*file->front()).Id(), "b");
  file->pop_front();
  EXPECT_EQ(static_cast<TestEventRecord&>(*file->front()).Id(), "a");
}

TEST_F(RecordFileTest, ARecordHoldingALineFeedIsNeverWritten) {
  Store({"a"});
  const std::string before = ReadFile(path);
  auto forged = Event("b");
  // The Note value holds an LF followed by a whole event line; written as it stands it would read
  // back as a second record.
  forged->InsertItem("Note", "x\n" + Event("forged")->toString());
  for (bool append : {false, true}) {
    RecordingLogger logger;
    auto file = File();
    // On the save path the file is loaded first, so "a" would be written back; the append path
    // adds without loading.
    if (!append) {
      ASSERT_TRUE(file->Load());
    }
    ASSERT_TRUE(file->push_back(Event("c")));
    ASSERT_TRUE(file->push_back(forged));
    // The whole batch is refused, so the valid "c" is not written either, 4152 is logged once and
    // the file stays unchanged.
    EXPECT_FALSE(append ? file->Append() : file->Save());
    EXPECT_EQ(logger.Count(4152), 1u);
    EXPECT_EQ(ReadFile(path), before);
  }
}

// An event kind whose only item runs to the end of the line.
class WholeEvent : public csl::EventRecord {
 public:
  // Valid exactly when the kJobEventKey item is present.
  bool isValid() const override { return GetValueStringIfExist(kJobEventKey).has_value(); }
  std::string toLogStr() const override { return std::string(); }
  std::string GetDateTime() const override { return std::string(); }
  int UploadEvent(vazurar_notificationProxy*, int&) override { return 1; }
  bool IsMyRecord(const std::string& line) const override { return EventRecord::IsMyRecord(kJobEventKey, line); }
};

class WholeEventFactory : public csl::RecordFactory {
 public:
  boost::shared_ptr<csl::Record> BuildNewRecord(std::string line, std::string source) override {
    boost::shared_ptr<WholeEvent> record(new WholeEvent());
    // Any line that fromString accepts is taken; there is no IsMyRecord check here.
    if (record->fromString(line, source)) return record;
    return boost::shared_ptr<csl::Record>();
  }
};

// Without escaping, a separator where the line form has none would read back
// altered (and still pass the checksum) or not at all: such a record is
// refused by Save and Append, naming the item, and the file stays as it was.
TEST_F(RecordFileTest, ARecordThatWouldNotReadBackIsRefusedNamingItsItem) {
  Store({"a"});
  const std::string before = ReadFile(path);
  struct Case {
    std::string name;
    boost::shared_ptr<csl::Record> record;
    std::string item;
  };
  // with inserts the item and returns the same pointer, so each case holds one record carrying the
  // extra item.
  auto with = [](boost::shared_ptr<csl::Record> record, const std::string& key, const std::string& value) {
    record->InsertItem(key, value);
    return record;
  };
  boost::shared_ptr<csl::Record> plain(new csl::Record());
  // item is the name the refusal must give: for Event("b|c") it is the event's own TestEvent item,
  // and for the last case the item cut off behind the rest-of-line JobEvent value.
  const std::vector<Case> cases = {
      {"item separator in a value", with(Event("b"), "Note", "x|Forged=1"), "Note"},
      {"item separator in a key", with(Event("b"), "No|te", "x"), "No|te"},
      {"key/value separator in a key", with(Event("b"), "No=te", "x"), "No=te"},
      {"item separator in the event's own value", Event("b|c"), "TestEvent"},
      {"plain record", with(plain, "Path", "a|b"), "Path"},
      // A rest-of-line value comes first in key order and swallows the rest.
      {"item after a rest-of-line item", with(Event("b"), "JobEvent", "<e/>"), "TestEvent"},
  };
  for (const Case& c : cases) {
    for (bool append : {false, true}) {
      SCOPED_TRACE(c.name + (append ? ", append" : ", save"));
      RecordingLogger logger;
      auto file = File();
      if (!append) {
        ASSERT_TRUE(file->Load());
      }
      ASSERT_TRUE(file->push_back(c.record));
      EXPECT_FALSE(append ? file->Append() : file->Save());
      ASSERT_EQ(logger.Count(9490), 1u);
      // The first logged message must name the offending item between '>' and '<'.
      EXPECT_NE(logger.records[0].find(">" + c.item + "<"), std::string::npos) << logger.records[0];
      EXPECT_EQ(ReadFile(path), before);
    }
  }
}

// The one value that may hold both separators reads back unchanged.
TEST_F(RecordFileTest, ARestOfLineValueWithSeparatorsIsWrittenAndReadBack) {
  // The text holds both '|' and '='; as the only item of a WholeEvent it is the rest-of-line
  // value.
  const std::string text = "<JobEvent a=\"1\">x|y=z|</JobEvent>";
  boost::shared_ptr<WholeEvent> event(new WholeEvent());
  event->InsertItem(csl::EventRecord::kJobEventKey, text);
  csl::RecordFile writer(path, boost::shared_ptr<csl::RecordFactory>(new WholeEventFactory()));
  ASSERT_TRUE(writer.InitializeLock());
  ASSERT_TRUE(writer.push_back(event));
  ASSERT_TRUE(writer.Append());
  csl::RecordFile reader(path, boost::shared_ptr<csl::RecordFactory>(new WholeEventFactory()));
  ASSERT_TRUE(reader.InitializeLock());
  ASSERT_TRUE(reader.Load());
  ASSERT_EQ(reader.GetNumberOfRecords(), 1u);
  // The value reads back exactly, separators included.
  EXPECT_EQ(reader.front()->GetValueStringIfExist(csl::EventRecord::kJobEventKey), text);
}

// Names in the file's directory that a killed save leaves: ".<name>.tmp<pid>_<n>".
std::set<std::string> Copies(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    // Every name containing ".tmp" is collected, look-alikes included, so comparing with others
    // proves that only those were left.
    if (name.find(".tmp") != std::string::npos) names.insert(name);
  }
  return names;
}

// Temporary copies of this file are removed when its lock is next taken
// (load, save or append); copies of other files, and names that only look
// alike, are left.
TEST_F(RecordFileTest, StaleTemporaryCopiesAreRemovedUnderTheLock) {
  const std::string directory = std::filesystem::path(path).parent_path().string();
  // Each look-alike breaks the ".<name>.tmp<pid>_<n>" form: no number pair, a second ".tmp",
  // another file's name, or no leading dot.
  const std::set<std::string> others = {".events.rec.tmpfoo", ".events.rec.tmp.tmp12_34", ".other.rec.tmp77_1",
                                        "events.rec.tmp5_6"};
  for (const auto& [name, take] : std::vector<std::pair<std::string, std::function<bool()>>>{
           {"load", [&] { return File()->Load(); }},
           {"save", [&] { return File()->Save(); }},
           {"append",
            [&] {
              auto file = File();
              return file->push_back(Event("x")) && file->Append();
            }},
       }) {
    SCOPED_TRACE(name);
    for (const auto& other : others) WriteFile(dir / other, "keep");
    // Two copies in the exact form, one of 4096 bytes and one empty; both must be gone after the
    // call.
    WriteFile(dir / ".events.rec.tmp4242_123456", std::string(4096, 'p'));
    WriteFile(dir / ".events.rec.tmp1_2", "");
    // Each action takes the lock; Save here writes an empty list, and append adds one record.
    EXPECT_TRUE(take());
    EXPECT_EQ(Copies(directory), others);
  }
}

TEST_F(RecordFileTest, FailedWritesLeaveTheFileAsItWas) {
  Store({"a", "b"});
  const std::string before = ReadFile(path);
  struct Case {
    csl::FileFaults::Kind kind;
    bool append;
  };
  for (Case c : {Case{csl::FileFaults::kDiskFull, false}, Case{csl::FileFaults::kRenameError, false},
                 Case{csl::FileFaults::kIoError, false}, Case{csl::FileFaults::kDiskFull, true},
                 Case{csl::FileFaults::kOpenError, true}}) {
    // The fault kind is printed as its number.
    SCOPED_TRACE(std::to_string(c.kind) + (c.append ? " append" : " save"));
    auto file = File();
    if (!c.append) {
      // The save path loads first, so a successful write would keep "a" and "b" and add "c".
      ASSERT_TRUE(file->Load());
    }
    ASSERT_TRUE(file->push_back(Event("c")));
    RecordingLogger logger;
    {
      // The fault is in force only within this block, for the file named "events.rec".
      csl::ScopedFileFault fault(c.kind, "events.rec");
      EXPECT_FALSE(c.append ? file->Append() : file->Save());
    }
    EXPECT_EQ(logger.Count(4152), 1u);
    // After a failed save or append the file still has exactly its earlier bytes.
    EXPECT_EQ(ReadFile(path), before);
  }
  // Nothing is left beside the file.
  size_t entries = 0;
  // Any entry other than the record file counts, so a temporary copy left by a failed save would
  // show up here.
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) entries += e.path().filename() != "events.rec";
  EXPECT_EQ(entries, 0u);
}

TEST_F(RecordFileTest, ConcurrentAppendsOfEightProcessesAreAllKept) {
  // The file moves to a memory-backed directory; memoryLock names the lock of the new path, since
  // the fixture's lock was named for the old one.
  MemoryTempDir memory;
  path = memory / "events.rec";
  LockName memoryLock(csl::RecordFile::GetLockName(path));
  constexpr int kChildren = 8, kEach = 250;
  const auto children = ForkChildren(kChildren, [&](int c) {
    for (int i = 0; i < kEach; ++i) {
      // Every append uses a new RecordFile with its own freshly initialised lock.
      csl::RecordFile file(path, Factory());
      if (!file.InitializeLock() || !file.push_back(Event(std::to_string(c) + "-" + std::to_string(i))) ||
          !file.Append()) {
        return 1;
      }
    }
    return 0;
  });
  WaitAll(children);
  RecordingLogger logger;
  const std::vector<std::string> ids = LoadedIds();
  // No message at all: no line was torn or mixed with another process's line.
  EXPECT_EQ(logger.records.size(), 0u);  // every line passed its checksum
  // 8 children times 250 appends gives 2000 records, each present once.
  ASSERT_EQ(ids.size(), size_t{kChildren * kEach});
  EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()).size(), ids.size());
  // Each process's events stay in its order.
  std::map<std::string, int> next;
  for (const auto& id : ids) {
    const std::string child = id.substr(0, id.find('-'));
    // next[child] starts at 0, so each child's ids must appear as 0, 1, 2 and so on, e.g. "3-0"
    // before "3-1".
    EXPECT_EQ(std::stoi(id.substr(id.find('-') + 1)), next[child]++);
  }
}

// A child saves and appends until it is killed; after every call that
// returned true it reports the id that the file must now hold.
TEST_F(RecordFileTest, ProcessKilledAtRandomMomentsNeverLosesConfirmedRecords) {
  // A 40 ms wait bound, so the children's calls do not wait long for the lock.
  ShortWait bound(std::chrono::milliseconds(40));
  MemoryTempDir memory;
  path = memory / "events.rec";
  LockName memoryLock(csl::RecordFile::GetLockName(path));
  // The lock exists before the first child: one killed while creating it
  // would leave the system's temporary file behind.
  auto owner = File();
  // A fixed seed makes the kill times repeat from run to run.
  std::mt19937 random(12345);
  std::set<std::string> confirmed;
  int serial = 0;
  for (int round = 0; round < 50; ++round) {
    int report[2];
    ASSERT_EQ(pipe(report), 0);
    const int firstId = serial;
    // Each round's child numbers its ids from a fresh block of 100000, so ids never repeat across
    // rounds.
    serial += 100000;
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      close(report[0]);
      RecordingLogger quiet;
      // An exception must not carry the child back into the test: the
      // parent sees the exit status.
      try {
        for (int n = firstId;; ++n) {
          const std::string id = std::to_string(n);
          bool ok;
          csl::RecordFile file(path, Factory());
          ok = file.InitializeLock();
          // Every third id goes through a load, add and save in one hold; the others through
          // Append.
          if (ok && n % 3 == 0) {
            // Read, add and rewrite in one hold, as a consumer does.
            csl::InterprocessMutexScopedLock hold(file.GetLock());
            ok = file.LoadWithoutLock() && file.push_back(Event(id)) && file.SaveWithoutLock();
          } else {
            ok = ok && file.push_back(Event(id)) && file.Append();
          }
          const std::string line = id + "\n";
          // An id is reported only after its call returned true; a failed report ends the child
          // with status 2.
          if (ok && write(report[1], line.data(), line.size()) != static_cast<ssize_t>(line.size())) _exit(2);
          // A failed call ends the child with status 1, which the parent then rejects as not a
          // kill.
          if (!ok) _exit(1);
        }
      } catch (...) {
        _exit(4);
      }
    }
    close(report[1]);
    // The child is killed after 0 to 14999 microseconds, at a moment that may fall inside a write.
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 15000));
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    // The child must have died from SIGKILL, not exited on its own.
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "round " << round << ": " << status;
    std::string reported;
    char buffer[4096];
    // Reading to end of file collects every id reported before the kill; both write ends are
    // closed by then.
    for (ssize_t n; (n = read(report[0], buffer, sizeof buffer)) > 0;) reported.append(buffer, static_cast<size_t>(n));
    close(report[0]);
    std::istringstream lines(reported);
    for (std::string id; lines >> id;) confirmed.insert(id);
    // A save or append that was running when the child died may or may not
    // be in the file; everything confirmed must be.
    auto file = File();
    ASSERT_TRUE(file->Load()) << "round " << round;
    // The load took the lock: no copy of a killed save is left.
    EXPECT_EQ(Copies(memory / ""), std::set<std::string>()) << "round " << round;
    std::set<std::string> present;
    for (const auto& record : file->GetRecords()) present.insert(static_cast<TestEventRecord&>(*record).Id());
    for (const auto& id : confirmed) ASSERT_TRUE(present.count(id)) << "round " << round << " lost " << id;
    // From here on the file is what the next round starts from.
    confirmed = present;
  }
}

}  // namespace

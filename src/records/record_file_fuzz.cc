// Whole record files through LoadWithoutLock, read as plain records and as
// checksummed event records; what loads is saved and must load again the
// same.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "records/event_record.h"
#include "records/record_file.h"

namespace {

// A checksummed event kind that counts any record with at least one item as valid.
class FuzzEvent : public csl::EventRecord {
 public:
  bool isValid() const override { return !GetItems().empty(); }
  std::string toLogStr() const override { return toString(); }
  std::string GetDateTime() const override { return std::string(); }
  int UploadEvent(vazurar_notificationProxy*, int&) override { return 1; }
  bool IsMyRecord(const std::string& line) const override { return EventRecord::IsMyRecord(kJobEventKey, line); }
};

class FuzzEventFactory : public csl::RecordFactory {
 public:
  boost::shared_ptr<csl::Record> BuildNewRecord(std::string line, std::string source) override {
    boost::shared_ptr<FuzzEvent> record(new FuzzEvent());
    // A line becomes a record only when IsMyRecord accepts it for kJobEventKey and fromString
    // parses it; otherwise the empty pointer leaves the line to be skipped by the load.
    if (record->IsMyRecord(line) && record->fromString(line, source)) return record;
    return boost::shared_ptr<csl::Record>();
  }
};

void Check(const std::string& path, const boost::shared_ptr<csl::RecordFactory>& factory) {
  csl::RecordFile file(path, factory);
  // Inputs that do not load end here unchecked.
  if (!file.LoadWithoutLock()) return;
  // Only files that both load and save are compared.
  if (!file.SaveWithoutLock()) return;  // a record holding a line feed is refused
  csl::RecordFile again(path, factory);
  // The second load must give the same record count and version; record texts are not compared.
  if (!again.LoadWithoutLock() || again.GetNumberOfRecords() != file.GetNumberOfRecords() ||
      again.GetVersion() != file.GetVersion()) {
    // abort reports the mismatch to the fuzzer as a crash.
    std::abort();
  }
}

}  // namespace

// The path is computed once per process and includes the pid, so parallel fuzzing processes use
// separate files.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // In memory when possible: every save syncs.
  static const std::string path = std::string(access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") +
                                  "/record_file_fuzz." + std::to_string(getpid()) + ".rec";
  static const boost::shared_ptr<csl::RecordFactory> plain(new csl::RecordFactory());
  static const boost::shared_ptr<csl::RecordFactory> events(new FuzzEventFactory());
  const std::string content(reinterpret_cast<const char*>(data), size);
  // Each input is checked with both factories, rewriting the raw bytes before each, because
  // Check's save overwrites the file.
  for (const auto& factory : {plain, events}) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
    Check(path, factory);
  }
  // The file is removed once both factories have run.
  unlink(path.c_str());
  return 0;
}

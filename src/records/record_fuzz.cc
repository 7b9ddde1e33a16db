// Record and event-record lines. The first byte picks the form: a plain
// record, an event-record line as given, or the rest behind a correct
// checksum item (so the parse behind the checksum is reached).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/client/crc.h"
#include "records/event_record.h"
#include "records/record.h"

namespace {

// A kind that claims every line, so the line parse itself is exercised.
class AnyEvent : public csl::EventRecord {
 public:
  std::string toLogStr() const override { return toString(); }
  std::string GetDateTime() const override { return std::string(); }
  int UploadEvent(vazurar_notificationProxy*, int&) override { return 1; }
  bool IsMyRecord(const std::string&) const override { return true; }
  using EventRecord::IsMyRecord;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 3) {
    case 0: {
      csl::Record record;
      if (record.fromString(text, "fuzz")) {
        // Plain records read back exactly as written.
        csl::Record again;
        if (!again.fromString(record.toString(), "fuzz") || again.toString() != record.toString()) std::abort();
      }
      break;
    }
    case 1:
    case 2: {
      std::string line = text;
      if (data[0] % 3 == 2) {
        crc_generator* g = crc_create(1);
        line = "CRC=" + std::to_string(crc_calculate(g, text, 0)) + "|" + text;
        crc_destroy(g);
      }
      AnyEvent record;
      if (record.fromString(line, "fuzz")) {
        // What is written carries a checksum that reads back.
        AnyEvent again;
        if (!again.fromString(record.toString(), "fuzz")) std::abort();
      }
      (void)record.IsMyRecord(csl::EventRecord::kJobEventKey, line);
      break;
    }
  }
  return 0;
}

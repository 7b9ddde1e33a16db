// Event records: records whose line starts with a checksum item,
//
//   CRC=<CRC-32 of the rest, decimal>|<record text>
//
// so that a line damaged on disk is recognised and skipped. The same line
// form is the header line of every record file (HeaderEventRecord). The
// values of the keys in kKeysWhoseValueIsRestOfString are whole event texts
// that run to the end of the line and may hold both separators.
#pragma once

#include <string>

#include "records/record.h"

class vazurar_notificationProxy;

namespace csl {

class EventRecord : public Record {
 public:
  static const std::string kCRCKey;
  static const std::string kJobEventKey;
  static const std::string kAutoUpgradeEventKey;
  static const std::string kJobIdKey;
  static const std::string kDateTimeStringKey;
  static const std::string kOperationTypeKey;
  static const std::string kEventJobStatusKey;
  static const std::string kAgentIdKey;
  static const std::string kEventGuidKey;
  static const std::string kProcessIdKey;
  static const std::string kJobTriggerKey;
  static const std::string kSafesetIdKey;
  static const std::string kLogFileKey;
  static const std::string kOriginalSizeKey;
  static const std::string kDeltizedBytesProcessedKey;
  static const std::string kCompressedBytesProcessedKey;
  static const std::string kApproximateBytesDeferredKey;
  static const std::string kErrorsKey;
  static const std::string kWarningsKey;
  static const std::string kDateTimeTimeZoneName;
  static const std::string kDateTimeIsDaylightSaving;
  static const std::string kMissedSinceTimeDateTimeKey;
  static const std::string kMissedSinceTimeTimeZoneNameKey;
  static const std::string kMissedSinceTimeIsDaylightSavingKey;

  ~EventRecord() override;

  // Adds the items of a checksummed line; false (nothing but a trace) for a
  // line whose checksum item is missing, malformed or wrong.
  bool fromString(const std::string& line, const std::string& source) override;
  // The checksum item followed by the record text.
  std::string toString() const override;
  // False: only the event kinds are valid records.
  bool isValid() const override;

  // Short text of the event for messages.
  virtual std::string toLogStr() const = 0;
  // The event's date and time text (ISO form), empty when it has none.
  virtual std::string GetDateTime() const = 0;
  // Sends the event through proxy; the proxy's result, 0 for success, with
  // the status of the server's answer in status.
  virtual int UploadEvent(vazurar_notificationProxy* proxy, int& status) = 0;
  // True when line holds a record of this kind.
  virtual bool IsMyRecord(const std::string& line) const = 0;
  // True when the first item after the checksum of line has key (any case).
  bool IsMyRecord(const std::string& key, const std::string& line) const;
};

// Keys whose value runs to the end of the line, in the order they are tried.
extern const std::string kKeysWhoseValueIsRestOfString[2];

// The header line of a record file: one item "Version". Never valid, so it
// cannot join a file's records.
class HeaderEventRecord : public EventRecord {
 public:
  std::string toLogStr() const override;
  std::string GetDateTime() const override;
  // Sends nothing; 1.
  int UploadEvent(vazurar_notificationProxy* proxy, int& status) override;
  bool IsMyRecord(const std::string& line) const override;
  using EventRecord::IsMyRecord;
};

}  // namespace csl

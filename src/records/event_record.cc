/*
 * Writes and reads event records as lines that lead with a checksum item. toString prefixes
 * Record's text with the CRC key, the key-value separator, the decimal CRC of that text and the
 * item separator. fromString checks that prefix, recomputes the CRC over the rest, then either
 * keeps the whole rest as the value of one of the event keys or hands it to Record::fromString.
 * IsMyRecord looks for a given key in the item right after the checksum.
 */
#include "records/event_record.h"

#include <cerrno>
#include <cstdlib>

#include "messages/vi18n_error.h"
#include "platform/client/crc.h"
#include "platform/trace/trace.h"

namespace csl {

// Key names written into and matched against record text; kCRCKey leads every line fromString
// accepts.
const std::string EventRecord::kCRCKey = "CRC";
const std::string EventRecord::kJobEventKey = "JobEvent";
const std::string EventRecord::kAutoUpgradeEventKey = "AutoUpgradeEvent";
const std::string EventRecord::kJobIdKey = "JobId";
const std::string EventRecord::kDateTimeStringKey = "DateTimeString";
const std::string EventRecord::kOperationTypeKey = "OperationType";
const std::string EventRecord::kEventJobStatusKey = "EventJobStatus";
const std::string EventRecord::kAgentIdKey = "AgentId";
const std::string EventRecord::kEventGuidKey = "EventGuid";
const std::string EventRecord::kProcessIdKey = "ProcessId";
const std::string EventRecord::kJobTriggerKey = "JobTrigger";
const std::string EventRecord::kSafesetIdKey = "SafesetId";
const std::string EventRecord::kLogFileKey = "LogFile";
const std::string EventRecord::kOriginalSizeKey = "OriginalSize";
const std::string EventRecord::kDeltizedBytesProcessedKey = "DeltizedBytesProcessed";
const std::string EventRecord::kCompressedBytesProcessedKey = "CompressedBytesProcessed";
const std::string EventRecord::kApproximateBytesDeferredKey = "ApproximateBytesDeferred";
const std::string EventRecord::kErrorsKey = "Errors";
const std::string EventRecord::kWarningsKey = "Warnings";
const std::string EventRecord::kDateTimeTimeZoneName = "DateTimeTimeZoneName";
const std::string EventRecord::kDateTimeIsDaylightSaving = "DateTimeIsDaylightSaving";
const std::string EventRecord::kMissedSinceTimeDateTimeKey = "MissedSinceTimeDateTime";
const std::string EventRecord::kMissedSinceTimeTimeZoneNameKey = "MissedSinceTimeTimeZoneName";
const std::string EventRecord::kMissedSinceTimeIsDaylightSavingKey = "MissedSinceTimeIsDaylightSaving";

// Values under these keys may hold separators, so fromString keeps everything up to the final item
// separator instead of splitting the text into items.
const std::string kKeysWhoseValueIsRestOfString[2] = {EventRecord::kJobEventKey, EventRecord::kAutoUpgradeEventKey};

namespace {

// CRC of kind 1 over text from 0; false (27/5732 logged) without a generator.
bool Checksum(const std::string& text, uint32_t* crc) {
  crc_generator* generator = crc_create(1);
  if (generator == nullptr) {
    VI18NError(27, 5732, I18NMessage::SEVERITY_ERROR).LogShow();
    return false;
  }
  *crc = crc_calculate(generator, text, 0);
  crc_destroy(generator);
  return true;
}

// All decimal digits, at most an unsigned 64-bit number.
bool ReadChecksumText(const std::string& text, uint64_t* value) {
  if (text.empty()) return false;
  uint64_t number = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    const uint64_t digit = static_cast<uint64_t>(c - '0');
    // Rejects a digit before the number would pass 2^64 - 1: after 1844674407370955161, digit 5
    // gives exactly 18446744073709551615 but digit 6 fails.
    if (number > (UINT64_MAX - digit) / 10) return false;
    number = number * 10 + digit;
  }
  *value = number;
  return true;
}

}  // namespace

EventRecord::~EventRecord() = default;

bool EventRecord::isValid() const { return false; }

std::string EventRecord::toString() const {
  const std::string text = Record::toString();
  uint32_t crc = 0;
  // Without a generator the record goes out with no checksum item.
  if (!Checksum(text, &crc)) return text;
  return kCRCKey + m_keyValueSeparator + std::to_string(crc) + m_itemSeparator + text;
}

bool EventRecord::fromString(const std::string& line, const std::string& source) {
  try {
    const size_t itemEnd = line.find(m_itemSeparator);
    const size_t keyEnd = line.find(m_keyValueSeparator);
    if (itemEnd == std::string::npos || keyEnd == std::string::npos) {
      QVTRACE(tUTIL, "event record without checksum item");
      return false;
    }
    // The key must be exactly CRC: the text before the first key-value separator has to match it
    // both in content and in length.
    if (line.compare(0, keyEnd, kCRCKey) != 0 || keyEnd != kCRCKey.size()) {
      QVTRACE(tUTIL, "event record does not start with its checksum");
      return false;
    }
    const size_t valueStart = keyEnd + m_keyValueSeparator.size();
    uint64_t stored = 0;
    if (!ReadChecksumText(line.substr(valueStart, itemEnd - valueStart), &stored)) {
      QVTRACE(tUTIL, "event record checksum is no number");
      return false;
    }
    const std::string rest = line.substr(itemEnd + m_itemSeparator.size());
    uint32_t crc = 0;
    if (!Checksum(rest, &crc)) return false;
    // Only the low 32 bits of the stored number take part in the comparison.
    if (static_cast<uint32_t>(stored) != crc) {
      QVTRACE(tUTIL, "event record checksum mismatch");
      return false;
    }
    const size_t at = rest.find(m_keyValueSeparator);
    // at == 0 means an empty key; both cases log 8222 with the source and the text.
    if (at == std::string::npos || at == 0) {
      VI18NError(60, 8222, I18NMessage::SEVERITY_WARNING, source, rest).LogShow();
      return false;
    }
    const std::string key = rest.substr(0, at);
    for (const std::string& wholeKey : kKeysWhoseValueIsRestOfString) {
      if (qvccl::string::icompare(key, wholeKey) != 0) continue;
      const size_t valueAt = at + m_keyValueSeparator.size();
      // The value runs from after the separator to before the item separator that must end rest;
      // for example, were the separators '=' and ';', rest JobEvent=a;b; would keep a;b.
      if (rest.size() < valueAt + m_itemSeparator.size() ||
          rest.compare(rest.size() - m_itemSeparator.size(), m_itemSeparator.size(), m_itemSeparator) != 0) {
        VI18NError(60, 8222, I18NMessage::SEVERITY_WARNING, source, rest).LogShow();
        return false;
      }
      // The key is stored as written in the line, whatever its case, because the match above
      // ignores case.
      SetItem(key, rest.substr(valueAt, rest.size() - m_itemSeparator.size() - valueAt));
      return true;
    }
    return Record::fromString(rest, source);
  } catch (...) {
    VI18NError(60, 8222, I18NMessage::SEVERITY_WARNING, source, line).LogShow();
    return false;
  }
}

bool EventRecord::IsMyRecord(const std::string& key, const std::string& line) const {
  const size_t itemEnd = line.find(m_itemSeparator);
  if (itemEnd == std::string::npos) return false;
  const std::string wanted = key + m_keyValueSeparator;
  const size_t start = itemEnd + m_itemSeparator.size();
  // start is at most the line's size because the separator was found, so the subtraction cannot
  // wrap; comparing the key together with its separator, case-insensitively, keeps JobId from
  // matching a JobIdX item.
  if (line.size() - start < wanted.size()) return false;
  return qvccl::string::icompare(line.substr(start, wanted.size()), wanted) == 0;
}

std::string HeaderEventRecord::toLogStr() const { return std::string(); }

std::string HeaderEventRecord::GetDateTime() const { return std::string(); }

int HeaderEventRecord::UploadEvent(vazurar_notificationProxy*, int&) { return 1; }

bool HeaderEventRecord::IsMyRecord(const std::string&) const { return false; }

}  // namespace csl

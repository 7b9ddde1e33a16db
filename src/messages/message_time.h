// The time of a message and of time parameters: an isotime with the text it
// was read from.
#pragma once

#include <string>

#include "platform/client/isotime.h"

namespace I18NMessage {

class MessageTime {
 public:
  // 0001-01-01 00:00:00.00, type and zone 0.
  MessageTime();
  explicit MessageTime(isotime time);
  // Copies the time only: the copy has no source text.
  MessageTime(const MessageTime& other);
  // Reads the text (qvccl::to_isotime) and keeps it as the source text.
  explicit MessageTime(const std::string& text);
  // Reads the text; keeps no source text.
  explicit MessageTime(const char* text);

  // Copies the time only; the source text of this one stays.
  MessageTime& operator=(const MessageTime& other);

  void FromString(const std::string& text);
  // The record's text of the time (dat_iso2rfc).
  std::string ToString() const;

  static MessageTime GetUTCNow();
  MessageTime ToLocalTime() const;

  // strftime of the time; withZone appends a blank and the zone text. A time
  // that fails the validity checks gives the source text.
  std::string Format(const std::string& format, bool withZone) const;

  const isotime& GetTime() const { return m_time; }
  isotime& GetTime() { return m_time; }
  const std::string& GetSourceText() const { return m_source; }

 private:
  isotime m_time;
  std::string m_source;
};

}  // namespace I18NMessage

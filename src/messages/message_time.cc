/*
 * Wraps an isotime with the text it was read from, so a time that fails to parse can still be
 * shown as written. Only the std::string constructor and FromString set that text; the other
 * constructors leave it empty, and assignment leaves the target's unchanged. Format falls back to
 * it for an invalid time.
 */
#include "messages/message_time.h"

#include <cstring>
#include <ctime>

namespace I18NMessage {

namespace {

isotime FirstDay() {
  isotime t = NULL_ISOTIME;
  t.year = 1;
  t.month = 1;
  t.day = 1;
  return t;
}

}  // namespace

MessageTime::MessageTime() : m_time(FirstDay()) {}

MessageTime::MessageTime(isotime time) : m_time(time) {}

MessageTime::MessageTime(const MessageTime& other) : m_time(other.m_time) {}

MessageTime::MessageTime(const std::string& text) : m_time(qvccl::to_isotime(text)), m_source(text) {}

MessageTime::MessageTime(const char* text) : m_time(qvccl::to_isotime(text ? text : "")) {}

MessageTime& MessageTime::operator=(const MessageTime& other) {
  // Only the time is taken; an invalid time assigned in formats to the target's own earlier text.
  if (this != &other) m_time = other.m_time;
  return *this;
}

void MessageTime::FromString(const std::string& text) {
  m_source = text;
  m_time = qvccl::to_isotime(text);
}

std::string MessageTime::ToString() const { return dat_iso2rfc(&m_time); }

MessageTime MessageTime::GetUTCNow() {
  MessageTime now;
  dat_lcltime(&now.m_time);
  return now;
}

MessageTime MessageTime::ToLocalTime() const {
  MessageTime local;
  dat_adjtime(&local.m_time, &m_time, dat_get_tzbias());
  return local;
}

std::string MessageTime::Format(const std::string& format, bool withZone) const {
  if (!dat_isvalid(&m_time)) return m_source;
  std::tm parts{};
  parts.tm_sec = m_time.second;
  parts.tm_min = m_time.minute;
  parts.tm_hour = m_time.hour;
  parts.tm_mday = m_time.day;
  // std::tm counts months from 0 and years from 1900, so March 2024 becomes 2 and 124; fractions
  // and zone never reach strftime.
  parts.tm_mon = m_time.month - 1;
  parts.tm_year = m_time.year - 1900;
  char buffer[64];
  buffer[0] = '\0';
  // A result that does not fit gives the empty text.
  if (std::strftime(buffer, sizeof buffer, format.c_str(), &parts) == 0) buffer[0] = '\0';
  std::string result(buffer);
  if (withZone) {
    result += ' ';
    // The zone is added even when strftime gave an empty text.
    result += dat_tz2asc(iso_zone(m_time));
  }
  return result;
}

}  // namespace I18NMessage

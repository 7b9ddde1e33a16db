/*
 * Turns messages into display text through a catalog reached via the language access object.
 * MessageResolver fills in a message's translated text by its id, falls back to a "no template" or
 * "no number" catalog entry, and replaces catalog-number parameters with their catalog text.
 * TranslationEngine resolves a message, translates nested message parameters recursively up to a
 * depth limit, and then formats with the chosen formatter. I18NTranslatorBase wraps an engine and
 * collects results joined by a separator. I18NStringTranslator parses record text into a message
 * first and remembers the last number and severity.
 */
#include "messages/translator.h"

#include <memory>

#include "messages/message_parser.h"
#include "platform/ccl/ccl_string.h"
#include "platform/safe/safe.h"
#include "platform/trace/trace.h"

using I18NMessage::Message;
using I18NMessage::Parameter;

namespace I18NTranslation {

// ---- MessageResolver ----

MessageResolver::MessageResolver() : m_message(nullptr) {}
MessageResolver::MessageResolver(Message* message) : m_message(message) {}
MessageResolver::MessageResolver(Message* message, const std::string& text) : m_message(message), m_text(text) {}
MessageResolver::~MessageResolver() = default;

// Does nothing when either the message or the access object is null. The message is changed in
// place.
void MessageResolver::Resolve(MessageAccess* access) {
  if (m_message == nullptr || access == nullptr) return;
  Message& m = *m_message;
  try {
    // Catalog lookups take an unsigned short, so an id is used modulo 65536; for example, 70000
    // looks up 4464.
    const std::string& found = access->GetMessageById(static_cast<unsigned short>(m.GetId()));
    if (!found.empty()) {
      m.SetTranslatedText(found);
      m.SetResolved(true);
    } else if (m.GetId() != 0) {
      const std::string& noTemplate = access->GetMessageById(kNoTemplateMessage);
      const std::string& indexText = access->GetMessageById(kParameterIndexText);
      if (!noTemplate.empty() && !indexText.empty()) {
        // The count is taken before the old id is inserted, so it covers only the original
        // parameters.
        const size_t n = m.GetParameters().size();
        Parameter former(m.GetId());
        m.InsertParameter(0, &former);
        m.SetId(kNoTemplateMessage);
        std::string text = noTemplate;
        for (size_t d = 0; d < n; ++d) {
          text += ' ';
          text += indexText;
          text += std::to_string(d);
          text += " = {";
          text += std::to_string(d + 1);
          text += '}';
        }
        m.SetTranslatedText(text);
        m.SetResolved(true);
      }
    } else {
      const std::string& noNumber = access->GetMessageById(kNoNumberMessage);
      if (!noNumber.empty()) {
        m.SetTranslatedText(noNumber);
        m.SetResolved(true);
      }
    }
    // Each catalog parameter's value is read as a number and looked up. When text is found, the
    // parameter becomes a string parameter holding that text; when none is found, it stays a
    // catalog parameter with its number.
    for (Parameter& p : m.GetParameters()) {
      if (p.GetType() != I18NMessage::PARAM_CATALOG) continue;
      const int number = safe::StringToInt32(p.GetValue());
      const std::string& text = access->GetMessageById(static_cast<unsigned short>(number));
      if (text.empty()) continue;
      p.SetValue(text);
      p.SetType(I18NMessage::PARAM_STRING);
    }
  } catch (...) {
    // Resolution ends quietly; what changed stays.
  }
}

// ---- TranslationEngine ----

TranslationEngine::TranslationEngine() : m_initialized(0) {}
TranslationEngine::~TranslationEngine() = default;

void TranslationEngine::Initialize(const std::string& directory) {
  m_access.Initialize(directory);
  m_initialized = 1;
}

void TranslationEngine::Initialize(const std::string& directory, const std::string& languageId) {
  Initialize(directory);
  m_access.CurrentLanguage(languageId);
}

void TranslationEngine::Language(const std::string& languageId) { m_access.CurrentLanguage(languageId); }
std::string TranslationEngine::Language() const { return m_access.CurrentLanguage(); }
std::string TranslationEngine::GetLanguagePath() const { return m_access.GetDirectory(); }
void TranslationEngine::SetLanguageByDisplayName(const std::string& name) {
  m_access.SetCurrentLanguageByDisplayName(name);
}
std::string TranslationEngine::GetLanguageDisplayName() const { return m_access.GetCurrentLanguageDisplayName(); }
const std::vector<LanguageInfo>& TranslationEngine::LanguageInfoList() const { return m_access.GetLanguageList(); }
void TranslationEngine::Finalize() { m_initialized = 0; }

std::string TranslationEngine::Translate(Message* message, MsgFormatterType kind) {
  return Translate(message, kind, 0);
}

// A null message gives an empty string.
std::string TranslationEngine::Translate(Message* message, MsgFormatterType kind, int depth) {
  if (message == nullptr) return std::string();
  MessageResolver(message).Resolve(&m_access);
  // Nested messages are translated as text first, and each result is stored as the parameter's
  // value before the outer message is formatted. Past kMaxNesting the value is left empty.
  for (Parameter& p : message->GetParameters()) {
    if (p.GetType() != I18NMessage::PARAM_MESSAGE) continue;
    // Messages built in code can nest without bound; records cannot.
    p.SetValue(depth < kMaxNesting ? Translate(p.GetMessage(), FORMATTER_TEXT, depth + 1) : std::string());
  }
  // Any kind other than text or display gives the message's record instead.
  switch (kind) {
    case FORMATTER_TEXT:
      return MessageFormatterBase(message).Format(&m_access);
    case FORMATTER_DISPLAY:
      return MessageFormatter(message).Format(&m_access);
    default:
      return message->GetString();
  }
}

// ---- I18NTranslatorBase ----

I18NTranslatorBase::I18NTranslatorBase(const std::string& separator) : m_separator(separator) {}

// Finalize only clears the engine's initialized flag.
I18NTranslatorBase::~I18NTranslatorBase() { m_engine.Finalize(); }

void I18NTranslatorBase::Initialize(const std::string& directory) { m_engine.Initialize(directory); }

void I18NTranslatorBase::Initialize(const std::string& directory, const std::string& languageId) {
  m_engine.Initialize(directory, languageId);
}

std::string I18NTranslatorBase::Language() { return m_engine.Language(); }

// The engine is re-initialized on its current directory, which Finalize leaves unchanged, before
// the new language is set.
void I18NTranslatorBase::Language(const std::string& languageId) {
  m_engine.Finalize();
  m_engine.Initialize(m_engine.GetLanguagePath());
  m_engine.Language(languageId);
}

void I18NTranslatorBase::SetLanguageByDisplayName(const std::string& displayName) {
  m_engine.Finalize();
  m_engine.Initialize(m_engine.GetLanguagePath());
  m_engine.SetLanguageByDisplayName(displayName);
}

std::string I18NTranslatorBase::GetLanguageDisplayName() { return m_engine.GetLanguageDisplayName(); }

const std::vector<LanguageInfo>& I18NTranslatorBase::LanguageInfoList() { return m_engine.LanguageInfoList(); }

// A null message leaves the earlier results as they are. Otherwise the results hold only this
// translation.
void I18NTranslatorBase::Translate(Message* message, bool textOnly) {
  if (message == nullptr) return;
  m_results.clear();
  m_results.push_back(m_engine.Translate(message, textOnly ? FORMATTER_TEXT : FORMATTER_DISPLAY));
}

// A single result is returned as it is, no results give an empty string, and several results are
// joined with the separator.
std::string I18NTranslatorBase::GetResult() const {
  if (m_results.size() == 1) return m_results.front();
  std::string joined;
  for (size_t i = 0; i < m_results.size(); ++i) {
    if (i > 0) joined += m_separator;
    joined += m_results[i];
  }
  return joined;
}

// ---- I18NStringTranslator ----

I18NStringTranslator::I18NStringTranslator()
    : I18NTranslatorBase("\r\n"), m_lastNumber(0), m_lastSeverity(I18NMessage::SEVERITY_INFO) {}

I18NStringTranslator::~I18NStringTranslator() = default;

// One shared instance, created on the first call.
I18NStringTranslator& I18NStringTranslator::Instance() {
  static I18NStringTranslator instance;
  return instance;
}

// The caller owns the returned translator.
I18NStringTranslator* I18NStringTranslator::CreateI18NStringTranslator() { return new I18NStringTranslator(); }

// Empty input returns at once and keeps the earlier results. Otherwise the input is trimmed in
// place, parsed, and translated as text.
void I18NStringTranslator::Translate() {
  if (m_input.empty()) return;
  m_results.clear();
  qvccl::string::crop_both(m_input, qvccl::string::WHITESPACE);
  I18NMessage::MessageParser parser;
  std::unique_ptr<Message> message(parser.FromString(m_input));
  m_lastNumber = message->GetId();
  m_lastSeverity = message->GetSeverity();
  m_results.push_back(m_engine.Translate(message.get(), FORMATTER_TEXT));
}

void I18NStringTranslator::Translate(Message* message, bool textOnly) {
  I18NTranslatorBase::Translate(message, textOnly);
}

// Translates the bare catalog text of a number, with no parameters, and records the number and
// severity the resolved message ends with.
std::string I18NStringTranslator::Translate(int number) {
  Message message(number);
  Translate(&message, true);
  m_lastNumber = message.GetId();
  m_lastSeverity = message.GetSeverity();
  return GetResult();
}

// The return value is always true. The number and severity are those of the record just parsed.
bool I18NStringTranslator::GetTranslation(const std::string& record, int& number,
                                          I18NMessage::MessageSeverity& severity, std::string& text) {
  m_input = record;
  Translate();
  text = GetResult();
  number = m_lastNumber;
  severity = m_lastSeverity;
  return true;
}

}  // namespace I18NTranslation

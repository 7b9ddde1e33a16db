// Translation of messages into the current language: resolution against the
// current catalog (with fallback templates for unknown numbers), nested
// messages first, then the parameters put into the template.
//
// Typical use (the catalogs are in the programs directory's "Languages"):
//
//   std::unique_ptr<I18NStringTranslator> t(I18NStringTranslator::CreateI18NStringTranslator());
//   t->Initialize(prs_getprogramsdir() + "Languages");
//   t->Translate(&message, true);        // true: the text alone; false: the display line
//   std::string text = t->GetResult();
//
// A translator that was never initialised, or whose language has no catalog,
// gives message records instead of sentences.
#pragma once

#include <string>
#include <vector>

#include "messages/catalog.h"
#include "messages/formatter.h"
#include "messages/message.h"

namespace I18NTranslation {

enum MsgFormatterType : int {
  FORMATTER_TEXT = 0,     // the message text alone
  FORMATTER_DISPLAY = 1,  // the display line
};

// Catalog numbers of the fallback templates.
inline constexpr int kNoTemplateMessage = 7393;   // {0}: the former number
inline constexpr int kParameterIndexText = 7394;  // put before each parameter index
inline constexpr int kNoNumberMessage = 7395;     // a message without number

class MessageResolver {
 public:
  MessageResolver();
  explicit MessageResolver(I18NMessage::Message* message);
  MessageResolver(I18NMessage::Message* message, const std::string& text);
  virtual ~MessageResolver();
  // Finds the template and replaces catalog references, in place.
  void Resolve(MessageAccess* access);

 private:
  I18NMessage::Message* m_message;
  std::string m_text;
};

class TranslationEngine {
 public:
  // Deepest nesting of messages translated; deeper ones give the empty text.
  static constexpr int kMaxNesting = 64;

  TranslationEngine();
  virtual ~TranslationEngine();

  void Initialize(const std::string& directory);
  void Initialize(const std::string& directory, const std::string& languageId);
  void Language(const std::string& languageId);
  std::string Language() const;
  std::string GetLanguagePath() const;
  void SetLanguageByDisplayName(const std::string& displayName);
  std::string GetLanguageDisplayName() const;
  const std::vector<LanguageInfo>& LanguageInfoList() const;
  void Finalize();
  std::string Translate(I18NMessage::Message* message, MsgFormatterType kind);

  MessageAccess& Access() { return m_access; }

 private:
  std::string Translate(I18NMessage::Message* message, MsgFormatterType kind, int depth);

  MessageAccess m_access;
  int m_initialized;
};

class I18NTranslatorBase {
 public:
  explicit I18NTranslatorBase(const std::string& separator);
  virtual ~I18NTranslatorBase();
  I18NTranslatorBase(const I18NTranslatorBase&) = delete;
  I18NTranslatorBase& operator=(const I18NTranslatorBase&) = delete;

  void Initialize(const std::string& directory);
  void Initialize(const std::string& directory, const std::string& languageId);
  virtual std::string Language();
  void Language(const std::string& languageId);
  void SetLanguageByDisplayName(const std::string& displayName);
  std::string GetLanguageDisplayName();
  virtual const std::vector<LanguageInfo>& LanguageInfoList();
  virtual void Translate() = 0;
  // textOnly: the text alone, else the display line. Replaces the results.
  virtual void Translate(I18NMessage::Message* message, bool textOnly);
  // The one result, or all joined by the separator.
  std::string GetResult() const;

 protected:
  std::string m_separator;
  std::string m_input;
  std::vector<std::string> m_results;
  TranslationEngine m_engine;
};

// Translates messages, message numbers and record texts.
class I18NStringTranslator : public I18NTranslatorBase {
 public:
  I18NStringTranslator();
  ~I18NStringTranslator() override;

  // The process-wide translator (created at the first call).
  static I18NStringTranslator& Instance();
  // A new translator owned by the caller.
  static I18NStringTranslator* CreateI18NStringTranslator();

  // Translates the record set as input (GetTranslation) into the text alone.
  void Translate() override;
  void Translate(I18NMessage::Message* message, bool textOnly) override;
  // The text of Message(number) alone.
  virtual std::string Translate(int number);
  // Translates a record text; always true.
  virtual bool GetTranslation(const std::string& record, int& number, I18NMessage::MessageSeverity& severity,
                              std::string& text);

 private:
  int m_lastNumber;
  I18NMessage::MessageSeverity m_lastSeverity;
};

}  // namespace I18NTranslation

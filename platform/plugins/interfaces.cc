/*
 * Supplies default bodies for the non-pure virtual operations of the plug-in interfaces, so a
 * plug-in overrides only what it offers. The defaults report nothing cached, no objects and the
 * not-offered code. CredentialsInfo reports its destruction to the test lifetime observer, which
 * lets tests check the order of release.
 */
#include "platform/plugins/interfaces.h"

#include "platform/plugins/agent_impl.h"

namespace Plugins {

// Clears *out when given and reports 1, so a caller never reads a stale output pointer.
int Adapter::generalCall(unsigned, void*, void** out) {
  if (out) *out = nullptr;
  return 1;
}

// Clears the value and returns 0, so no key is ever found.
int Adapter::getKeyedValue(const std::string&, std::string& value) {
  value.clear();
  return 0;
}

bool Adapter::HasCachedError() { return false; }
int Adapter::cached_error_message_id() { return 0; }
int Adapter::cached_error_module() { return 0; }
int Adapter::cached_error_severity() { return 0; }
int Adapter::HasCachedMessage() { return 0; }
std::string Adapter::CachedMessageXML() { return std::string(); }

// The offset is ignored and the call goes to the five-argument read, which is pure virtual, so the
// plug-in's own sequential read runs.
int IBackup::read(char* buffer, unsigned long length, unsigned long* readLen, unsigned* flags, bool* pbMoreData,
                  unsigned long long) {
  return read(buffer, length, readLen, flags, pbMoreData);
}

int IBackup::isAsIs(const char*) { return 1; }

// m_request stays null until setRequest is called.
IBrowse::IBrowse() : m_request(nullptr), m_recursive(false), m_level(0), m_time(0), m_size(0) {}
IBrowse::~IBrowse() = default;

void IBrowse::initialize(const std::string&, ICfgService*, ILogService*, RestoreBrowseType::values) {}
void IBrowse::initialize(PluginBrowseOperationType::values, ICfgService*, ILogService*) {}
bool IBrowse::getNextServer(bool, SERVER_INFO*) { return false; }
void IBrowse::updateSelection(std::string&) {}
void IBrowse::terminate() {}
void IBrowse::setRequest(const req* request) { m_request = request; }
void IBrowse::setLogService(ILogService*) {}

// API_NOT_SUPPORTED tells the caller that this plug-in offers no credentials check; *error is left
// as it was.
int IBrowse::VerifyCredentials(const CredentialsInfo*, I18NPluginException**) { return API_NOT_SUPPORTED; }

int IBrowse::GetExtendedAgentConfiguration(const std::string&, std::string&, const CredentialsInfo*,
                                           I18NPluginException**) {
  return API_NOT_SUPPORTED;
}

int IBrowse::LiveObjects(const std::string&, const std::vector<std::pair<std::string, std::string>>&,
                         const CredentialsInfo*, std::vector<LiveObjectInfo*>**, I18NPluginException**) {
  return API_NOT_SUPPORTED;
}

void IBrowse::ReleaseLiveObjects(std::vector<LiveObjectInfo*>*) {}

// Returns 0 and leaves both output pointers as they were, so the caller has nothing to release.
int IBrowse::BrowseLiveObjects(std::vector<std::vector<std::pair<std::string, std::string>>>**, std::string**) {
  return 0;
}

void IBrowse::ReleaseLiveObjects(std::vector<std::vector<std::pair<std::string, std::string>>>*, std::string*) {}

IFactory::IFactory() = default;
IFactory::~IFactory() = default;

// Null means the plug-in offers no browse over a restored catalog.
IBrowse* IFactory::new_browse_restore() { return nullptr; }

// Returns the text of the first part whose kind is 0, or an empty string when no part has that
// kind.
std::string BROWSE_INFO::getName() const {
  for (const NamePart& part : nameParts) {
    if (part.kind == 0) return part.text;
  }
  return std::string();
}

CredentialsInfo::CredentialsInfo(int method_, int consumer_, const std::string& userName_, bool passwordChanged_,
                                 const std::string& password_, const std::string& domain_,
                                 const std::string& profile_)
    : method(method_),
      consumer(consumer_),
      userName(userName_),
      passwordChanged(passwordChanged_),
      password(password_),
      domain(domain_),
      profile(profile_) {}

// Reports "CredentialsInfo" to the observer set by SetLifetimeObserver, if one is set.
CredentialsInfo::~CredentialsInfo() { testing::NoteDestroyed("CredentialsInfo"); }

// Replaces the whole context map rather than merging into it.
void CredentialsInfo::credentials_context(const std::map<std::string, std::string>& values) { context = values; }

}  // namespace Plugins

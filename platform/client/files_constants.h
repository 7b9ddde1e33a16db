// Names of the agent's files in its data directory, in one place.
#pragma once

namespace csl {

struct Files {
  static constexpr const char* GLOBAL = "Global.tqc";               // global configuration
  static constexpr const char* SCHEDULE = "Schedule.Cfg";           // schedule file
  static constexpr const char* SCHEDULE_HISTORY = "Schedule.Ran";   // schedule last-run file
  static constexpr const char* EVENTS_UNSENT = "EventsUnsent.rec";  // events waiting for upload
  static constexpr const char* VAZURAR = "VAZurar.xml";             // agent configuration
  static constexpr const char* VAZURAR_TMP = "VAZurar.xml.tmp";     // its downloaded twin
  static constexpr const char* SERVER_CERTIFICATE = "AgentCertificate.pem";
  static constexpr const char* REGISTER = "Register.log";           // registration log
  static constexpr const char* BACKUP_STATUS = "BackupStatus.xml";
  static constexpr const char* RESTORE_STATUS = "RestoreStatus.xml";
  static constexpr const char* SCHEDULE_SCRIPTS_FOLDER_NAME = "ScheduleScripts";
  // Extensions, without the dot.
  static constexpr const char* CONFIG_EXTENSION = "tqc";         // job configuration file
  static constexpr const char* CONFIG_STATUS_EXTENSION = "cst";  // its status companion
  static constexpr const char* FILE_LIST_EXTENSION = "lst";      // its file list
};

}  // namespace csl

// Also exported under its bare name.
inline constexpr const char* SCHEDULE_SCRIPTS_FOLDER_NAME = csl::Files::SCHEDULE_SCRIPTS_FOLDER_NAME;

// System helpers of the agent client library: module names, system error
// texts, the host's names and the agent's directories.
#pragma once

#include <string>

// Component name of a message module ("ORACLE" for 86, "AGENT" for 3, ...);
// a module without a name of its own gives "MODULE" and its number.
const char* msg_mod2str(int module);

// The operating system's text for an error number into buffer (always
// terminated); returns the length of the text. The last argument is unused.
int sys_getmsg(int code, char* buffer, int size, void* reserved);

// The host's node name into buffer (always terminated); > 0 on success.
// Below a system root other than "/" (prs_setsystemroot) the name is the
// first line of <root>/proc/sys/kernel/hostname.
int sys_getnodename(char* buffer, int size);
// Test seam: fixes the node name; null returns to the host's own name.
void sys_setnodename(const char* name);
// The host's domain name (empty when none); > 0 on success.
int sys_getdomainname(char* buffer, int size);
// Operating-system release, from the first line of
// <root>/proc/sys/kernel/osrelease (the text uname -r gives): the leading
// number, the number after the first dot (0 without one) and the whole text.
// Each fails (0) when the file cannot be read or its text does not start
// with a digit; > 0 on success.
int sys_getosmajor(short* major);
int sys_getosminor(short* minor);
int sys_getosversion(char* buffer, int size);
// The calling process's id.
unsigned sys_GetProcessID();

// The agent's programs directory, always ending with "/". Taken from the
// environment variable AGENT_PROGRAMS_DIR, else the install location.
std::string prs_getprogramsdir();
// The agent's data directory; withSeparator asks for a trailing "/". Taken
// from AGENT_DATA_DIR, else the install location.
std::string prs_getdatadir(bool withSeparator);
// Test seams: fix the directories; an empty text returns to the default.
void prs_setprogramsdir(const std::string& dir);
void prs_setdatadir(const std::string& dir);

// The root below which files of the system are read: "/" unless set, or
// taken from AGENT_SYSTEM_ROOT, so that tests can lay out a machine in a
// directory. An empty text returns to the default.
void prs_setsystemroot(const std::string& root);
std::string prs_getsystemroot();
// A path of the system below the system root.
std::string prs_systempath(const std::string& absolutePath);

// Install locations used when nothing else is set.
extern const char* const AGENT_DEFAULT_PROGRAMS_DIR;
extern const char* const AGENT_DEFAULT_DATA_DIR;

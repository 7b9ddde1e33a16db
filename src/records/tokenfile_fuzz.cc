// The token file reader over any bytes: the first 14 bytes are the run token
// asked for, the rest the file. Reading the file and reading its text agree.
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "records/tokenfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Creates one folder per process on the first input, under /dev/shm when writable and otherwise
  // /tmp, with the job folder inside it. atexit removes it through a static copy, since the
  // callback cannot capture.
  static const std::string dir = [] {
    std::string d = std::string(access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") + "/tokenfile_fuzz." +
                    std::to_string(getpid());
    mkdir(d.c_str(), 0700);
    static const std::string removed = d;
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(removed, ec);
    });
    mkdir((d + "/job").c_str(), 0700);
    return d + "/";
  }();
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const std::string token = bytes.substr(0, 14);
  // Inputs of 14 bytes or fewer give an empty file and can give a short token, which never
  // matches.
  const std::string text = size > 14 ? bytes.substr(14) : std::string();
  std::ofstream(dir + "job/BACKUP.STS", std::ios::binary | std::ios::trunc) << text;

  SchedulerToken file;
  file.SetWorkDir(dir);
  file.SetTaskName("job");
  file.SetProcessId(7);
  unsigned filePid = 0;
  std::string fileStatus;
  const bool held = file.getTokenInfo(token, filePid, fileStatus);

  SchedulerToken parser;
  // Starts at 7 because LookupToken seeds processId from SetProcessId(7). The file path and the
  // in-memory parse must then agree on all three results.
  unsigned textPid = 7;
  std::string textStatus;
  const bool parsed = parser.ParseTokenText(text, token, textPid, textStatus);
  if (held != parsed || filePid != textPid || fileStatus != textStatus) std::abort();
  if (held && (token.size() != 14 || fileStatus.empty())) std::abort();
  return 0;
}

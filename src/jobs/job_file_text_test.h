// Test helper: job files written by hand in the keyed file's text form.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/client/taskdata.h"

namespace jobtest {

// The keyed file holding the key lines as given ("14 S \"ORACLE\"", kinds S,
// R, N, B, P), in the order given, which must be ascending.
inline std::string JobFileText(const std::vector<std::string>& lines) {
  std::string text = "VTASKDATA 1\nversion 920\nversiontext \"9.41.1020\"\ncomment 0\n\n";
  for (const std::string& line : lines) text += line + "\n";
  return text + "end " + std::to_string(lines.size()) + "\n";
}

// The same, read into a keyed file bound to path.
inline VTaskData JobFile(const std::vector<std::string>& lines, const std::string& path = "") {
  VTaskData file(path, true);
  EXPECT_EQ(file.LoadFromBuffer(JobFileText(lines)), 1) << JobFileText(lines);
  return file;
}

}  // namespace jobtest

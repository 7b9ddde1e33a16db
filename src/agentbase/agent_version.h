// The agent's version: numbers, and the text with its build number that
// logs and the vault are shown.
#pragma once

namespace agentversion {

inline constexpr short kMajor = 9;
inline constexpr short kMinor = 4;
inline constexpr short kRevision = 1;
inline constexpr const char* kText = "9.41.1020";

}  // namespace agentversion

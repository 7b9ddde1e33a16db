// The client library's command-line switch table: each switch a program of
// the agent accepts, the code it is known by and the configuration token it
// sets (0 for none). The table ends with the entry of code -1.
#pragma once

#include <cstdint>

struct cmd_entry {
  int32_t code;
  char name[16];  // the switch, at most 15 characters
  int32_t token;
};

// Token of the switch that names the agent.
constexpr int32_t kAgentNameToken = 215;

extern const cmd_entry cmdTable[];

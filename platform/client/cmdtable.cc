/*
 * Defines the switch table: five switches, then the -1 terminator.
 */
#include "platform/client/cmdtable.h"

const cmd_entry cmdTable[] = {
    {1, "config", 0},      {2, "log", 0},      {3, "agentname", kAgentNameToken},
    {4, "datadir", 0},     {5, "verbose", 0},  {-1, "", 0},
};

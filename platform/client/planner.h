// The client library's schedule planner: next run times of schedule lines
// and the text form of one cycle field as a bit mask. A thin layer over the
// cycle parser (qvccl::Cron) and qvccl::NextDue, so that the schedule file's
// cycles and the planner share one grammar and one daylight-saving rule.
#pragma once

#include <cstdint>
#include <string>

#include "platform/client/isotime.h"

// The cycle of a schedule line is its first word (words separated by white
// space) when that word splits at "/" (a run of "/" counting as one) into
// exactly five non-empty fields. When the line has a cycle the parser accepts
// and *t is a valid time, *t becomes the first due minute strictly after it
// (a local time carrying its zone) and the result is 1. A line without a
// cycle (a trigger line), a refused cycle, an invalid reference or no due
// time give 0 and leave *t unchanged.
int pln_str2iso(isotime* t, const char* line);

// The day-of-week field of a cycle as a mask and back, called with the value
// range 0, 6 (other ranges give -1 and the empty text); bit j stands for day
// j from Sunday. flags is reserved (0).
// pln_ent2msk: the mask of the field text ("*" all seven days); the empty
// text gives 0; a text the field refuses gives -1.
int64_t pln_ent2msk(const char* text, int low, int high, int flags);
// pln_msk2ent: the field text of the mask in the cycle's written form (all
// seven days "*"); bits above 6 are ignored, and a mask without a day gives
// the empty text.
std::string pln_msk2ent(int64_t mask, int low, int high, int flags);

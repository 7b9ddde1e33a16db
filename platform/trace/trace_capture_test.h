// Test helper: captures the trace lines written while it lives, then restores
// the output and switches every category off.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/trace/trace.h"

namespace tracetest {

struct TraceCapture {
  std::vector<std::pair<csl::TraceCategory, std::string>> lines;
  csl::QVTrace::Sink old;
  TraceCapture() {
    old = csl::QVTrace::SetSink([this](csl::TraceCategory c, const std::string& l) { lines.emplace_back(c, l); });
  }
  ~TraceCapture() {
    csl::QVTrace::SetSink(old);
    csl::QVTrace::EnableAll(false);
  }
  TraceCapture(const TraceCapture&) = delete;
  TraceCapture& operator=(const TraceCapture&) = delete;
};

}  // namespace tracetest

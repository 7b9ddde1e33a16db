// The goals of one benchmark program, each a ratio against a peer measured
// in the same run. Every goal goes into one summary line; a missed goal (or
// one that could not be measured) makes the exit status 1.
#pragma once

#include <cmath>
#include <cstdio>
#include <string>

class BenchGoals {
 public:
  explicit BenchGoals(const char* program) : m_program(program) {}

  // Met when ratio >= floor (a ratio of peer time to own time, say).
  void AtLeast(const char* what, double ratio, double floor) { Add(what, ratio, floor, true); }
  // Met when ratio <= ceiling (own time to peer time, a growth, a spread).
  void AtMost(const char* what, double ratio, double ceiling) { Add(what, ratio, ceiling, false); }
  // Met when count <= most (leftovers, say); a negative count was not
  // measured.
  void CountAtMost(const char* what, long long count, long long most) {
    const bool met = count >= 0 && count <= most;
    char text[256];
    std::snprintf(text, sizeof text, "%s %lld (goal <= %lld%s)", what, count, most, met ? "" : ", missed");
    Append(text);
    if (!met) m_missed = true;
  }
  // A goal whose figures were not measured: missed.
  void Missing(const char* what) {
    Append(std::string(what) + " not measured");
    m_missed = true;
  }
  // A figure printed with the goals that has no bound.
  void Note(const std::string& text) { Append(text); }

  // Prints the summary line; the exit status of the program.
  int Finish() const {
    std::printf("%s: %s => %s\n", m_program, m_line.c_str(), m_missed ? "MISSED" : "met");
    std::fflush(stdout);
    return m_missed ? 1 : 0;
  }
  bool missed() const { return m_missed; }

 private:
  void Add(const char* what, double ratio, double bound, bool atLeast) {
    const bool met = std::isfinite(ratio) && ratio > 0 && (atLeast ? ratio >= bound : ratio <= bound);
    char text[256];
    std::snprintf(text, sizeof text, "%s %.2f (goal %s %.2f%s)", what, ratio, atLeast ? ">=" : "<=", bound,
                  met ? "" : ", missed");
    Append(text);
    if (!met) m_missed = true;
  }
  void Append(const std::string& text) {
    if (!m_line.empty()) m_line += "; ";
    m_line += text;
  }

  const char* m_program;
  std::string m_line;
  bool m_missed = false;
};

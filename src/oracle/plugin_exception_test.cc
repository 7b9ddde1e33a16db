/*
 * Tests the plug-in exceptions: the severity mapping, that number and module are carried, and the
 * throw-trace specialisation with the trace off, with it on, without catalogs and when lines
 * cannot be written. The helper classes capture or break the trace and point the programs
 * directory elsewhere. Each helper restores the previous state in its destructor, so tests do not
 * leak trace settings or environment into each other.
 */
#include "oracle/plugin_exception.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "oracle/test_support.h"
#include "platform/client/sysinfo.h"

using Plugins::I18NPluginException;
using Plugins::PluginException;

namespace {

// Captures the trace lines of the test and restores the categories after it.
class TraceCapture {
 public:
  // Records whether tTHROW was on before changing it, so that the destructor can put it back.
  explicit TraceCapture(bool throwOn) : wasOn_(csl::QVTrace::IsOn(csl::tTHROW)) {
    csl::QVTrace::Enable(csl::tTHROW, throwOn);
    // Every trace line goes into lines; SetSink returns the previous sink, which is kept for
    // restoring.
    previous_ = csl::QVTrace::SetSink([this](csl::TraceCategory, const std::string& line) { lines.push_back(line); });
  }
  ~TraceCapture() {
    // Undoes the constructor's steps in reverse order.
    csl::QVTrace::SetSink(previous_);
    csl::QVTrace::Enable(csl::tTHROW, wasOn_);
  }
  std::vector<std::string> lines;

 private:
  bool wasOn_;
  csl::QVTrace::Sink previous_;
};

TEST(PluginExceptionTest, SeverityTable) {
  struct Case {
    int pluginSeverity;
    I18NMessage::MessageSeverity fromNumber;  // built from number and module
    I18NMessage::MessageSeverity fromMessage; // built from a message of severity 1
  } cases[] = {
      {0, I18NMessage::SEVERITY_WARNING, I18NMessage::SEVERITY_WARNING},
      {1, I18NMessage::SEVERITY_ERROR, I18NMessage::SEVERITY_ERROR},
      {2, I18NMessage::SEVERITY_FATAL, I18NMessage::SEVERITY_FATAL},
      {7, I18NMessage::SEVERITY_INFO, I18NMessage::SEVERITY_INFO},
  };
  // Severity 7 lies outside the enum's values, so both constructors keep SEVERITY_INFO: the number
  // form from its built-in start and the message form from m.
  for (const auto& c : cases) {
    auto severity = static_cast<PluginException::Severity>(c.pluginSeverity);
    I18NPluginException a(6388, 86, severity);
    EXPECT_EQ(a.GetMessage().GetSeverity(), c.fromNumber) << c.pluginSeverity;
    EXPECT_EQ(a.GetSeverity(), severity);
    // Plug-in exceptions never fill the plain text.
    EXPECT_TRUE(a.GetText().empty());
    I18NMessage::Message m(6387, "ORACLE", I18NMessage::SEVERITY_INFO, I18NMessage::Parameter("db"));
    I18NPluginException b(m, severity);
    EXPECT_EQ(b.GetMessage().GetSeverity(), c.fromMessage) << c.pluginSeverity;
    EXPECT_EQ(b.GetMessage().GetId(), 6387);
    // The parameter of m survives the copy into the exception.
    ASSERT_EQ(b.GetMessage().GetParameters().size(), 1u);
  }
}

TEST(PluginExceptionTest, NumberAndModuleAreCarried) {
  I18NPluginException e(6388, 86, PluginException::SEVERITY_ERROR);
  EXPECT_EQ(e.GetMessage().GetId(), 6388);
  EXPECT_EQ(e.GetMessage().GetComponent(), msg_mod2str(86));
  // Numbers no catalog holds are carried unchanged.
  I18NPluginException odd(999999, 4711, PluginException::SEVERITY_WARNING);
  EXPECT_EQ(odd.GetMessage().GetId(), 999999);
  EXPECT_EQ(odd.GetMessage().GetComponent(), msg_mod2str(4711));
  // The copy constructor keeps both the message and the severity.
  I18NPluginException copy(odd);
  EXPECT_EQ(copy.GetMessage(), odd.GetMessage());
  EXPECT_EQ(copy.GetSeverity(), odd.GetSeverity());
}

TEST(PluginExceptionTest, ThrowTraceOffWritesNothing) {
  TraceCapture capture(false);
  I18NPluginException e(6388, 86, PluginException::SEVERITY_ERROR);
  // With tTHROW off, the specialisation still returns the exception but writes nothing.
  I18NPluginException traced = QVTRACE_THROW(e);
  EXPECT_TRUE(capture.lines.empty());
  EXPECT_EQ(traced.GetMessage(), e.GetMessage());
  EXPECT_EQ(traced.GetSeverity(), e.GetSeverity());
}

TEST(PluginExceptionTest, ThrowTraceOnWritesOneLineAndThrows) {
  TraceCapture capture(true);
  try {
    // The exception passes through QVTRACE_THROW, is thrown, and is caught with its fatal severity
    // mapped onto the message.
    throw QVTRACE_THROW(I18NPluginException(6387, 86, PluginException::SEVERITY_FATAL));
  } catch (const I18NPluginException& e) {
    EXPECT_EQ(e.GetMessage().GetId(), 6387);
    EXPECT_EQ(e.GetMessage().GetSeverity(), I18NMessage::SEVERITY_FATAL);
  }
  ASSERT_EQ(capture.lines.size(), 1u);
  // The single line names the source file of the throw site.
  EXPECT_NE(capture.lines[0].find("throw at plugin_exception_test.cc"), std::string::npos) << capture.lines[0];
}

// Points the programs directory somewhere for one test.
class ProgramsDir {
 public:
  explicit ProgramsDir(const std::string& dir) { prs_setprogramsdir(dir); }
  ~ProgramsDir() { prs_setprogramsdir(""); }
};

TEST(PluginExceptionTest, WhatTranslatesThroughTheProgramsDirectory) {
  // The build compiles the English catalog into <build>/Languages.
  std::filesystem::path build = std::filesystem::path(TEST_BINARY_DIR).parent_path().parent_path();
  // Skipped rather than failed when the catalog was not built.
  if (!std::filesystem::exists(build / "Languages" / "default.lng")) GTEST_SKIP() << "catalog not built";
  // The trailing slash is needed because what() appends "Languages" directly to the programs
  // directory.
  ProgramsDir programs(build.string() + "/");
  I18NPluginException e(6388, 86, PluginException::SEVERITY_ERROR);
  EXPECT_EQ(e.what(), "Could not read the backup selection from the agent's configuration.");
}

TEST(PluginExceptionTest, WithoutCatalogsTheTraceStillReturnsTheException) {
  // An empty temporary directory, so there are no Languages catalogs to load.
  oracle_test::TempDir empty;
  ProgramsDir programs(empty.path() + "/");
  TraceCapture capture(true);
  I18NPluginException e(6388, 86, PluginException::SEVERITY_ERROR);
  I18NPluginException traced = QVTRACE_THROW(e);
  EXPECT_EQ(traced.GetMessage(), e.GetMessage());
  ASSERT_EQ(capture.lines.size(), 1u);
  // Without a catalog the message comes out as its record.
  EXPECT_NE(capture.lines[0].find("ID=\"6388\""), std::string::npos) << capture.lines[0];
}

// Makes the trace unable to write its lines while it lives, one of two ways:
// a trace file on a full device (the write fails) or an output hook that
// throws. Restores the trace's environment and output afterwards.
class UnwritableTrace {
 public:
  enum Way { kFullDevice, kHookThrows };
  // Saves both variables, including whether each was unset, so that the destructor can restore
  // exactly that state.
  explicit UnwritableTrace(Way way) {
    for (size_t i = 0; i < kVariables.size(); ++i) {
      const char* value = std::getenv(kVariables[i]);
      saved_[i] = value ? std::optional<std::string>(value) : std::nullopt;
    }
    ::setenv("AGENT_TRACE", "THROW", 1);
    ::setenv("AGENT_TRACE_FILE", way == kFullDevice ? "/dev/full" : "", 1);
    // Makes the trace reread the two variables, so the throw trace is on and, for kFullDevice,
    // writes to /dev/full, where every write fails for lack of space.
    csl::QVTrace::ConfigureFromEnvironment();
    csl::QVTrace::Sink hook;
    // For kFullDevice an empty Sink is installed; for kHookThrows every line throws
    // std::runtime_error.
    if (way == kHookThrows) hook = [](csl::TraceCategory, const std::string&) { throw std::runtime_error("trace down"); };
    previous_ = csl::QVTrace::SetSink(hook);
  }
  ~UnwritableTrace() {
    csl::QVTrace::SetSink(previous_);
    for (size_t i = 0; i < kVariables.size(); ++i) {
      // Variables that were unset before are removed again instead of being set to empty.
      if (saved_[i]) {
        ::setenv(kVariables[i], saved_[i]->c_str(), 1);
      } else {
        ::unsetenv(kVariables[i]);
      }
    }
    csl::QVTrace::ConfigureFromEnvironment();
  }

 private:
  static constexpr std::array<const char*, 2> kVariables = {"AGENT_TRACE", "AGENT_TRACE_FILE"};
  std::array<std::optional<std::string>, 2> saved_;
  csl::QVTrace::Sink previous_;
};

TEST(PluginExceptionTest, ThrowTraceThatCannotBeWrittenLeavesANote) {
  // Skipped where /dev/full is missing or not writable.
  if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  oracle_test::TempDir empty;
  ProgramsDir programs(empty.path() + "/");
  const I18NPluginException e(6388, 86, PluginException::SEVERITY_ERROR);
  // Both ways must give the same result: exactly one note on standard error and the exception
  // returned intact.
  for (const UnwritableTrace::Way way : {UnwritableTrace::kFullDevice, UnwritableTrace::kHookThrows}) {
    UnwritableTrace trace(way);
    testing::internal::CaptureStderr();
    I18NPluginException traced = QVTRACE_THROW(e);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Exception tracing has been skipped\n") << way;
    EXPECT_EQ(traced.GetMessage(), e.GetMessage()) << way;
    EXPECT_EQ(traced.GetSeverity(), e.GetSeverity()) << way;
  }
}

}  // namespace

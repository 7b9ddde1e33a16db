/*
 * Exercises the log writer on files in a temporary directory: the installation log's life cycle
 * and listener calls, job logs written through explicit options, injected disk-full and I/O
 * faults, the first failure kept by batutil_LogError, and VError::LogShow writing its text. The
 * installation log and its listener are process-wide, so each test closes the logs it opens and
 * restores a listener it replaced.
 */
#include "platform/client/logwriter.h"

#include <cerrno>

#include "gtest/gtest.h"
#include "platform/client/filefaults.h"
#include "platform/client/testutil_test.h"
#include "platform/client/verror.h"

namespace {

using clienttest::ReadFile;
using clienttest::TempDir;

// Listener keeps the last options it was handed and a call count, so tests can check one call per
// open and one per close.
logopt* g_seen = nullptr;
int g_calls = 0;
void Listener(logopt* log) {
  g_seen = log;
  ++g_calls;
}

TEST(LogWriterTest, InstallationLogReceivesRecordsWhileOpen) {
  TempDir dir;
  EXPECT_EQ(I18N_log_show("<before/>\n", nullptr, 'I', false), 0);  // nothing open
  LogOpenListener old = batutil_SetLogListener(&Listener);
  g_calls = 0;
  // Mode 1 appends; dir ends in / here, and the file still appears at dir / install.xlog.
  ASSERT_EQ(batutil_LogOpen((dir.path() + "/").c_str(), "install.xlog", 1, false), 1);
  EXPECT_EQ(g_calls, 1);
  ASSERT_NE(g_seen, nullptr);
  EXPECT_EQ(g_seen, batutil_GetLog());
  EXPECT_EQ(I18N_log_show("<m n=\"7960\"/>\n", nullptr, 'I', false), 1);
  // g_seen is the installation log itself; this record lacks a line feed, and the file contents
  // below show one added.
  EXPECT_EQ(I18N_log_show("<m n=\"7961\"/>", g_seen, 'F', true), 1);  // line feed added
  EXPECT_EQ(log_merge("merged\n", nullptr), 1);
  EXPECT_EQ(batutil_FlushLog(), 1);
  batutil_LogClose();
  EXPECT_EQ(g_calls, 2);
  EXPECT_EQ(g_seen, nullptr);
  EXPECT_EQ(I18N_log_show("<after/>\n", nullptr, 'I', false), 0);
  // <before/> and <after/> are absent because no log was open when they were written.
  EXPECT_EQ(ReadFile(dir / "install.xlog"), "<m n=\"7960\"/>\n<m n=\"7961\"/>\nmerged\n");
  // mode 1 appends to what is there.
  ASSERT_EQ(batutil_LogOpen(dir.path().c_str(), "install.xlog", 1, false), 1);
  I18N_log_show("<again/>\n", nullptr, 'I', true);
  batutil_LogClose();
  // Only the start is checked: appending keeps the earlier records at the head of the file.
  EXPECT_EQ(ReadFile(dir / "install.xlog").substr(0, 14), "<m n=\"7960\"/>\n");
  batutil_SetLogListener(old);
}

TEST(LogWriterTest, JobLogAndFailures) {
  TempDir dir;
  logopt opts;
  opts.filename = dir / "job.log";
  opts.handle = log_create(opts.filename);
  ASSERT_NE(opts.handle, nullptr);
  EXPECT_EQ(I18N_log_show("<r/>\n", &opts, 'W', true), 1);
  {
    // The fault lasts for this scope only; the failed write answers below 0, and only the first
    // record reaches the file.
    csl::ScopedFileFault fault(csl::FileFaults::kDiskFull, "job.log");
    EXPECT_LT(I18N_log_show("<r/>\n", &opts, 'W', true), 0);
  }
  log_close(opts.handle);
  EXPECT_EQ(ReadFile(opts.filename), "<r/>\n");
  // Opening in a directory that does not exist fails and leaves no installation log open.
  EXPECT_LT(batutil_LogOpen((dir / "missing").c_str(), "x.log", 1, false), 0);
  EXPECT_EQ(batutil_GetLog(), nullptr);
}

// A tool learns after the close why its installation log is incomplete.
TEST(LogWriterTest, InstallationLogKeepsItsFirstFailure) {
  TempDir dir;
  // The failed open itself becomes the recorded failure.
  EXPECT_EQ(batutil_LogOpen((dir / "missing").c_str(), "x.log", 1, false), -ENOENT);
  EXPECT_EQ(batutil_LogError(), -ENOENT);
  ASSERT_EQ(batutil_LogOpen(dir.path().c_str(), "install.xlog", 1, false), 1);
  EXPECT_EQ(batutil_LogError(), 0);  // a new open starts afresh
  I18N_log_show("<ok/>\n", nullptr, 'I', true);
  {
    csl::ScopedFileFault fault(csl::FileFaults::kDiskFull, "install.xlog");
    EXPECT_LT(I18N_log_show("<lost/>\n", batutil_GetLog(), 'I', true), 0);
  }
  {
    csl::ScopedFileFault fault(csl::FileFaults::kIoError, "install.xlog");
    EXPECT_LT(log_merge("lost\n", nullptr), 0);
  }
  batutil_LogClose();
  // The disk-full write came first, so -ENOSPC is kept and the later I/O error is not.
  EXPECT_EQ(batutil_LogError(), -ENOSPC);  // the first failure, after the close
  // A job log's failure is not the installation log's.
  ASSERT_EQ(batutil_LogOpen(dir.path().c_str(), "install.xlog", 1, false), 1);
  logopt job;
  job.handle = log_create(dir / "job.log");
  {
    csl::ScopedFileFault fault(csl::FileFaults::kDiskFull, "job.log");
    EXPECT_LT(I18N_log_show("<r/>\n", &job, 'W', true), 0);
  }
  log_close(job.handle);
  batutil_LogClose();
  // The job log's failure was never recorded, so the reopened installation log reports 0 after its
  // close.
  EXPECT_EQ(batutil_LogError(), 0);
}

TEST(LogWriterTest, ErrorThroughBasePointerLogsItsText) {
  TempDir dir;
  logopt opts;
  opts.filename = dir / "job.log";
  opts.handle = log_create(opts.filename);
  ASSERT_NE(opts.handle, nullptr);
  // LogShow is called through a const base pointer; with a prefix the line is written as prefix,
  // colon, space and the text, and an empty VError writes nothing and answers 0.
  VError failed("cannot read the file", 5);
  VError none;
  const VError* e = &failed;
  EXPECT_EQ(e->LogShow(&opts), 1);
  EXPECT_EQ(e->LogShow(&opts, "backup"), 1);
  EXPECT_EQ(none.LogShow(&opts), 0);
  EXPECT_EQ(e->LogShow(), 0);  // no installation log open
  log_close(opts.handle);
  EXPECT_EQ(ReadFile(opts.filename), "cannot read the file\nbackup: cannot read the file\n");
}

}  // namespace

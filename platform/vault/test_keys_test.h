// Test keys and certificates of the simulated vault, made once per test program.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/client/testutil_test.h"
#include "platform/vault/tls.h"

namespace vaulttest {

// The folder holding the keys; it lives as long as the program.
inline const std::string& Keys() {
  static clienttest::TempDir* dir = [] {
    auto* d = new clienttest::TempDir;
    std::string error;
    EXPECT_TRUE(vaultnet::MakeTestPki(d->path(), &error)) << error;
    return d;
  }();
  return dir->path();
}

}  // namespace vaulttest

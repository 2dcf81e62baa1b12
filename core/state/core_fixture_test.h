// A test fixture that begins the core, records every reported message
// instead of printing it, and ends the core again, so that each test starts
// from the defaults and leaves nothing behind.
#ifndef TSY_CORE_STATE_CORE_FIXTURE_TEST_H
#define TSY_CORE_STATE_CORE_FIXTURE_TEST_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/enums.h"
#include "common/error.h"
#include "core/state/tsycore.h"

struct Report {
  long code;
  long severity;
  std::string message;  // "" when the report carried no text
};

inline std::vector<Report>& reports() {
  static std::vector<Report> r;
  return r;
}

inline void recordReport(TsyLong code, TsyLong severity, char const* message) {
  reports().push_back(Report{static_cast<long>(code), static_cast<long>(severity),
                             message ? message : ""});
}

class CoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tsycoreBegin();
    // Nothing is rendered and no image file is written unless a test asks.
    tsycoreHider(0);
    setErrorHandler(0xB0F, recordReport);
    reports().clear();
  }
  void TearDown() override {
    setErrorHandler(0xB0F, recordReport);
    tsycoreEnd();
    setErrorHandler(0xB01, kActionIgnore);
    setErrorHandler(0xB06, kActionPrint);
    setErrorHandler(0xB08, kActionAbort);
    reports().clear();
  }
  // The one report since the last clear; fails when there is not exactly one.
  Report only() {
    EXPECT_EQ(reports().size(), 1u);
    return reports().empty() ? Report{-1, -1, "<none>"} : reports().back();
  }
  static void clear() { reports().clear(); }
};

#endif

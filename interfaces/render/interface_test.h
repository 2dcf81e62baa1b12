// Test helper for the two libraries of the native interface: a fixture that
// begins and ends the interface around each test and records the messages
// of every severity instead of printing them.
#ifndef TSY_INTERFACES_RENDER_INTERFACE_TEST_H
#define TSY_INTERFACES_RENDER_INTERFACE_TEST_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tsy.h"

struct Message {
  TsyLong code;
  std::string text;
};
inline std::vector<Message> gMessages;
inline void record(TsyLong code, TsyLong, char const* message) {
  gMessages.push_back({code, message ? message : "(null)"});
}

class InterfaceTest : public testing::Test {
 protected:
  void SetUp() override {
    tsyBegin();
    tsyCustomErrorHandler(TSY_SEVERITY_ALL, record);
    gMessages.clear();
  }
  void TearDown() override {
    tsyErrorHandler(TSY_SEVERITY_ALL, TSY_ACTION_PRINT);
    tsyEnd();
  }
};

#endif

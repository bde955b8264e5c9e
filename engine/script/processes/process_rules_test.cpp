/*
 * Checks each process rule against fixed inputs, one test per rule. The expected numbers are the
 * platform values the rules' tables return, so a changed table entry shows up here as a failing
 * case.
 */
#include "engine/script/processes/process_rules.h"

#include <gtest/gtest.h>

namespace kox {
namespace {

TEST(ProcessRules, EnvironmentBlockFromLines) {
  using namespace std::string_literals;
  // The empty text gives the empty block, not a lone zero. Each filled line ends in a zero, and
  // the block ends in one more.
  EXPECT_EQ(environmentBlock(""), "");
  EXPECT_EQ(environmentBlock("A=1"), "A=1\0\0"s);
  EXPECT_EQ(environmentBlock("A=1\r\nPATH=C:\\x;D:\\y\r\n"), "A=1\0PATH=C:\\x;D:\\y\0\0"s);
  // An empty line would end the block: left out.
  EXPECT_EQ(environmentBlock("A=1\r\n\r\nB=\r\n"), "A=1\0B=\0\0"s);
  // A lone line feed is part of the value, as in the text.
  EXPECT_EQ(environmentBlock("A=x\ny"), "A=x\ny\0\0"s);
}

TEST(ProcessRules, ShowCommands) {
  // Codes 0 to 4 pick the five show modes in table order. "5", "-1", "" and "x" all fall back to
  // showing (5).
  const std::pair<const char*, int> cases[] = {{"0", 5}, {"1", 0}, {"2", 3}, {"3", 2}, {"4", 7},
                                               {"5", 5}, {"-1", 5}, {"", 5}, {"x", 5}};
  for (const auto& [code, show] : cases) EXPECT_EQ(showCommandFor(code), show) << code;
}

TEST(ProcessRules, MessageBoxCodesAndAnswers) {
  // Icon codes 0 to 3 map in order to the information, question, warning and error bits.
  EXPECT_EQ(messageBoxIcon("0"), 0x40u);
  EXPECT_EQ(messageBoxIcon("1"), 0x20u);
  EXPECT_EQ(messageBoxIcon("2"), 0x30u);
  EXPECT_EQ(messageBoxIcon("3"), 0x10u);
  EXPECT_FALSE(messageBoxIcon("4"));
  EXPECT_FALSE(messageBoxIcon(""));
  const unsigned buttons[] = {0x2, 0x0, 0x1, 0x5, 0x4, 0x3};
  for (int code = 0; code < 6; ++code) EXPECT_EQ(messageBoxButtons(std::to_string(code)), buttons[code]);
  // A code past the last button list is refused, and so is one with trailing characters.
  EXPECT_FALSE(messageBoxButtons("6"));
  EXPECT_FALSE(messageBoxButtons("1x"));
  // Answers 0 and 8 fall outside 1 to 7 and so get the empty name.
  const char* names[] = {"", "OK", "CANCEL", "ABORT", "RETRY", "IGNORE", "YES", "NO", ""};
  for (int answer = 0; answer <= 8; ++answer) EXPECT_EQ(messageBoxAnswerName(answer), names[answer]);
}

TEST(ProcessRules, BalloonSecondsBetweenTenAndThirty) {
  // Values below 10, empty text and unreadable text all give 10. Values above 30 give 30.
  const std::pair<const char*, unsigned> cases[] = {{"5", 10}, {"10", 10}, {"17", 17}, {"30", 30},
                                                    {"60", 30}, {"-3", 10}, {"", 10}, {"abc", 10}};
  for (const auto& [text, seconds] : cases) EXPECT_EQ(balloonSeconds(text), seconds) << text;
}

TEST(ProcessRules, ServiceStateNames) {
  const char* names[] = {"NOTINSTALLED", "STOPPED", "STARTING", "STOPPING", "RUNNING",
                         "CONTINUE_PENDING", "PAUSE_PENDING", "PAUSED", "NOTINSTALLED"};
  // States 0 and 8 lie outside 1 to 7 and read as not installed.
  for (uint32_t state = 0; state <= 8; ++state) EXPECT_EQ(serviceStateName(state), names[state]);
}

TEST(ProcessRules, TaskFlags) {
  constexpr uint32_t interactive = 0x1, loggedOn = 0x2000, internet = 0x400;
  EXPECT_EQ(scheduledTaskFlags("", ""), loggedOn);  // the second part defaults to "TRUE"
  EXPECT_EQ(scheduledTaskFlags("TRUE", "TRUE"), loggedOn | interactive | internet);
  EXPECT_EQ(scheduledTaskFlags("TRUE|FALSE", ""), interactive);
  // Lower-case "true" sets neither the interactive nor the Internet bit, since both need exact
  // "TRUE". The second part still counts as logged on through TextToBool.
  EXPECT_EQ(scheduledTaskFlags("true|true", "true"), loggedOn);  // "exactly TRUE" for the first part and P8
  // "-1" as the second part still reads as logged on.
  EXPECT_EQ(scheduledTaskFlags("FALSE|-1", "FALSE"), loggedOn);
}

TEST(ProcessRules, TaskTriggers) {
  using Kind = TaskTrigger::Kind;
  struct Case {
    const char *start, *logon, *weekly, *days, *time;
    Kind kind;
    uint16_t days_bits, hour, minute;
  } cases[] = {
      {"", "", "", "monday", "9:30 AM", Kind::Once, 0, 0, 0},
      {"", "", "TRUE", "Every Tuesday and Friday", "9:30 PM", Kind::Weekly, 4, 21, 30},
      {"", "", "TRUE", "saturday, SUNDAY", "12:05 AM", Kind::Weekly, 64, 0, 5},
      {"", "", "TRUE", "every day", "12:00 PM", Kind::Daily, 0, 12, 0},
      {"", "", "TRUE", "sunday", "not a time", Kind::Weekly, 1, 0, 0},
      {"", "", "TRUE", "sunday", "13:45", Kind::Weekly, 1, 13, 45},
      {"", "TRUE", "TRUE", "monday", "1:00 AM", Kind::AtLogon, 2, 1, 0},
      {"TRUE", "TRUE", "", "", "", Kind::AtSystemStart, 0, 0, 0},
      {"true", "", "", "", "", Kind::Once, 0, 0, 0},
  };
  // Traced rows: without weekly, days and time are ignored. "12:05 AM" becomes 0:05. "every day"
  // names no day and stays Daily. Log-on overrides weekly but keeps its days and time. Lower-case
  // "true" for system start leaves the kind Once.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.days) + " / " + c.time);
    const TaskTrigger trigger = scheduledTaskTrigger(c.start, c.logon, c.weekly, c.days, c.time);
    EXPECT_EQ(trigger.kind, c.kind);
    EXPECT_EQ(trigger.days, c.days_bits);
    EXPECT_EQ(trigger.hour, c.hour);
    EXPECT_EQ(trigger.minute, c.minute);
  }
}

TEST(ProcessRules, TaskComputerNames) {
  EXPECT_EQ(taskComputerName(""), "");
  // A bare name gets two backslashes, and a name already prefixed is left as it is.
  EXPECT_EQ(taskComputerName("SERVER"), "\\\\SERVER");
  EXPECT_EQ(taskComputerName("\\\\SERVER"), "\\\\SERVER");
}

}  // namespace
}  // namespace kox

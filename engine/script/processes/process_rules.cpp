/*
 * Turns script parameter text into the plain values that the process, message box, balloon,
 * service and task commands hand to the platform. Each number is read by smallNumber, which
 * accepts only a whole decimal string. Each code indexes a constant table, and an out-of-range
 * code gets a default or nullopt. No function keeps state.
 */
#include "engine/script/processes/process_rules.h"

#include <array>
#include <charconv>
#include <tuple>

#include "engine/base/text.h"
#include "engine/vars/script_variables.h"

namespace kox {
namespace {

// Only text that is a number end to end is read: "", "1x" and " 1" give nullopt. A leading minus
// is accepted, so "-1" gives -1 and reaches the callers' range checks.
std::optional<int> smallNumber(std::string_view text) {
  int value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Win32 values, so the table reads as the platform does.
constexpr int kShow = 5, kHide = 0, kMaximize = 3, kShowMinimized = 2, kShowMinNoActive = 7;

}  // namespace

std::string environmentBlock(std::string_view text) {
  std::string block;
  size_t start = 0;
  // The <= visits the piece after the last CR LF. For "A=1\r\n" (size 5), "A=1" is kept, then the
  // empty piece at 5 is skipped, and start becomes 7, which ends the loop.
  while (start <= text.size()) {
    size_t end = text.find("\r\n", start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty()) {
      block.append(line);
      block.push_back('\0');
    }
    start = end + 2;
  }
  // Only a non-empty block gets the closing zero, so an empty text stays empty rather than
  // becoming one zero byte.
  if (!block.empty()) block.push_back('\0');
  return block;
}

int showCommandFor(std::string_view code) {
  constexpr std::array<int, 5> kModes{kShow, kHide, kMaximize, kShowMinimized, kShowMinNoActive};
  const auto number = smallNumber(code);
  // The code indexes the table: "2" gives kModes[2], which is kMaximize, 3. Unreadable or
  // out-of-range codes show.
  return number && *number >= 0 && *number < static_cast<int>(kModes.size()) ? kModes[*number] : kShow;
}

std::optional<unsigned> messageBoxIcon(std::string_view code) {
  constexpr std::array<unsigned, 4> kIcons{0x40, 0x20, 0x30, 0x10};  // information, question, warning, error
  const auto number = smallNumber(code);
  // Codes index the list in order, and "4" or "" give nullopt.
  if (!number || *number < 0 || *number >= static_cast<int>(kIcons.size())) return std::nullopt;
  return kIcons[*number];
}

std::optional<unsigned> messageBoxButtons(std::string_view code) {
  // abort-retry-ignore, OK, OK-cancel, retry-cancel, yes-no, yes-no-cancel
  constexpr std::array<unsigned, 6> kButtons{0x2, 0x0, 0x1, 0x5, 0x4, 0x3};
  const auto number = smallNumber(code);
  if (!number || *number < 0 || *number >= static_cast<int>(kButtons.size())) return std::nullopt;
  return kButtons[*number];
}

std::string messageBoxAnswerName(int answer) {
  switch (answer) {
    case 1: return "OK";
    case 2: return "CANCEL";
    case 3: return "ABORT";
    case 4: return "RETRY";
    case 5: return "IGNORE";
    case 6: return "YES";
    case 7: return "NO";
  }
  // Any other answer, 0 included, gets the empty name.
  return {};
}

unsigned balloonSeconds(std::string_view text) {
  const auto number = smallNumber(text);
  // Unreadable text counts as 0 and so lands on the 10-second floor. For example, "60" is lowered
  // to 30 and "17" stays 17.
  const int seconds = number.value_or(0);
  return seconds < 10 ? 10u : seconds > 30 ? 30u : static_cast<unsigned>(seconds);
}

std::string serviceStateName(uint32_t state) {
  constexpr std::array<const char*, 7> kNames{"STOPPED",          "STARTING",      "STOPPING", "RUNNING",
                                              "CONTINUE_PENDING", "PAUSE_PENDING", "PAUSED"};
  // States start at 1, so state 4 maps to kNames[3], "RUNNING". State 0 and states above 7 read as
  // not installed.
  return state >= 1 && state <= kNames.size() ? kNames[state - 1] : "NOTINSTALLED";
}

uint32_t scheduledTaskFlags(std::string_view interactiveAndLogon, std::string_view connectedOnly) {
  constexpr uint32_t kInteractive = 0x1, kRunOnlyIfLoggedOn = 0x2000, kRunIfConnectedToInternet = 0x400;
  const size_t bar = interactiveAndLogon.find('|');
  const std::string_view interactive = interactiveAndLogon.substr(0, bar);
  // Only the text before '|' is the interactive part. The part after it, "TRUE" when there is no
  // bar, goes through TextToBool, while the interactive part and P8 must equal "TRUE" exactly. For
  // example, "TRUE|FALSE" gives only the interactive bit.
  const std::string_view loggedOn = bar == std::string_view::npos ? "TRUE" : interactiveAndLogon.substr(bar + 1);
  uint32_t flags = TextToBool(loggedOn) ? kRunOnlyIfLoggedOn : 0;
  if (interactive == "TRUE") flags |= kInteractive;
  if (connectedOnly == "TRUE") flags |= kRunIfConnectedToInternet;
  return flags;
}

namespace {

// "h:mm AM", "h:mm PM", "hh:mm" (24 hours), optional seconds.
std::optional<std::pair<uint16_t, uint16_t>> readTime(std::string_view text) {
  // Upper-casing first lets "pm" match the "PM" suffix.
  const std::string upper = toUpperAscii(text);
  std::string_view rest = upper;
  while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
  while (!rest.empty() && rest.back() == ' ') rest.remove_suffix(1);
  int hour = 0, minute = 0;
  auto [afterHour, hourError] = std::from_chars(rest.data(), rest.data() + rest.size(), hour);
  // The hour must be followed by a colon, so "9" alone or "not a time" fail.
  if (hourError != std::errc() || afterHour == rest.data() + rest.size() || *afterHour != ':') return std::nullopt;
  rest = rest.substr(afterHour - rest.data() + 1);
  auto [afterMinute, minuteError] = std::from_chars(rest.data(), rest.data() + rest.size(), minute);
  // The minute must be exactly two digits, so "9:5 AM" fails.
  if (minuteError != std::errc() || afterMinute - rest.data() != 2) return std::nullopt;
  rest = rest.substr(afterMinute - rest.data());
  if (!rest.empty() && rest.front() == ':') {
    int seconds = 0;
    auto [afterSeconds, secondsError] = std::from_chars(rest.data() + 1, rest.data() + rest.size(), seconds);
    // Seconds must be two digits, which is three characters counted from their colon. They are
    // range-checked, then dropped.
    if (secondsError != std::errc() || afterSeconds - rest.data() != 3 || seconds > 59) return std::nullopt;
    rest = rest.substr(3);
  }
  while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
  if (minute > 59) return std::nullopt;
  if (rest.empty()) {
    if (hour > 23) return std::nullopt;
  } else if (rest == "AM" || rest == "PM") {
    if (hour < 1 || hour > 12) return std::nullopt;
    // 12 AM becomes 0 and 12 PM stays 12. For example, 9:30 PM gives 9 % 12 + 12 = 21.
    hour = hour % 12 + (rest == "PM" ? 12 : 0);
  } else {
    return std::nullopt;
  }
  return std::pair<uint16_t, uint16_t>(static_cast<uint16_t>(hour), static_cast<uint16_t>(minute));
}

}  // namespace

TaskTrigger scheduledTaskTrigger(std::string_view atStart, std::string_view atLogon, std::string_view weekly,
                                 std::string_view days, std::string_view startTime) {
  TaskTrigger trigger;
  if (weekly == "TRUE") {
    // An unreadable time leaves the default 0:00.
    if (auto time = readTime(startTime)) std::tie(trigger.hour, trigger.minute) = *time;
    constexpr std::array<std::pair<const char*, uint16_t>, 7> kDays{{{"monday", 2},
                                                                     {"tuesday", 4},
                                                                     {"wednesday", 8},
                                                                     {"thursday", 16},
                                                                     {"friday", 32},
                                                                     {"saturday", 64},
                                                                     {"sunday", 1}}};
    const std::string lower = toLowerAscii(std::string(days));
    trigger.kind = TaskTrigger::Kind::Daily;
    // Only the first name found in table order sets a day, with Monday first and Sunday last.
    // "saturday, SUNDAY" gives only Saturday, 64, and "Every Tuesday and Friday" gives only
    // Tuesday, 4. Text with no day name stays Daily.
    for (const auto& [name, bit] : kDays) {
      if (lower.find(name) == std::string::npos) continue;
      trigger.kind = TaskTrigger::Kind::Weekly;
      trigger.days = bit;
      break;
    }
  }
  // Log-on and then system start override the kind but keep any days and time already read. System
  // start wins when both are "TRUE".
  if (atLogon == "TRUE") trigger.kind = TaskTrigger::Kind::AtLogon;
  if (atStart == "TRUE") trigger.kind = TaskTrigger::Kind::AtSystemStart;
  return trigger;
}

std::string taskComputerName(std::string_view computer) {
  // The empty name and names already starting with two backslashes pass through unchanged.
  if (computer.empty() || computer.substr(0, 2) == "\\\\") return std::string(computer);
  return "\\\\" + std::string(computer);
}

}  // namespace kox

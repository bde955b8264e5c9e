/*
 * Holds the fixed table of recorded commands and the helpers that build their installer property
 * names. Each entry pairs a command name with a constant array of value properties, so every span
 * in the table points at static storage that lives for the whole program. Lookups walk the table
 * in its declared order and compare names exactly.
 */
#include "engine/script/recorded_command_table.h"

#include <array>

namespace kox {
namespace {

using R = ValueRule;

// Rows are {property number, source parameter, translation slot, rule}. For example, {5, 10, 5,
// TildeAsNull} in kInstallService records parameter 10, translated with slot 5, as "P<header>_5",
// with every "~" turned into "$NULL$".
constexpr ValueProperty kTargetFolderP3[] = {{1, 3, 0, R::PathValue}};
constexpr ValueProperty kOdbcDriver[] = {{1, 4, 0, R::PathValue}};
constexpr ValueProperty kInstallService[] = {
    {1, 2, 0, R::PathValue},  {2, 4, 1, R::PathValue},   {3, 5, 2, R::PathValue},
    {4, 9, 4, R::PathValue},  {5, 10, 5, R::TildeAsNull}, {6, 13, 0, R::PathValue},
    {7, 14, 0, R::PathValue}, {8, 15, 0, R::PathValue},  {9, 6, 3, R::PathValue},
};
constexpr ValueProperty kControlService[] = {{1, 1, 1, R::PathValue}, {2, 2, 0, R::PathValue}};
constexpr ValueProperty kWriteRegistry[] = {
    {1, 3, 0, R::OnlyWithReference}, {2, 4, 0, R::OnlyWithReference}, {3, 5, 0, R::OnlyWithReference}};
constexpr ValueProperty kCreateFileType[] = {
    {1, 1, 1, R::PathValue}, {2, 2, 0, R::PathValue}, {3, 3, 2, R::PathValue},
    {4, 4, 0, R::PathValue}, {5, 5, 0, R::PathValue}};
constexpr ValueProperty kShortcut[] = {
    {1, 3, 0, R::PathValue}, {2, 1, 0, R::PathValue}, {3, 5, 0, R::PathValue}, {4, 6, 0, R::PathValue}};
constexpr ValueProperty kFirstParameter[] = {{1, 1, 0, R::PathValue}};
constexpr ValueProperty kCopyMove[] = {{1, 1, 0, R::PathValue}, {2, 3, 0, R::PathValue}};
constexpr ValueProperty kEditIni[] = {
    {1, 1, 0, R::PathValue}, {2, 4, 0, R::PathValue}, {3, 5, 0, R::PathValue}, {4, 6, 0, R::PathValue}};
constexpr ValueProperty kSetEnvironment[] = {{1, 2, 0, R::PathValue}};

// Raise the size 16 together with any new row; with fewer rows the remaining entries would be
// value-initialised and have empty names. An entry with {} records no values.
constexpr std::array<RecordedCommand, 16> kRecorded{{
    {"Install Files", kTargetFolderP3, true, RecordedList::None},
    {"Install Assembly", kTargetFolderP3, true, RecordedList::None},
    {"Install ODBC Driver", kOdbcDriver, true, RecordedList::None},
    {"Install Service", kInstallService, true, RecordedList::None},
    {"Control Service", kControlService, false, RecordedList::None},
    {"Create ODBC DSN", {}, false, RecordedList::None},
    {"Write Registry", kWriteRegistry, false, RecordedList::None},
    {"Create File Type", kCreateFileType, false, RecordedList::None},
    {"Advertised File Type", {}, false, RecordedList::ProgId},
    {"Create Shortcut", kShortcut, false, RecordedList::Shortcut},
    {"Advertised Shortcut", kShortcut, false, RecordedList::Shortcut},
    {"Create Folder", kFirstParameter, false, RecordedList::None},
    {"Copy/Move Local Files", kCopyMove, false, RecordedList::None},
    {"Delete Files", kFirstParameter, false, RecordedList::None},
    {"Edit INI File", kEditIni, false, RecordedList::None},
    {"Set Environment", kSetEnvironment, false, RecordedList::None},
}};

}  // namespace

std::span<const RecordedCommand> recordedCommands() { return kRecorded; }

// Linear search in table order; a name that differs only in case gives nullptr.
const RecordedCommand* findRecordedCommand(std::string_view name) {
  for (const RecordedCommand& command : kRecorded)
    if (command.name == name) return &command;
  return nullptr;
}

// For header "X1" this gives "AX1", and valueProperty("X1", 3) gives "PX1_3".
std::string activationProperty(std::string_view header) { return "A" + std::string(header); }

std::string valueProperty(std::string_view header, int number) {
  return "P" + std::string(header) + "_" + std::to_string(number);
}

}  // namespace kox

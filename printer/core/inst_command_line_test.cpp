/*
 * Checks InstCommandLine against a table of argument lists, each parsed over preset settings-file
 * values. Then checks what ParseCommandLine passes to ParseParam, and how settingsPathFor builds
 * the settings path.
 */
#include "printer/core/inst_command_line.h"

#include <gtest/gtest.h>

namespace kox::printer {
namespace {

// Collects the five results of one parse, so that each table row compares field by field.
struct Parsed {
  std::string printer, port;
  bool silent, noLog, uninstall;
};

// Settings-file values come first; the command line overrides them.
Parsed parse(const std::vector<std::string>& args) {
  InstCommandLine line;
  // A result that still shows "From Ini" or "INI:" means no argument touched that field.
  line.printerName = "From Ini";
  line.portName = "INI:";
  ParseCommandLine(line, args);
  return {line.printerName, line.portName, line.silent, line.noLogFile, line.uninstall};
}

TEST(InstCommandLine, SwitchTable) {
  struct Case {
    std::vector<std::string> args;
    Parsed expected;
  };
  // Each row gives the arguments and the expected fields. For example, in
  // {"-o","COM1:","-o","COM2:"} the second -o makes the port pending again, so COM2: overwrites
  // COM1:.
  const Case cases[] = {
      {{}, {"From Ini", "INI:", false, false, false}},
      {{"-s"}, {"From Ini", "INI:", true, false, false}},
      {{"/S"}, {"From Ini", "INI:", true, false, false}},
      {{"-L"}, {"From Ini", "INI:", false, true, false}},
      {{"/l"}, {"From Ini", "INI:", false, true, false}},
      {{"-u"}, {"From Ini", "INI:", false, false, true}},
      {{"/U"}, {"From Ini", "INI:", false, false, true}},
      // Words must match whole: these are ignored flags.
      {{"-silent"}, {"From Ini", "INI:", false, false, false}},
      {{"-ul"}, {"From Ini", "INI:", false, false, false}},
      {{"-"}, {"From Ini", "INI:", false, false, false}},
      // The sample script's calls; "d" is not a switch.
      {{"-u", "Norvale Document Converter", "-s"}, {"Norvale Document Converter", "INI:", true, false, true}},
      {{"-d", "Norvale Document Converter", "-s"}, {"Norvale Document Converter", "INI:", true, false, false}},
      {{"-o", "LPT2:"}, {"From Ini", "LPT2:", false, false, false}},
      {{"/O", "LPT2:", "My Printer"}, {"My Printer", "LPT2:", false, false, false}},
      // A flag cancels the pending port: LPT2: is the printer name.
      {{"-o", "-s", "LPT2:"}, {"LPT2:", "INI:", true, false, false}},
      {{"-o", "-d", "LPT2:"}, {"LPT2:", "INI:", false, false, false}},
      // Two plain values: the second is the printer name.
      {{"First", "Second"}, {"Second", "INI:", false, false, false}},
      {{"-o", "COM1:", "-o", "COM2:"}, {"From Ini", "COM2:", false, false, false}},
      {{"-o", ""}, {"From Ini", "", false, false, false}},
      {{"-o"}, {"From Ini", "INI:", false, false, false}},
      {{"-s", "-l", "-u", "P"}, {"P", "INI:", true, true, true}},
  };
  for (const Case& c : cases) {
    std::string label;
    // The bracketed arguments label each failure, so an empty argument shows as [] and a row with
    // no arguments shows nothing.
    for (const auto& a : c.args) label += "[" + a + "]";
    const Parsed got = parse(c.args);
    EXPECT_EQ(got.printer, c.expected.printer) << label;
    EXPECT_EQ(got.port, c.expected.port) << label;
    EXPECT_EQ(got.silent, c.expected.silent) << label;
    EXPECT_EQ(got.noLog, c.expected.noLog) << label;
    EXPECT_EQ(got.uninstall, c.expected.uninstall) << label;
  }
}

TEST(InstCommandLine, ParseParamSeesFlagsStrippedAndTheLastArgument) {
  struct Recorder : CCommandLineInfo {
    std::vector<std::tuple<std::string, bool, bool>> calls;
    void ParseParam(const std::string& p, bool f, bool l) override { calls.emplace_back(p, f, l); }
  } recorder;
  // Expected calls: "-" strips to an empty flagged parameter, while "" has no leading character
  // and stays plain; only the fourth call is marked last.
  ParseCommandLine(recorder, {"/a", "b", "-", ""});
  using Call = std::tuple<std::string, bool, bool>;
  EXPECT_EQ(recorder.calls,
            (std::vector<Call>{{"a", true, false}, {"b", false, false}, {"", true, false}, {"", false, true}}));
}

TEST(SettingsPath, LastThreeCharactersBecomeIni) {
  EXPECT_EQ(settingsPathFor("C:\\Driver\\Install.exe"), "C:\\Driver\\Install.ini");
  EXPECT_EQ(settingsPathFor("C:\\Driver\\INSTALL.EXE"), "C:\\Driver\\INSTALL.ini");
  // Three characters are cut wherever the dot is: "C:\a.x" loses "a.x" and gives "C:\ini".
  EXPECT_EQ(settingsPathFor("C:\\a.x"), "C:\\ini");  // characters, not an extension
  EXPECT_EQ(settingsPathFor("ab"), "ini");
}

}  // namespace
}  // namespace kox::printer

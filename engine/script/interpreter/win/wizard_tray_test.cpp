// "System Tray" on the wizard's real windows: minimising to the tray puts the
// wizard in tray mode, so a page shown meanwhile waits for the restore, and
// restoring brings that page on screen.
#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <memory>

#include "engine/dialogs/form_text.h"
#include "engine/dialogs/win/dialog_engine.h"
#include "engine/dialogs/win/pool_template.h"
#include "engine/script/command/testing/test_command_context.h"
#include "engine/script/interpreter/win/wizard_windows.h"
#include "engine/script/processes/process_commands.h"

namespace kox {
namespace {

// Finds a command handler by its registered name, and returns nullptr when no entry matches.
CommandHandler handler(const std::string& name) {
  for (const CommandEntry& entry : processCommands())
    if (name == entry.name) return entry.handler;
  return nullptr;
}

// Two minimal forms in text form, which are turned into binary form files below.
constexpr char kPage[] = R"(object Page: TPage
  Caption = 'Page'
  ClientWidth = 300
  ClientHeight = 150
end
)";
constexpr char kOtherPage[] = R"(object Other: TOther
  Caption = 'Other'
  ClientWidth = 200
  ClientHeight = 100
end
)";

void systemTray(std::vector<std::string> parameters) {
  testing::TestCommandContext context("System Tray", std::move(parameters));
  handler("System Tray")(context);
}

TEST(WizardTray, SystemTrayMinimisesIntoTrayModeAndRestoresThePendingPage) {
  char temp[MAX_PATH];
  GetTempPathA(MAX_PATH, temp);
  const std::string folder = std::string(temp) + "kox_wizard_tray_test\\";
  CreateDirectoryA(folder.c_str(), nullptr);
  // Each form is written as a binary .dfm file beside an empty .koxf file of the same name.
  for (const auto& [name, text] : {std::pair{"page.dfm", kPage}, std::pair{"other.dfm", kOtherPage}}) {
    const std::vector<uint8_t> binary = formTextToBinary(text);
    std::ofstream(folder + name, std::ios::binary).write(reinterpret_cast<const char*>(binary.data()), binary.size());
    std::ofstream(folder + name + ".koxf", std::ios::binary);
  }
  dialogEngine().init({folder, false, "Movies cannot be played."});
  dialogEngine().loadDialog("1", folder + "page.dfm");
  dialogEngine().loadDialog("2", folder + "other.dfm");
  // The wizard is created before WizardWindows and outlives it, because WizardWindows holds a
  // reference to it.
  auto wizard = std::make_unique<TPoolTemplate>(dialogEngine(), WizardSettings{});
  {
    // Registers itself as the engine windows for this block and unregisters when the block ends.
    WizardWindows windows(*wizard, [] { return std::string("Tray Demo"); }, "Tray Demo");
    wizard->prepare("1");
    wizard->showModeless("1");
    HWND first = dialogEngine().findDialog("1")->handle();
    ASSERT_TRUE(IsWindowVisible(first));

    // A first parameter of TRUE minimises the wizard to the tray, which hides the shown page and
    // shows the tray icon.
    systemTray({"TRUE", "FALSE", "FALSE", "FALSE"});
    EXPECT_TRUE(wizard->trayMode());
    EXPECT_TRUE(wizard->background().trayIconVisible());
    EXPECT_FALSE(IsWindowVisible(first));

    wizard->prepare("2");
    wizard->showModeless("2");  // waits for the restore
    HWND pending = dialogEngine().findDialog("2")->handle();
    EXPECT_FALSE(IsWindowVisible(pending));

    // A third parameter of TRUE restores the wizard, which brings the waiting page on screen.
    systemTray({"FALSE", "FALSE", "TRUE", "FALSE"});
    EXPECT_FALSE(wizard->trayMode());
    EXPECT_TRUE(IsWindowVisible(pending));
    EXPECT_EQ(wizard->visibleDialogHandle(), pending);
    EXPECT_TRUE(wizard->background().trayIconVisible());  // P3 leaves the icon

    // A fourth parameter of TRUE hides the tray icon and leaves the page on screen.
    systemTray({"FALSE", "FALSE", "FALSE", "TRUE"});
    EXPECT_FALSE(wizard->background().trayIconVisible());
    EXPECT_TRUE(IsWindowVisible(pending));
  }
  // Clean-up runs after the block, once WizardWindows has unregistered: first the dialogs, then
  // the wizard and the loaded forms, then the files and the folder.
  wizard->destroyAll();
  wizard.reset();
  dialogEngine().freeDialogs();
  for (const char* name : {"page.dfm", "page.dfm.koxf", "other.dfm", "other.dfm.koxf"})
    DeleteFileA((folder + name).c_str());
  RemoveDirectoryA(folder.c_str());
}

}  // namespace
}  // namespace kox

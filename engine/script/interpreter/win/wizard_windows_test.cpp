// The engine windows of an interactive run on real windows: a cancelled
// "Run Program" whose program goes on running is ended by the background
// window's immediate watchdog five seconds after the cancel.
#include "engine/script/interpreter/win/wizard_windows.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <memory>

#include "engine/dialogs/win/dialog_engine.h"
#include "engine/dialogs/win/pool_template.h"
#include "engine/script/command/testing/test_command_context.h"
#include "engine/script/processes/process_commands.h"

namespace kox {
namespace {

CommandHandler handler(const std::string& name) {
  for (const CommandEntry& entry : processCommands())
    if (name == entry.name) return entry.handler;
  return nullptr;
}

TEST(WizardWindows, TheImmediateWatchdogEndsACancelledProgramRun) {
  char temp[MAX_PATH];
  GetTempPathA(MAX_PATH, temp);
  dialogEngine().init({std::string(temp), false, "Movies cannot be played."});
  auto wizard = std::make_unique<TPoolTemplate>(dialogEngine(), WizardSettings{});
  {
    WizardWindows windows(*wizard, [] { return std::string("Watchdog Demo"); }, "Watchdog Demo");
    ASSERT_EQ(&engineWindows(), &windows);

    testing::TestCommandContext context("Run Program", {KOX_PROCESS_HELPER, "TRUE", "--sleep 15000", "TRUE", "Exit"});
    context.variables().Put("ABORTONERROR", "FALSE");
    // An earlier failure: the run stays quiet (no "Setup cancelled" box to answer).
    context.variables().Put("ABORTEDONERROR", "TRUE");
    int steps = 0;
    DWORD cancelledAt = 0;
    context.onWaitStep = [&] {
      // The interpreter's wait step: one message, waiting for one.
      MSG message;
      if (!PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        WaitMessage();
        if (!PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) return;
      }
      TranslateMessage(&message);
      DispatchMessageA(&message);
      if (++steps == 2) {
        // As the page's cancel button does, with a message to end the wait for one.
        context.variables().Put("KELD_IsCancelled", "TRUE");
        cancelledAt = GetTickCount();
        PostThreadMessageA(GetCurrentThreadId(), WM_NULL, 0, 0);
      }
    };
    // Messages keep coming while the program runs (the page's poll timer).
    const UINT_PTR timer = SetTimer(nullptr, 0, 200, nullptr);
    handler("Run Program")(context);
    KillTimer(nullptr, timer);
    const DWORD took = GetTickCount() - cancelledAt;
    EXPECT_EQ(context.readVariable("EXIT"), "-314");
    EXPECT_GE(took, 4500u);
    EXPECT_LT(took, 9000u);  // not the program's 15 s
    EXPECT_FALSE(wizard->background().watchdogRunning(WatchedWorker::RunApp));
  }
  EXPECT_EQ(dynamic_cast<WizardWindows*>(&engineWindows()), nullptr);  // uninstalled with it
  wizard->destroyAll();
  wizard.reset();
  dialogEngine().freeDialogs();
}

}  // namespace
}  // namespace kox

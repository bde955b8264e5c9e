// "Extract 7Zip Archive" through the CommandContext test double, over the real
// kox.lib and archives 7-Zip made at build time.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>

#include "engine/base/error.h"
#include "engine/media/media_commands.h"
#include "engine/script/command/long_operation_wait.h"
#include "engine/script/command/testing/recording_engine_windows.h"
#include "engine/script/command/testing/test_command_context.h"

namespace kox {
namespace {

namespace fs = std::filesystem;
using testing::TestCommandContext;

// The folder holding the 7-Zip fixtures and the "tree" folder they were made from.
const fs::path kFixtures = KOX_FIXTURES;

// The engine's wait step: handle one window message, sleeping in the queue
// until one arrives, so a worker that forgets to wake the main thread hangs
// the test.
void handleOneMessage() {
  MSG message;
  // Takes a queued message at once if there is one; otherwise it blocks in WaitMessage and then
  // takes at most one.
  if (!PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
    WaitMessage();
    if (!PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) return;
  }
  TranslateMessage(&message);
  DispatchMessageA(&message);
}

std::string readText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class Extract7ZipCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    // The counter plus the process id gives each test its own root, and remove_all clears what an
    // earlier run left there.
    static int counter = 0;
    root = fs::temp_directory_path() /
           ("kox-extract-command-test-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(counter++));
    fs::remove_all(root);
    context.onWaitStep = handleOneMessage;
    // Paths and password come through variable references, as scripts write them.
    context.variables().Put("FIXTURES", kFixtures.string());
    context.variables().Put("TARGET", (root / "out").string());
    context.variables().Put("PASS", "Secret");
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }
  void parameters(const std::string& archive, const std::string& password, const char* keepFolders,
                  const char* replace, const std::string& result = "OUTCOME") {
    // The archive and target go in as variable references, and the order matches the command's
    // parameters 1 to 6.
    context.setParameters({"$FIXTURES$\\" + archive + ".7z", "$TARGET$", result, password, keepFolders, replace});
  }
  fs::path root;
  TestCommandContext context{"Extract 7Zip Archive"};
  testing::RecordingEngineWindows windows;
};

// Only one media command exists, and it is bound to extract7ZipArchive.
TEST_F(Extract7ZipCommand, IsTheMediaFamilysCommand) {
  auto commands = mediaCommands();
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_STREQ(commands[0].name, "Extract 7Zip Archive");
  EXPECT_EQ(commands[0].handler, &extract7ZipArchive);
}

// Each case extracts into a fresh root. A wrong password on an archive with plain headers fails at
// extraction ("#1003"); with encrypted headers it fails at listing, which gives the listing error
// text.
TEST_F(Extract7ZipCommand, StoresSuccessOrTheErrorText) {
  struct Case {
    const char* archive;
    const char* password;
    const char* outcome;
  } cases[] = {
      {"lzma2", "", "SUCCESS"},
      // Every other method and filter 7-Zip writes into a .7z.
      {"bzip2", "", "SUCCESS"},
      {"ppmd", "", "SUCCESS"},
      {"deflate64", "", "SUCCESS"},
      {"arm64_delta", "", "SUCCESS"},
      {"bcj2", "", "SUCCESS"},
      {"aes", "$PASS$", "SUCCESS"},
      {"aes", "wrong", "#1003"},
      {"aes_header", "wrong", "The archive cannot be opened: unsupported archive or incorrect password"},
      {"none", "", "The archive file was not found"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.archive) + " / " + c.password);
    fs::remove_all(root);
    parameters(c.archive, c.password, "TRUE", "TRUE");
    extract7ZipArchive(context);
    EXPECT_EQ(context.readVariable("OUTCOME"), c.outcome);
    if (std::string(c.outcome) == "SUCCESS") {
      EXPECT_EQ(readText(root / "out" / "sub" / "deeper" / "notes.txt"),
                readText(kFixtures / "tree" / "sub" / "deeper" / "notes.txt"));
    }
    // An ordinary failure does not set ABORTEDONERROR.
    EXPECT_EQ(context.readVariable("ABORTEDONERROR"), "");  // an ordinary failure goes on
  }
  // The result is written with the command's context, under the upper-cased name.
  parameters("copy", "", "TRUE", "TRUE", "fresh");
  extract7ZipArchive(context);
  auto writes = context.writes();
  ASSERT_FALSE(writes.empty());
  EXPECT_EQ(writes.back().name, "FRESH");
  EXPECT_EQ(writes.back().value, "SUCCESS");
  EXPECT_EQ(writes.back().context, "Extract 7Zip Archive Action");
}

TEST_F(Extract7ZipCommand, FolderAndReplaceParameters) {
  fs::create_directories(root / "out");
  std::ofstream(root / "out" / "readme.txt") << "old";
  // With both flags false, files land flat in out: the old readme.txt is kept, notes.txt sits at
  // the top, and there is no sub folder.
  parameters("copy", "", "FALSE", "FALSE");
  extract7ZipArchive(context);
  EXPECT_EQ(context.readVariable("OUTCOME"), "SUCCESS");
  EXPECT_EQ(readText(root / "out" / "readme.txt"), "old");
  EXPECT_TRUE(fs::exists(root / "out" / "notes.txt"));
  EXPECT_FALSE(fs::exists(root / "out" / "sub"));

  // "-1" and "true" both count as true flags, so the tree is kept and readme.txt is replaced.
  parameters("copy", "", "-1", "true");
  extract7ZipArchive(context);
  EXPECT_EQ(context.readVariable("OUTCOME"), "SUCCESS");
  EXPECT_EQ(readText(root / "out" / "readme.txt"), readText(kFixtures / "tree" / "readme.txt"));
  EXPECT_TRUE(fs::exists(root / "out" / "sub" / "deeper" / "notes.txt"));
}

TEST_F(Extract7ZipCommand, ReportsProgressPerFileUpToOneHundred) {
  parameters("lzma", "", "TRUE", "TRUE", "");
  extract7ZipArchive(context);
  auto progress = context.progress();
  ASSERT_FALSE(progress.empty());
  for (const auto& report : progress) {
    EXPECT_GE(report.position, 1);
    EXPECT_LE(report.position, 100);
    EXPECT_EQ(report.minimum, 0);
    EXPECT_EQ(report.maximum, 100);
    // Each report's text carries its own position followed by the default suffix.
    EXPECT_NE(report.text.find(", " + std::to_string(report.position) + "% complete"), std::string::npos);
  }
  // The last report reaches 100.
  EXPECT_EQ(progress.back().position, 100);
  EXPECT_GT(context.waitSteps(), 0);  // the wait went through the context's step
  // No result variable: nothing written.
  EXPECT_TRUE(context.writes().empty());
}

// Cancels at the first progress report, as the dialog's cancel button would
// (the flag, then a message for the main thread), and holds the worker until
// the wait has told it to stop, so the cancel always lands in the middle of
// the work.
class CancelAtFirstFile {
 public:
  explicit CancelAtFirstFile(TestCommandContext& context) : mainThread_(GetCurrentThreadId()) {
    context.onProgress = [this, &context](const testing::RecordedProgress&) {
      std::unique_lock<std::mutex> lock(mutex_);
      // Only the first report cancels; later reports return at once.
      if (cancelled_) return;
      cancelled_ = true;
      lock.unlock();
      // Sets the cancel variable, then posts WM_NULL so that the main thread's WaitMessage wakes
      // up and sees it.
      context.variables().Put("KELD_IsCancelled", "TRUE");
      PostThreadMessageA(mainThread_, WM_NULL, 0, 0);
      lock.lock();
      // Holds the worker until the KELD_LastActiveTick write shows that the wait has acted, with
      // 20 seconds at most.
      stopped_.wait_for(lock, std::chrono::seconds(20), [this] { return told_; });
    };
    context.onWrite = [this](const testing::RecordedWrite& write) {
      // This write stands for the wait having told the worker to stop.
      if (write.name != "KELD_LastActiveTick") return;
      std::lock_guard<std::mutex> lock(mutex_);
      told_ = true;
      stopped_.notify_all();
    };
  }

 private:
  DWORD mainThread_;
  std::mutex mutex_;
  std::condition_variable stopped_;
  bool cancelled_ = false;
  bool told_ = false;
};

TEST_F(Extract7ZipCommand, CancelWithAbortOnErrorEndsTheScript) {
  CancelAtFirstFile cancel(context);
  // The delegate tick is copied to KELD_LastActiveTick when the cancel is handled.
  context.variables().Put("KELD_LastDelegateTick", "4242");
  parameters("copy", "", "TRUE", "TRUE");
  EXPECT_THROW(extract7ZipArchive(context), ScriptEndRequest);
  EXPECT_EQ(context.readVariable("KELD_LastActiveTick"), "4242");
  ASSERT_EQ(windows.messages.size(), 1u);
  EXPECT_EQ(windows.messages[0].text, "Setup cancelled");
  // The expected order of window calls: the watchdog is started and stopped, then the taskbar
  // shows the error around the message box.
  EXPECT_EQ(windows.calls, (std::vector<std::string>{"start watchdog", "stop watchdog", "taskbar error", "message",
                                                     "taskbar restored"}));
  // Even when the script ends, the result variable gets the cancel code.
  EXPECT_EQ(context.readVariable("OUTCOME"), "#1007");
}

TEST_F(Extract7ZipCommand, CancelWithoutAbortOnErrorGoesOn) {
  CancelAtFirstFile cancel(context);
  context.variables().Put("ABORTONERROR", "FALSE");
  // An earlier "SUCCESS" must be overwritten by the cancel code.
  context.variables().Put("OUTCOME", "SUCCESS");  // from an earlier run
  parameters("copy", "", "TRUE", "TRUE");
  extract7ZipArchive(context);
  EXPECT_EQ(context.readVariable("ABORTEDONERROR"), "TRUE");
  EXPECT_EQ(context.readVariable("OUTCOME"), "#1007");
  EXPECT_EQ(windows.messages.size(), 1u);
  bool abortContext = false;
  for (const auto& write : context.writes())
    if (write.name == "ABORTEDONERROR") abortContext = write.context == "Cancel at Extract-7Zip Time";
  EXPECT_TRUE(abortContext);
  // Not all three files exist, so the extraction stopped partway.
  EXPECT_FALSE(fs::exists(root / "out" / "bin" / "tool.exe") && fs::exists(root / "out" / "readme.txt") &&
               fs::exists(root / "out" / "sub" / "deeper" / "notes.txt"));
}

}  // namespace
}  // namespace kox

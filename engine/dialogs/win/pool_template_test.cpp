// The wizard host on real windows: progress pages following the workers'
// variables, custom results, positioning, and the cancel watchdogs of the
// background window ending real threads.
#include "engine/dialogs/win/pool_template.h"

#include <gtest/gtest.h>

#include <commctrl.h>

#include <atomic>
#include <fstream>

#include "engine/dialogs/form_text.h"
#include "engine/dialogs/win/control_access.h"
#include "engine/script/interpreter/progress.h"

namespace kox {
namespace {

// Form text that writeForm turns into a binary form. The tests expect Bar and Gauge1 to receive
// progress numbers, Status the progress text, Percent the value of the PCT variable, and Stage's
// caption the expanded STAGE variable. btnRepair is the custom button that ends a waiting page.
constexpr char kProgressPage[] = R"(object Progress: TProgress
  Caption = 'Installing'
  ClientWidth = 400
  ClientHeight = 200
  object Bar: TProgressBar
    Left = 8
    Top = 8
    Width = 380
    Height = 17
    Tag = 1
  end
  object Percent: TProgressBar
    Left = 8
    Top = 40
    Width = 380
    Height = 17
    Tag = 100
    Hint = 'PCT'
  end
  object Gauge1: TGauge
    Left = 8
    Top = 70
    Width = 380
    Height = 17
    Tag = 1
  end
  object Status: TStaticText
    Left = 8
    Top = 100
    Width = 380
    Height = 17
    Tag = 1
  end
  object Stage: TLabel
    Left = 8
    Top = 130
    Width = 380
    Height = 17
    Caption = 'Stage $STAGE$'
  end
  object btnRepair: TButton
    Left = 8
    Top = 160
    Width = 75
    Height = 25
    Caption = 'Repair'
    Tag = 5
  end
end
)";

// A page with no controls, 300 by 150 rather than 400 by 200, so that positioning treats it as a
// page of another size.
constexpr char kSmallPage[] = R"(object Small: TSmall
  Caption = 'Small'
  ClientWidth = 300
  ClientHeight = 150
end
)";

// Tree1 is expected to write the chosen folder into PICKED, and List1 the chosen file into FILE.
constexpr char kBrowsePage[] = R"(object Browse: TBrowse
  Caption = 'Browse'
  ClientWidth = 400
  ClientHeight = 300
  object Tree1: TPTShellTree
    Left = 8
    Top = 8
    Width = 180
    Height = 200
    Tag = 1
    Hint = 'PICKED'
  end
  object List1: TPTShellList
    Left = 200
    Top = 8
    Width = 180
    Height = 200
    Hint = 'FILE'
  end
end
)";

// Each test starts with a cleared variable store and its own temporary folder. In it, the progress
// form is loaded under keys "1" and "2" (same size) and the small form under "3", and a new host
// is built over the engine.
class PoolTemplateTest : public ::testing::Test {
 protected:
  // The engine is initialised and the forms are loaded before the host is built, because a host
  // sees only the pages loaded when it was made (see the browse test).
  void SetUp() override {
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    folder_ = std::string(temp) + "kox_pool_template_test\\";
    CreateDirectoryA(folder_.c_str(), nullptr);
    variableStore().Clear();
    dialogEngine().init({folder_, false, "Movies cannot be played."});
    writeForm("progress.dfm", kProgressPage);
    writeForm("small.dfm", kSmallPage);
    dialogEngine().loadDialog("1", folder_ + "progress.dfm");
    dialogEngine().loadDialog("2", folder_ + "progress.dfm");
    dialogEngine().loadDialog("3", folder_ + "small.dfm");
    host_ = std::make_unique<TPoolTemplate>(dialogEngine(), WizardSettings{});
  }
  // Windows are destroyed before the engine frees its dialogs. The delegated-progress flag is a
  // global, so it is reset here; left on, it would make the next test's page poll the variables.
  void TearDown() override {
    host_->destroyAll();
    host_.reset();
    dialogEngine().freeDialogs();
    for (const std::string& name : written_) DeleteFileA((folder_ + name).c_str());
    RemoveDirectoryA(folder_.c_str());
    delegatedProgress() = false;
    variableStore().Clear();
  }

  // Writes the binary form and an empty companion file whose name ends in ".koxf". Both names are
  // recorded so TearDown deletes them before removing the folder.
  void writeForm(const std::string& name, const char* text) {
    const std::vector<uint8_t> binary = formTextToBinary(text);
    std::ofstream(folder_ + name, std::ios::binary).write(reinterpret_cast<const char*>(binary.data()), binary.size());
    std::ofstream(folder_ + name + ".koxf", std::ios::binary);
    written_.push_back(name);
    written_.push_back(name + ".koxf");
  }
  // Handles window messages for a while (timers fire in between).
  static void pump(DWORD ms) {
    // The loop compares the signed difference of unsigned ticks, so it still ends when
    // GetTickCount wraps. For example, with end 10 and tick 0xFFFFFFF0 the difference is 26, which
    // is positive.
    const DWORD end = GetTickCount() + ms;
    while (static_cast<int>(end - GetTickCount()) > 0) {
      MSG message;
      while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
      }
      // Sleeps up to 20 ms or until input arrives, so the loop does not spin while it waits for
      // timers.
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    }
  }
  // Dereferences the lookups directly, so the key must be loaded and the control must exist on
  // that page.
  DialogControl& control(const char* key, const char* name) { return *dialogEngine().findDialog(key)->findControl(name); }
  void set(const char* name, const std::string& value) { variableStore().Put(name, value); }

  std::string folder_;
  std::vector<std::string> written_;
  std::unique_ptr<TPoolTemplate> host_;
};

// A modeless page shows, then mirrors the progress variables only while delegatedProgress() is
// set. A cancel set through kIsCancelledVariable comes back as kCancelledVariable.
TEST_F(PoolTemplateTest, AModelessPageFollowsTheWorkerVariablesOnEveryPoll) {
  set("STAGE", "one");
  set("PCT", "40");
  // prepare creates the page's window; showModeless then returns that window's handle as an
  // integer.
  host_->prepare("1");
  const uintptr_t handle = host_->showModeless("1");
  EXPECT_EQ(handle, reinterpret_cast<uintptr_t>(dialogEngine().findDialog("1")->handle()));
  EXPECT_TRUE(IsWindowVisible(dialogEngine().findDialog("1")->handle()));

  // A worker reports 1 GiB of 4 GiB: the bar counts in KiB.
  set(kProgressMaxVariable, "4294967296");
  set(kProgressMinVariable, "0");
  set(kProgressVariable, "1073741824");
  set(kProgressTextVariable, "copying big.dat");
  set("STAGE", "two");
  set("PCT", "abc");
  set(kIsCancelledVariable, "FALSE");
  // The flag is set after all the variables, so the first poll already sees the complete set.
  delegatedProgress() = true;
  // Pumping gives the page's timer its chance; the test expects at least one poll within 1.3
  // seconds.
  pump(1300);
  // The bar counts in KiB: 4294967296 / 1024 = 4194304 for the maximum and 1073741824 / 1024 =
  // 1048576 for the position.
  EXPECT_EQ(rangeMax(control("1", "Bar")), 4194304);
  EXPECT_EQ(position(control("1", "Bar")), 1048576);
  EXPECT_EQ(windowText(control("1", "Status").window), "copying big.dat");
  EXPECT_EQ(windowText(control("1", "Stage").window), "Stage two");
  EXPECT_EQ(position(control("1", "Percent")), 100);  // not a number: full
  // kIsCancelledVariable is "FALSE", and the poll copies it into kCancelledVariable.
  EXPECT_EQ(variableStore().Get(kCancelledVariable), "FALSE");

  // The user's cancel reaches the worker at the next poll; a marquee comes and goes.
  set(kIsCancelledVariable, "TRUE");
  set("PROGRESSMODE", "MARQUEE");
  set("PCT", "25");
  // One poll copies TRUE into kCancelledVariable, gives the bar the marquee style for PROGRESSMODE
  // "MARQUEE" and moves Percent to 25.
  pump(1300);
  EXPECT_EQ(variableStore().Get(kCancelledVariable), "TRUE");
  EXPECT_TRUE(GetWindowLongA(control("1", "Bar").window, GWL_STYLE) & PBS_MARQUEE);
  EXPECT_EQ(position(control("1", "Percent")), 25);
  set("PROGRESSMODE", "");
  // An empty PROGRESSMODE takes the marquee style off again.
  pump(1300);
  EXPECT_FALSE(GetWindowLongA(control("1", "Bar").window, GWL_STYLE) & PBS_MARQUEE);

  // Without the delegated-progress flag nothing is polled.
  delegatedProgress() = false;
  set(kProgressTextVariable, "not shown");
  // With the flag off, the Status text set by the last poll stays.
  pump(1300);
  EXPECT_EQ(windowText(control("1", "Status").window), "copying big.dat");
}

// Numbers passed to updateProgress reach a TGauge without the KiB scaling the bar got from the
// variables. The return value reports whether kIsCancelledVariable is "TRUE".
TEST_F(PoolTemplateTest, UpdateProgressWithGivenNumbersAndAGaugeThatIsNotScaled) {
  host_->prepare("1");
  host_->showModeless("1");
  EXPECT_FALSE(host_->updateProgress("half way", false, 0, 200, 100));
  EXPECT_EQ(rangeMax(control("1", "Gauge1")), 200);
  EXPECT_EQ(position(control("1", "Gauge1")), 100);
  EXPECT_EQ(windowText(control("1", "Status").window), "half way");
  set(kIsCancelledVariable, "TRUE");
  EXPECT_TRUE(host_->updateProgress("half way", false, 0, 200, 100));
}

// A custom button ends the modal wait with outcome code 8 and the control's name as text.
TEST_F(PoolTemplateTest, ACustomButtonEndsAWaitingDisplayWithItsName) {
  host_->prepare("1");
  HWND button = control("1", "btnRepair").window;
  // The click arrives as a message while the page waits.
  PostMessageA(button, BM_CLICK, 0, 0);
  const DialogOutcome outcome = host_->showModal("1");
  EXPECT_EQ(outcome.code, 8);
  EXPECT_EQ(outcome.text, "btnRepair");
}

// A page of the same size as the one before reuses its position; a page of another size is centred
// in the work area.
TEST_F(PoolTemplateTest, ASameSizedPageAppearsWhereTheLastOneWasAndAnotherSizeIsCentred) {
  host_->prepare("1");
  host_->showModeless("1");
  HWND first = dialogEngine().findDialog("1")->handle();
  // The first page is moved away from the centre, so a reused position can be told apart from
  // centring.
  SetWindowPos(first, nullptr, 37, 41, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  host_->hide("1");
  EXPECT_FALSE(IsWindowVisible(first));
  // Page "2" comes from the same form as "1", so its size matches and it takes the left and top of
  // 37 and 41.
  host_->prepare("2");
  host_->showModeless("2");
  RECT frame{};
  GetWindowRect(dialogEngine().findDialog("2")->handle(), &frame);
  EXPECT_EQ(frame.left, 37);
  EXPECT_EQ(frame.top, 41);
  host_->prepare("3");
  host_->showModeless("3");
  GetWindowRect(dialogEngine().findDialog("3")->handle(), &frame);
  RECT work{};
  SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
  // Integer halving of both centres can differ by one pixel, hence the tolerance.
  EXPECT_NEAR((frame.left + frame.right) / 2, (work.left + work.right) / 2, 1);
  // Showing one page hides the one before.
  EXPECT_FALSE(IsWindowVisible(dialogEngine().findDialog("2")->handle()));
}

// WM_CLOSE is posted before the click, so it is handled while the page waits. The page must still
// be visible after the click ends the wait.
TEST_F(PoolTemplateTest, APageShownModallyCannotBeClosed) {
  host_->prepare("1");
  HWND page = dialogEngine().findDialog("1")->handle();
  PostMessageA(page, WM_CLOSE, 0, 0);
  PostMessageA(control("1", "btnRepair").window, BM_CLICK, 0, 0);
  host_->showModal("1");
  EXPECT_TRUE(IsWindowVisible(page));
}

// Never returns; only TerminateThread ends this thread.
DWORD WINAPI workForever(void*) {
  for (;;) Sleep(10);
}

// A worker thread that never looks at its terminate request.
struct StubbornWorker {
  // Set by the ender after it terminates the thread; the tests poll it to see whether the watchdog
  // fired.
  std::atomic<bool> finished{false};
  HANDLE thread = nullptr;
  StubbornWorker() { thread = CreateThread(nullptr, 0, workForever, nullptr, 0, nullptr); }
  // Terminates the thread only if it still runs, which covers workers that no watchdog ended, then
  // releases the handle.
  ~StubbornWorker() {
    if (WaitForSingleObject(thread, 0) == WAIT_TIMEOUT) TerminateThread(thread, 0);
    CloseHandle(thread);
  }
  // The closure captures this, so the worker must outlive any watchdog holding the closure.
  std::function<void()> ender() {
    return [this] {
      TerminateThread(thread, 0);
      finished = true;
    };
  }
  // A zero-timeout wait that returns WAIT_TIMEOUT means the thread has not ended.
  bool running() const { return WaitForSingleObject(thread, 0) == WAIT_TIMEOUT; }
};

// Both tick variables stay at 1000, so the worker never appears to report. With no period given,
// the FindAllFiles watchdog must end it between 4.9 and 7 seconds after the start.
TEST_F(PoolTemplateTest, TheWatchdogEndsAWorkerThatStoppedReportingAfterFiveSeconds) {
  StubbornWorker worker;
  set(kLastDelegateTickVariable, "1000");
  set(kLastActiveTickVariable, "1000");
  const DWORD start = GetTickCount();
  host_->background().startWatchdog(WatchedWorker::FindAllFiles, worker.ender());
  while (!worker.finished && GetTickCount() - start < 9000) pump(50);
  const DWORD took = GetTickCount() - start;
  EXPECT_TRUE(worker.finished);
  EXPECT_GE(took, 4900u);
  EXPECT_LT(took, 7000u);
  // Gives the terminated thread up to two seconds to become signalled before running() is checked.
  WaitForSingleObject(worker.thread, 2000);
  EXPECT_FALSE(worker.running());
  // After ending its worker, the watchdog is expected to stop by itself.
  EXPECT_FALSE(host_->background().watchdogRunning(WatchedWorker::FindAllFiles));
}

// With a 300 ms period and a new kLastDelegateTickVariable value every 200 ms, every check sees a
// change and leaves the worker alone. kLastActiveTickVariable stays at "1" throughout.
TEST_F(PoolTemplateTest, AWorkerThatKeepsReportingIsLeftAloneUntilItStops) {
  StubbornWorker worker;
  set(kLastDelegateTickVariable, "1");
  set(kLastActiveTickVariable, "1");
  host_->background().startWatchdog(WatchedWorker::GrabMedia, worker.ender(), 300);
  for (int report = 2; report < 8; ++report) {  // a report every 200 ms
    set(kLastDelegateTickVariable, std::to_string(report));
    pump(200);
    ASSERT_FALSE(worker.finished) << report;
  }
  // After 1000 ms without a new value, at least one full period passes with no change.
  pump(1000);  // silent for more than a period
  EXPECT_TRUE(worker.finished);
}

// A RunApp watchdog ends its worker at the first 300 ms tick even though the delegate tick
// changed; 450 ms covers that first tick.
TEST_F(PoolTemplateTest, AProgramRunIsEndedAtTheFirstTickWhateverItReports) {
  StubbornWorker worker;
  host_->background().startWatchdog(WatchedWorker::RunApp, worker.ender(), 300);
  set(kLastDelegateTickVariable, "5");
  pump(450);
  EXPECT_TRUE(worker.finished);
  // A stopped watchdog ends nothing.
  StubbornWorker other;
  // Stopped before its first tick, the RunAs watchdog never calls the ender, even after 500 ms.
  host_->background().startWatchdog(WatchedWorker::RunAs, other.ender(), 300);
  host_->background().stopWatchdog(WatchedWorker::RunAs);
  pump(500);
  EXPECT_FALSE(other.finished);
}

// The balloon timer must call back within 500 ms for a 200 ms delay. destroyAll must take the tray
// icon away.
TEST_F(PoolTemplateTest, TrayIconAndBalloonRunWithoutError) {
  TImageListPool& background = host_->background();
  background.showTrayIcon("Wizard Test");
  EXPECT_TRUE(background.trayIconVisible());
  bool fired = false;
  background.showBalloon("Wizard Test", "Installing", NIIF_INFO, 1000);
  background.startBalloonTimer(200, [&] { fired = true; });
  pump(500);
  EXPECT_TRUE(fired);
  host_->destroyAll();  // the script ends: the icon goes
  EXPECT_FALSE(background.trayIconVisible());
}

// Builds a folder with two subfolders and two files. Selecting in the tree and in the list must
// write the full paths into the variables named by each control's Hint.
TEST_F(PoolTemplateTest, ShellTreesAndListsBrowseRealFolders) {
  const std::string root = folder_ + "browse\\";
  CreateDirectoryA(root.c_str(), nullptr);
  CreateDirectoryA((root + "alpha").c_str(), nullptr);
  CreateDirectoryA((root + "beta").c_str(), nullptr);
  std::ofstream(root + "x.txt") << "x";
  std::ofstream(root + "y.txt") << "y";
  writeForm("browse.dfm", kBrowsePage);
  dialogEngine().loadDialog("4", folder_ + "browse.dfm");
  host_.reset();
  host_ = std::make_unique<TPoolTemplate>(dialogEngine(), WizardSettings{});  // sees the new page
  set("TARGETDIR", root + "Product");
  set("PICKED", "");
  set("FILE", root + "x.txt");
  host_->prepare("4");
  host_->showModeless("4");

  HWND tree = control("4", "Tree1").window;
  auto rootNode = reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0));
  ASSERT_NE(rootNode, nullptr);
  // The root is expanded first; its children exist only after that.
  SendMessageA(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(rootNode));
  auto alpha = reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(rootNode)));
  ASSERT_NE(alpha, nullptr);
  auto beta = reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(alpha)));
  ASSERT_NE(beta, nullptr);
  // Selecting with TVGN_CARET stores the folder with a trailing backslash in PICKED.
  SendMessageA(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(beta));
  EXPECT_EQ(variableStore().Get("PICKED"), root + "beta\\");

  HWND list = control("4", "List1").window;
  // The index of y.txt is looked up rather than assumed, because the list's order is not fixed by
  // this code.
  const int count = static_cast<int>(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0));
  int y = -1;
  for (int i = 0; i < count; ++i) {
    char name[64] = "";
    LVITEMA item{};
    item.pszText = name;
    item.cchTextMax = sizeof name;
    SendMessageA(list, LVM_GETITEMTEXTA, i, reinterpret_cast<LPARAM>(&item));
    if (std::string(name) == "y.txt") y = i;
  }
  ASSERT_GE(y, 0);
  LVITEMA state{};
  state.stateMask = state.state = LVIS_SELECTED;
  // Setting LVIS_SELECTED on the item must put the full path of y.txt into FILE.
  SendMessageA(list, LVM_SETITEMSTATE, y, reinterpret_cast<LPARAM>(&state));
  EXPECT_EQ(variableStore().Get("FILE"), root + "y.txt");

  host_->destroyAll();
  // RemoveDirectoryA fails on a folder that is not empty, so the files are deleted first.
  DeleteFileA((root + "x.txt").c_str());
  DeleteFileA((root + "y.txt").c_str());
  RemoveDirectoryA((root + "alpha").c_str());
  RemoveDirectoryA((root + "beta").c_str());
  RemoveDirectoryA(root.c_str());
}

// A meta refresh of one second must replace the viewer's content with the next page and give the
// page window that page's title as caption.
TEST_F(PoolTemplateTest, AMetaRefreshLoadsTheNextPageIntoTheViewer) {
  const char page[] = R"(object Html: THtml
  Caption = 'First'
  ClientWidth = 300
  ClientHeight = 200
  object Viewer: THTMLViewer
    Left = 8
    Top = 8
    Width = 280
    Height = 180
    Tag = 1
  end
end
)";
  writeForm("html.dfm", page);
  // The URL "next%20page.htm" decodes to "next page.htm", the file written below.
  std::ofstream(folder_ + "index.htm") << "<html><head><meta http-equiv=\"refresh\" content=\"1;URL=next%20page.htm\">"
                                          "</head><body>FIRST</body></html>";
  std::ofstream(folder_ + "next page.htm") << "<html><head><title>Second page</title></head><body>SECOND</body></html>";
  written_.push_back("index.htm");
  written_.push_back("next page.htm");
  dialogEngine().loadDialog("5", folder_ + "html.dfm");
  host_.reset();
  WizardSettings settings;
  settings.supportFolder = folder_;
  // With supportFolder set, the viewer is expected to show index.htm from that folder at once,
  // since only that file contains FIRST.
  host_ = std::make_unique<TPoolTemplate>(dialogEngine(), settings);
  host_->prepare("5");
  host_->showModeless("5");
  HWND viewer = control("5", "Viewer").window;
  EXPECT_NE(windowText(viewer).find("FIRST"), std::string::npos);
  // 1.6 seconds is longer than the one-second refresh delay.
  pump(1600);
  EXPECT_NE(windowText(viewer).find("SECOND"), std::string::npos);
  EXPECT_EQ(windowText(dialogEngine().findDialog("5")->handle()), "Second page");
}

// Two mask edits, each three characters long; Part1's text goes into PART1, and the tab order
// makes Part2 the next field.
constexpr char kSerialPage[] = R"(object Serial: TSerial
  Caption = 'Serial'
  ClientWidth = 300
  ClientHeight = 100
  object Part1: TMaskEdit
    Left = 8
    Top = 8
    Width = 60
    Height = 21
    MaxLength = 3
    TabOrder = 0
    Hint = 'PART1'
  end
  object Part2: TMaskEdit
    Left = 80
    Top = 8
    Width = 60
    Height = 21
    MaxLength = 3
    TabOrder = 1
  end
end
)";

// A key pressed and released through the system's input queue.
void pressKey(WORD key) {
  // SendInput goes to the foreground window's input queue, so callers must first give the page the
  // foreground and the focus. A failing ASSERT returns only from this helper, not from the test.
  INPUT input[2] = {};
  input[0].type = input[1].type = INPUT_KEYBOARD;
  input[0].ki.wVk = input[1].ki.wVk = key;
  input[1].ki.dwFlags = KEYEVENTF_KEYUP;
  ASSERT_EQ(SendInput(2, input, sizeof(INPUT)), 2u);
}

TEST_F(PoolTemplateTest, AMaskEditHandsTheFocusOnOnceTheCaretPassedItsLastPosition) {
  writeForm("serial.dfm", kSerialPage);
  dialogEngine().loadDialog("4", folder_ + "serial.dfm");
  host_->prepare("4");
  host_->showModeless("4");
  HWND page = dialogEngine().findDialog("4")->handle();
  HWND part1 = control("4", "Part1").window, part2 = control("4", "Part2").window;
  // Focus must be in Part1 before keys are injected, or they would reach another window.
  SetForegroundWindow(page);
  SetFocus(part1);
  pump(100);
  ASSERT_EQ(GetFocus(), part1);
  // After two keys the caret sits at position 2 of 3, so the focus stays.
  for (WORD key : {WORD('A'), WORD('B')}) {
    pressKey(key);
    pump(100);
  }
  EXPECT_EQ(GetFocus(), part1);
  // The third key fills the mask. Virtual keys without Shift type lowercase, giving "abc" in the
  // edit and in PART1, and the focus moves to Part2.
  pressKey('C');
  pump(100);
  EXPECT_EQ(windowText(part1), "abc");
  EXPECT_EQ(variableStore().Get("PART1"), "abc");
  EXPECT_EQ(GetFocus(), part2);

  // Back in the full edit, a key that leaves the caret before the end keeps
  // the focus; one that takes it past the last position moves it on.
  SetFocus(part1);
  // HOME leaves the caret before the end, so focus stays; END takes it past the third position, so
  // focus moves on.
  pressKey(VK_HOME);
  pump(100);
  EXPECT_EQ(GetFocus(), part1);
  pressKey(VK_END);
  pump(100);
  EXPECT_EQ(GetFocus(), part2);
}

// In tray mode a page shown modelessly stays hidden as the pending page. Restoring from the tray
// shows it and makes it the visible dialog.
TEST_F(PoolTemplateTest, APageShownWhileInTheTrayAppearsOnRestore) {
  host_->prepare("1");
  host_->showModeless("1");
  HWND first = dialogEngine().findDialog("1")->handle();
  host_->minimiseToTray();
  EXPECT_TRUE(host_->trayMode());
  EXPECT_TRUE(host_->background().trayIconVisible());
  EXPECT_FALSE(IsWindowVisible(first));
  host_->prepare("3");
  host_->showModeless("3");  // kept as the pending page
  HWND pending = dialogEngine().findDialog("3")->handle();
  EXPECT_FALSE(IsWindowVisible(pending));
  host_->restoreFromTray();  // as a click on the icon does
  EXPECT_FALSE(host_->trayMode());
  EXPECT_TRUE(IsWindowVisible(pending));
  EXPECT_EQ(host_->visibleDialogHandle(), pending);
}

}  // namespace
}  // namespace kox

// The retry windows of the web media fetch, shown for real; a helper thread
// acts as the user: it finds the window, reads and types into its fields and
// presses its buttons.
#include "engine/media/web/win/web_media_windows.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>

#include "engine/script/command/testing/recording_engine_windows.h"

namespace kox::media {
namespace {

enum : int { kResumeOrDownload = 101, kSecondChoice = 102, kServerEdit = 111, kPortEdit = 112 };

HWND waitForWindow(const char* className) {
  for (int i = 0; i < 200; ++i) {
    HWND window = FindWindowA(className, nullptr);
    if (window != nullptr && IsWindowVisible(window)) return window;
    Sleep(25);
  }
  return nullptr;
}

std::string textOf(HWND window, int id) {
  char text[256] = {0};
  GetDlgItemTextA(window, id, text, sizeof text);
  return text;
}

// What a click on a control delivers: a radio button becomes the one chosen,
// a push button tells its window. (BM_CLICK from another thread does not
// reach the window under Wine: the button's mouse capture is per thread.)
void click(HWND window, int id) {
  if (id == kResumeOrDownload || id == kSecondChoice) {
    CheckRadioButton(window, kResumeOrDownload, kSecondChoice, id);
    return;
  }
  SendMessageA(window, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(window, id)));
}

// Runs user(window) on a helper thread once the window of className shows.
class User {
 public:
  User(const char* className, std::function<void(HWND)> act)
      : thread_([className, act] {
          HWND window = waitForWindow(className);
          if (window != nullptr) act(window);
        }) {}
  ~User() { thread_.join(); }

 private:
  std::thread thread_;
};

class WebMediaWindowsTest : public ::testing::Test {
 protected:
  kox::testing::RecordingEngineWindows engineWindows;
  WebMediaWindows windows{nullptr, 60000};
};

TEST_F(WebMediaWindowsTest, TheProxyWindowShowsAndKeepsTheProxyFields) {
  http::Proxy proxy{"old.proxy", "3128", "me", "pw"};
  std::string shownServer, caption;
  RECT client{};
  {
    User user("TkoxProxy", [&](HWND window) {
      shownServer = textOf(window, kServerEdit);
      char text[128] = {0};
      GetWindowTextA(window, text, sizeof text);
      caption = text;
      GetClientRect(window, &client);
      SetDlgItemTextA(window, kServerEdit, "new.proxy");
      SetDlgItemTextA(window, kPortEdit, "8080");
      click(window, IDYES);
    });
    EXPECT_TRUE(windows.retryWithProxy(proxy));
  }
  EXPECT_EQ(shownServer, "old.proxy");
  EXPECT_EQ(caption, "Retry Download?");  // message text 25
  EXPECT_EQ(client.right, 310);
  EXPECT_EQ(client.bottom, 290);
  EXPECT_EQ(proxy.server, "new.proxy");
  EXPECT_EQ(proxy.port, "8080");
  EXPECT_EQ(proxy.user, "me");
  EXPECT_EQ(proxy.password, "pw");

  {
    User user("TkoxProxy", [&](HWND window) {
      SetDlgItemTextA(window, kServerEdit, "ignored");
      click(window, IDNO);
    });
    EXPECT_FALSE(windows.retryWithProxy(proxy));
  }
  EXPECT_EQ(proxy.server, "new.proxy");
}

TEST_F(WebMediaWindowsTest, TheResumeWindowAnswersTheChoiceOrCancel) {
  {
    User user("TkoxProxyEx", [&](HWND window) {
      click(window, kSecondChoice);  // New copy
      click(window, IDOK);
    });
    EXPECT_EQ(windows.retryDownload(true), std::optional<bool>(false));
  }
  {
    User user("TkoxProxyEx", [&](HWND window) { click(window, IDCANCEL); });
    EXPECT_EQ(windows.retryDownload(true), std::nullopt);
  }
  // Left alone, it goes on with the choice shown (Resume, selected at first).
  WebMediaWindows quick(nullptr, 300);
  EXPECT_EQ(quick.retryDownload(false), std::optional<bool>(true));
  EXPECT_EQ(engineWindows.calls.front(), "taskbar paused");
  EXPECT_EQ(engineWindows.calls.back(), "taskbar restored");
}

TEST_F(WebMediaWindowsTest, TheExtractionWindowChoosesADownloadWhenLeftAlone) {
  {
    User user("TkoxExtract", [&](HWND window) {
      click(window, kSecondChoice);  // Extract again
      click(window, IDOK);
    });
    EXPECT_EQ(windows.afterFailedExtraction(), WebMediaQuestions::ExtractChoice::Extract);
  }
  {
    User user("TkoxExtract", [&](HWND window) { click(window, IDCANCEL); });
    EXPECT_EQ(windows.afterFailedExtraction(), WebMediaQuestions::ExtractChoice::Cancel);
  }
  {
    // The user picks Extract but does not confirm: the timeout selects Download.
    WebMediaWindows quick(nullptr, 500);
    User user("TkoxExtract", [&](HWND window) { click(window, kSecondChoice); });
    EXPECT_EQ(quick.afterFailedExtraction(), WebMediaQuestions::ExtractChoice::Download);
  }
}

}  // namespace
}  // namespace kox::media

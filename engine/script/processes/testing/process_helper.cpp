// A small program the process command tests start. Options, in any order:
//   --env FILE       writes its environment block into FILE (entries on lines)
//   --show FILE      writes the show command it was started with into FILE
//   --window TITLE   shows a window with that title until it is closed
//   --sleep MS       sleeps that long (after the window, if any, has closed)
//   --exit CODE      exits with CODE (a signed or unsigned 32-bit number)
#include <windows.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace {

LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_DESTROY) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

void showWindowUntilClosed(const std::string& title) {
  WNDCLASSA windowClass{};
  windowClass.lpfnWndProc = windowProc;
  windowClass.hInstance = GetModuleHandleA(nullptr);
  windowClass.lpszClassName = "KoxProcessHelper";
  RegisterClassA(&windowClass);
  HWND window = CreateWindowA("KoxProcessHelper", title.c_str(), WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr,
                              nullptr, windowClass.hInstance, nullptr);
  if (window == nullptr) ExitProcess(90);
  ShowWindow(window, SW_SHOWNOACTIVATE);
  MSG message;
  while (GetMessageA(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
}

void writeEnvironment(const std::string& path) {
  std::ofstream out(path, std::ios::binary);
  LPCH block = GetEnvironmentStringsA();
  for (const char* entry = block; *entry != '\0'; entry += std::char_traits<char>::length(entry) + 1)
    out << entry << "\n";
  FreeEnvironmentStringsA(block);
}

}  // namespace

int main(int argc, char** argv) {
  UINT exitCode = 0;
  std::string window;
  DWORD sleepMs = 0;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i], value = argv[i + 1];
    if (option == "--env") {
      writeEnvironment(value);
    } else if (option == "--show") {
      STARTUPINFOA startup{};
      startup.cb = sizeof(startup);
      GetStartupInfoA(&startup);
      std::ofstream(value) << ((startup.dwFlags & STARTF_USESHOWWINDOW) ? startup.wShowWindow : -1);
    } else if (option == "--window") {
      window = value;
    } else if (option == "--sleep") {
      sleepMs = static_cast<DWORD>(std::strtoul(value.c_str(), nullptr, 10));
    } else if (option == "--exit") {
      exitCode = static_cast<UINT>(std::strtoll(value.c_str(), nullptr, 10));
    }
  }
  if (!window.empty()) showWindowUntilClosed(window);
  Sleep(sleepMs);
  ExitProcess(exitCode);
}

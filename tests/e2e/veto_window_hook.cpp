// A computer-based-training hook that refuses to let a window of one class be
// created, so a test can make a program's window creation fail for real. The
// class is named by the environment variable KOX_VETO_WINDOW_CLASS of the
// process the hook runs in (the test sets it for the program it starts).
#include <windows.h>

extern "C" __declspec(dllexport) LRESULT CALLBACK VetoWindowCreation(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HCBT_CREATEWND) {
    char wanted[256] = {};
    char className[256] = {};
    if (GetEnvironmentVariableA("KOX_VETO_WINDOW_CLASS", wanted, sizeof(wanted)) > 0 &&
        GetClassNameA(reinterpret_cast<HWND>(wParam), className, sizeof(className)) > 0 &&
        lstrcmpiA(className, wanted) == 0)
      return 1;  // creation refused
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

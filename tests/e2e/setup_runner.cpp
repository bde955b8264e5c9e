/*
 * Builds setup folders and runs programs under test. SetupFolder makes a fresh folder and a
 * sibling "-temp" folder, copies in the library and writes setup.exe as the stub followed by the
 * package text. runProgram starts the program with TMP/TEMP and any extra variables set only for
 * the start. It then polls every 50 ms: each newly visible dialog-class window of the process is
 * recorded, passed to the caller's callback and answered with OK, until the program exits or the
 * timeout kills it. The rest are file and folder helpers that throw on failure where noted, and a
 * reader that splits the engine's UTF-16LE trace log into lines.
 */
#include "tests/e2e/setup_runner.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <set>
#include <stdexcept>

namespace kox::e2e {
namespace {

// Carries the filter and the results through EnumWindows' LPARAM into collectWindow.
struct EnumContext {
  DWORD processId;
  std::string className;
  std::vector<HWND> found;
};

// Always returns TRUE so that enumeration visits every top-level window; a window is kept only on
// an exact process-id and class-name match.
BOOL CALLBACK collectWindow(HWND window, LPARAM param) {
  auto* context = reinterpret_cast<EnumContext*>(param);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  if (owner == context->processId && windowClass(window) == context->className) context->found.push_back(window);
  return TRUE;
}

// Sets TMP and TEMP for the child and puts the old values back afterwards.
// Environment variables that the started program inherits, set for the
// start and put back afterwards (removed again when they did not exist).
class EnvironmentOverride {
 public:
  // A zero length means the variable was absent, so existed is false and the destructor deletes it
  // instead of restoring a value.
  explicit EnvironmentOverride(const std::vector<std::pair<std::string, std::string>>& values) {
    for (const auto& [name, value] : values) {
      char buffer[4096] = {};
      const DWORD length = GetEnvironmentVariableA(name.c_str(), buffer, sizeof(buffer));
      saved_.push_back({name, std::string(buffer, length < sizeof(buffer) ? length : 0), length > 0});
      // The variables are set in this process, so a child started with a null environment block
      // inherits them.
      SetEnvironmentVariableA(name.c_str(), value.c_str());
    }
  }
  ~EnvironmentOverride() {
    // Restores in reverse order: if a name appears twice (e.g. TMP both in options.environment and
    // from tempFolder), the value saved first, the true original, is written last.
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it)
      SetEnvironmentVariableA(it->name.c_str(), it->existed ? it->value.c_str() : nullptr);
  }
  // Not copyable, so each saved value is restored exactly once.
  EnvironmentOverride(const EnvironmentOverride&) = delete;
  EnvironmentOverride& operator=(const EnvironmentOverride&) = delete;

 private:
  struct Saved {
    std::string name, value;
    bool existed;
  };
  std::vector<Saved> saved_;
};

}  // namespace

// Both folders are emptied first; the temporary folder is the setup folder's path plus "-temp",
// e.g. "C:\w\process-run" also gets "C:\w\process-run-temp\".
SetupFolder::SetupFolder(const std::string& folder, const std::string& stub, const std::string& library)
    : stub_(stub), folder_(freshFolder(folder)), temp_(freshFolder(folder + "-temp")) {
  copyFileOrThrow(library, folder_ + "kox.lib");
}

// The stub is read again on every call, so writing a second package replaces the first instead of
// appending to it.
void SetupFolder::writeExecutable(const std::string& packageText) {
  std::vector<uint8_t> bytes = readBytes(stub_);
  bytes.insert(bytes.end(), packageText.begin(), packageText.end());
  writeBytes(exe(), bytes);
}

void SetupFolder::copyIn(const std::string& from, const std::string& name) { copyFileOrThrow(from, folder_ + name); }

void SetupFolder::writeFile(const std::string& name, const std::string& text) { writeText(folder_ + name, text); }

RunResult SetupFolder::run(const std::string& arguments, std::function<void(HWND, DWORD)> onBox) const {
  RunOptions options;
  options.arguments = arguments;
  return run(std::move(options), std::move(onBox));
}

// The caller's tempFolder is always replaced, and onMessageBox is always set to onBox, so a
// callback placed in options is dropped when onBox is omitted.
RunResult SetupFolder::run(RunOptions options, std::function<void(HWND, DWORD)> onBox) const {
  options.tempFolder = temp_;
  options.onMessageBox = std::move(onBox);
  return runProgram(exe(), options);
}

// The name is cut at 255 characters; if the call fails the zero-filled buffer yields "".
std::string windowClass(HWND window) {
  char name[256] = {};
  GetClassNameA(window, name, sizeof(name));
  return name;
}

std::string windowText(HWND window) {
  char text[4096] = {};
  GetWindowTextA(window, text, sizeof(text));
  return text;
}

// Collects matches through collectWindow; only top-level windows are seen, never child windows.
std::vector<HWND> processWindows(DWORD processId, const std::string& className) {
  EnumContext context{processId, className, {}};
  EnumWindows(collectWindow, reinterpret_cast<LPARAM>(&context));
  return context.found;
}

RunResult runProgram(const std::string& program, const RunOptions& options) {
  // The program path is quoted so that paths containing spaces stay one argument.
  std::string commandLine = "\"" + program + "\"";
  if (!options.arguments.empty()) commandLine += " " + options.arguments;
  STARTUPINFOA startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  {
    std::vector<std::pair<std::string, std::string>> environment = options.environment;
    if (!options.tempFolder.empty()) {
      environment.emplace_back("TMP", options.tempFolder);
      environment.emplace_back("TEMP", options.tempFolder);
    }
    EnvironmentOverride inherited(environment);
    // CreateProcessA needs a writable command-line buffer, hence data() on the local string; no
    // handles are inherited.
    if (!CreateProcessA(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process))
      throw std::runtime_error("cannot start " + program + " (error " + std::to_string(GetLastError()) + ")");
  }
  // Only the process handle is used from here on.
  CloseHandle(process.hThread);
  RunResult result;
  std::set<HWND> answered;
  const DWORD started = GetTickCount();
  for (;;) {
    // The 50 ms wait is the polling interval for whileRunning, for new boxes and for the timeout
    // check.
    if (WaitForSingleObject(process.hProcess, 50) == WAIT_OBJECT_0) break;
    if (options.whileRunning) options.whileRunning(process.dwProcessId);
    // "#32770" is the standard dialog class, the one message boxes use.
    for (HWND box : processWindows(process.dwProcessId, "#32770")) {
      // A posted OK does not close the box at once, so remembering handles keeps a box from being
      // recorded and answered twice; hidden dialogs wait until they become visible.
      if (answered.count(box) || !IsWindowVisible(box)) continue;
      answered.insert(box);
      MessageBoxSeen seen;
      seen.title = windowText(box);
      // 0xFFFF is the id of the static control that holds a message box's text.
      seen.text = windowText(GetDlgItem(box, 0xFFFF));
      HWND owner = GetWindow(box, GW_OWNER);
      seen.ownerClass = owner ? windowClass(owner) : "";
      result.boxes.push_back(seen);
      if (options.onMessageBox) options.onMessageBox(box, process.dwProcessId);
      // The click is posted, not sent, so a dialog that does not answer cannot block this loop.
      PostMessageA(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    }
    // Unsigned subtraction keeps the elapsed time right even when the tick count wraps.
    if (GetTickCount() - started > options.timeoutMs) {
      result.timedOut = true;
      // The forced exit code 9999 is what exitCode then reports for a timed-out run; the wait of
      // up to 5 s lets the process finish ending.
      TerminateProcess(process.hProcess, 9999);
      WaitForSingleObject(process.hProcess, 5000);
      break;
    }
  }
  GetExitCodeProcess(process.hProcess, &result.exitCode);
  CloseHandle(process.hProcess);
  return result;
}

// A missing file gives no lines; an odd trailing byte is dropped, and only CR followed by LF ends
// a line, so a lone CR or LF stays inside the line.
std::vector<std::string> readTrace(const std::string& path) {
  std::vector<uint8_t> bytes = fileExists(path) ? readBytes(path) : std::vector<uint8_t>();
  std::vector<std::string> lines;
  std::wstring wide(bytes.size() / 2, L'\0');
  // Pairs bytes little-endian, e.g. 0x3C 0x00 becomes L'<'.
  for (size_t i = 0; i < wide.size(); ++i) wide[i] = static_cast<wchar_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
  std::wstring current;
  for (size_t i = 0; i < wide.size(); ++i) {
    if (wide[i] == L'\r' && i + 1 < wide.size() && wide[i + 1] == L'\n') {
      // The first call measures the ANSI length and the second converts into a string of exactly
      // that size.
      int length = WideCharToMultiByte(CP_ACP, 0, current.data(), static_cast<int>(current.size()), nullptr, 0, nullptr, nullptr);
      std::string line(length, '\0');
      WideCharToMultiByte(CP_ACP, 0, current.data(), static_cast<int>(current.size()), line.data(), length, nullptr, nullptr);
      lines.push_back(line);
      current.clear();
      ++i;
    } else {
      current += wide[i];
    }
  }
  // Text after the last CRLF is kept with a marker, each wide character narrowed on its own
  // instead of converted.
  if (!current.empty()) lines.push_back("<unterminated> " + std::string(current.begin(), current.end()));
  return lines;
}

std::vector<uint8_t> readBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  // Throws when the file cannot be opened; an empty file gives an empty vector.
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  // Truncates any existing file; a failed open or write shows as a failed stream and throws.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

void writeText(const std::string& path, const std::string& text) {
  writeBytes(path, std::vector<uint8_t>(text.begin(), text.end()));
}

bool fileExists(const std::string& path) {
  DWORD attributes = GetFileAttributesA(path.c_str());
  // A directory at the path counts as absent.
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool folderExists(const std::string& path) {
  DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

void copyFileOrThrow(const std::string& from, const std::string& to) {
  // Overwrites an existing target (fail-if-exists is FALSE).
  if (!CopyFileA(from.c_str(), to.c_str(), FALSE))
    throw std::runtime_error("cannot copy " + from + " to " + to + " (error " + std::to_string(GetLastError()) + ")");
}

// A missing folder does nothing; errors are ignored, and read-only attributes are cleared so that
// deleting can succeed.
void removeTree(const std::string& folder) {
  std::string base = folder;
  if (!base.empty() && base.back() == '\\') base.pop_back();
  WIN32_FIND_DATAA data;
  HANDLE find = FindFirstFileA((base + "\\*").c_str(), &data);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      std::string name = data.cFileName;
      if (name == "." || name == "..") continue;
      std::string path = base + "\\" + name;
      SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
      if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        removeTree(path);
      else
        DeleteFileA(path.c_str());
    } while (FindNextFileA(find, &data));
    FindClose(find);
  }
  RemoveDirectoryA(base.c_str());
}

// Parents are created from the first backslash after index 3, past a drive root such as "C:\":
// "C:\a\b\c" creates "C:\a", then "C:\a\b", then "C:\a\b\c".
std::string freshFolder(const std::string& path) {
  std::string base = path;
  if (!base.empty() && base.back() == '\\') base.pop_back();
  removeTree(base);
  // Create every missing parent.
  for (size_t pos = base.find('\\', 3); pos != std::string::npos; pos = base.find('\\', pos + 1))
    CreateDirectoryA(base.substr(0, pos).c_str(), nullptr);
  // An existing folder is accepted.
  if (!CreateDirectoryA(base.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
    throw std::runtime_error("cannot create " + base);
  return base + "\\";
}

// A missing folder gives an empty list; std::sort orders by byte value, so upper-case names come
// before lower-case ones.
std::vector<std::string> listFolder(const std::string& folder) {
  std::string base = folder;
  if (!base.empty() && base.back() == '\\') base.pop_back();
  std::vector<std::string> names;
  WIN32_FIND_DATAA data;
  HANDLE find = FindFirstFileA((base + "\\*").c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return names;
  do {
    std::string name = data.cFileName;
    if (name != "." && name != "..") names.push_back(name);
  } while (FindNextFileA(find, &data));
  FindClose(find);
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace kox::e2e

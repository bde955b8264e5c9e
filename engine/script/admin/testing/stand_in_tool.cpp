// Stands in for a .NET Framework tool in the tests: appends its command line
// and its current folder to "<program>.log" beside itself and exits with the
// number in "<program>.exit" (0 without that file).
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main() {
  char program[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, program, MAX_PATH);
  char folder[MAX_PATH] = {};
  GetCurrentDirectoryA(MAX_PATH, folder);
  const std::string base(program);
  if (FILE* log = std::fopen((base + ".log").c_str(), "ab")) {
    std::fprintf(log, "%s\n%s\n", GetCommandLineA(), folder);
    std::fclose(log);
  }
  int code = 0;
  if (FILE* exitFile = std::fopen((base + ".exit").c_str(), "rb")) {
    if (std::fscanf(exitFile, "%d", &code) != 1) code = 0;
    std::fclose(exitFile);
  }
  return code;
}

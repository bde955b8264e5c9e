// The least command-line layer the printer installer needs: the shape of the
// class-library parser it was designed around. Each argument reaches
// ParseParam once, with a leading "-" or "/" stripped and flagged; the first
// argument (the program path) is not passed.
#pragma once

#include <string>
#include <vector>

namespace kox::printer {

class CCommandLineInfo {
 public:
  virtual ~CCommandLineInfo() = default;
  // param: the argument without its "-" or "/"; flag: it had one;
  // last: it is the final argument.
  virtual void ParseParam(const std::string& param, bool flag, bool last) = 0;
};

// Hands each of args (without the program path) to info.ParseParam.
void ParseCommandLine(CCommandLineInfo& info, const std::vector<std::string>& args);

}  // namespace kox::printer

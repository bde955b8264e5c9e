/*
 * Passes each argument in order to ParseParam, with one leading "-" or "/" removed and flagged; an
 * empty argument stays plain.
 */
#include "printer/core/command_line_info.h"

namespace kox::printer {

void ParseCommandLine(CCommandLineInfo& info, const std::vector<std::string>& args) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    const bool flag = !arg.empty() && (arg[0] == '-' || arg[0] == '/');
    info.ParseParam(flag ? arg.substr(1) : arg, flag, i + 1 == args.size());
  }
}

}  // namespace kox::printer

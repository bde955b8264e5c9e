// Setup packages around scripts for the end-to-end tests: a script of
// commands and the few package sections a test varies; every other section
// holds a plain value.
#pragma once

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace kox::e2e {

// Written as its own line after the predefined-component list in text(); the start-up test's own
// package writes the same literal in the same place.
inline const std::string kRevision = "{66666666-7777-8888-9999-000000000000}";

// One script command: the name goes to the names section, and the parameters go to the parameters
// section right after the command's generated id.
struct Command {
  std::string name;
  std::vector<std::string> parameters;
};

// Default members give a package that runs the script with every other section plain; tests change
// only the fields they need before calling text().
struct Package {
  Package(std::vector<Command> script, std::vector<std::string> constants = {})
      : commands(std::move(script)), buildConstants(std::move(constants)) {}

  std::vector<Command> commands;
  std::vector<std::string> buildConstants;  // name, value pairs
  std::string productTitle = "Interpreter Demo";
  std::string languageSelection = "FALSE";
  std::string defaultLanguage = "English";
  std::vector<std::string> pluginCommands;  // the plug-in name list
  std::vector<std::string> mediaFolders;    // per command from the first; missing ones are empty
  std::string buildMode = "0";              // "2": a web build
  std::vector<std::string> webMediaPasswords;  // block name, scrambled password pairs
  std::vector<std::string> commandHeaders;     // header, command index pairs

  // Writes the sections in one fixed order, each line ending in CRLF; a list section is its lines
  // followed by a "$" line, so an empty list is the single line "$".
  std::string text() const {
    std::string out;
    auto line = [&](const std::string& l) { out += l + "\r\n"; };
    auto list = [&](const std::vector<std::string>& lines) {
      for (const auto& l : lines) line(l);
      line("$");
    };
    std::vector<std::string> names, ids, parameters, empty, sourceMap;
    for (size_t i = 0; i < commands.size(); ++i) {
      char id[64];
      // The id is the command index zero-padded to 12 digits, e.g. index 3 gives
      // "{00000000-0000-0000-0000-000000000003}".
      snprintf(id, sizeof(id), "{00000000-0000-0000-0000-%012zu}", i);
      names.push_back(commands[i].name);
      ids.push_back(id);
      // Each command's parameters follow its id, and nothing marks where one command's parameters
      // end.
      parameters.push_back(id);
      // A parameter that is exactly "$" would end the list early, so it is written as "$DOLLAR$";
      // every other value, empty ones included, passes unchanged.
      for (const auto& p : commands[i].parameters) parameters.push_back(p.empty() || p != "$" ? p : "$DOLLAR$");
      empty.emplace_back();
      // Source-map entries count from 10, e.g. the first command maps to
      // "C:\Project\setup.kox*10".
      sourceMap.push_back("C:\\Project\\setup.kox*" + std::to_string(10 + i));
    }
    list(names);
    list(ids);
    list(parameters);
    list(empty);
    line("{11111111-2222-3333-4444-555555555555}");
    line(productTitle);
    list(pluginCommands);
    for (const char* info : {"Demo Company", "", "", "", "", "1.0.0"}) line(info);
    list(webMediaPasswords);
    std::vector<std::string> media = mediaFolders;
    // The media list has exactly one line per command: shorter lists are padded with empty lines,
    // and longer ones are cut.
    media.resize(commands.size());
    list(media);
    line(buildMode);
    list({"KELD-PREDEF-COMPONENT", "0"});
    line(kRevision);
    list({});
    line(languageSelection);
    line(defaultLanguage);
    list(commandHeaders);
    list(buildConstants);
    line("1252");
    list(sourceMap);
    return out;
  }
};

inline Command setVariable(const std::string& name, const std::string& value) { return {"Set Variable", {name, value}}; }
inline Command ifCommand(const std::string& left, const std::string& op, const std::string& right,
                  const std::string& negate = "FALSE") {
  return {"If", {left, op, right, negate}};
}
inline Command command(const std::string& name, std::vector<std::string> parameters = {}) { return {name, std::move(parameters)}; }
inline Command exitWith(const std::string& code) { return {"Terminate with Exit Code", {code}}; }

}  // namespace kox::e2e

// Value rules of the wizard pages that need no window: the size texts, the
// folder a browse puts into the target edits, and what a link in an HTML
// page does. Kept apart from the windows so they are tested on their own.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kox {

// The three units of size texts, from the message table ("bytes", "KB", "MB").
struct SizeUnits {
  std::string bytes = "bytes";
  std::string kilobytes = "KB";
  std::string megabytes = "MB";
};

// Below 1 MiB (and negative values) in bytes, below 1 GiB in whole KB,
// otherwise in whole MB; digits grouped by "," from the right:
// 2,500,000 gives "2,441 KB".
std::string formatSize(int64_t bytes, const SizeUnits& units);

// The text the target edits get when the user browses to folder. targetFolder
// is the expanded TARGETDIR captured when the page was shown, targetTail its
// part below the nearest existing folder. An empty folder empties the edits.
std::string directoryEditText(std::string_view folder, std::string_view targetFolder, std::string_view targetTail);

// What a click on a link of an HTML page does.
struct LinkAction {
  enum Kind { LeaveToViewer, PlayWave, RunProgram, OpenWithShell } kind = LeaveToViewer;
  std::string file;        // PlayWave, RunProgram: the file part (not yet made absolute)
  std::string parameters;  // RunProgram
};
LinkAction classifyLink(std::string_view link);

// The file a meta refresh names, relative to the support folder: "%xx"
// escapes decoded, and for URLs "file:///" or "file://" removed, "|" made ":"
// and "/" made "\".
std::string metaRefreshPath(std::string_view url);

// The refresh an HTML page asks for in <meta http-equiv="refresh"
// content="SECONDS; URL=...">, or nullopt when it asks for none (or names no URL).
struct MetaRefresh {
  int seconds = 0;
  std::string url;
};
std::optional<MetaRefresh> findMetaRefresh(std::string_view html);
// The text of the page's <title>, or empty text.
std::string htmlTitle(std::string_view html);

}  // namespace kox

#include "engine/media/copy_media.h"

#include <algorithm>
#include <vector>

#include "engine/base/text.h"
#include "engine/media/cache_copy.h"
#include "engine/media/media_files.h"

namespace kox::media {
namespace {

struct MediaFolder {
  const wchar_t* name;     // below the source root
  bool keepFolderLevel;    // "offline\" stays in the target, "mergemod\" does not
};
constexpr MediaFolder kMediaFolders[] = {{L"offline\\", true}, {L"mergemod\\", false}};

// A path in the system code page for the callers that take 8-bit paths; a
// name the code page cannot hold goes by its short (8.3) form.
std::string narrowPath(const std::wstring& path) {
  auto convert = [](const std::wstring& wide, bool& lossy) {
    BOOL usedDefault = FALSE;
    int size = WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr,
                                   &usedDefault);
    std::string text(static_cast<size_t>(size > 0 ? size : 0), '\0');
    if (size > 0)
      WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()), text.data(), size, nullptr,
                          &usedDefault);
    lossy = usedDefault != FALSE;
    return text;
  };
  bool lossy = false;
  std::string text = convert(path, lossy);
  if (!lossy) return text;
  std::wstring shortPath(MAX_PATH, L'\0');
  DWORD length = GetShortPathNameW(path.c_str(), shortPath.data(), static_cast<DWORD>(shortPath.size()));
  if (length > shortPath.size()) {
    shortPath.resize(length);
    length = GetShortPathNameW(path.c_str(), shortPath.data(), length);
  }
  if (length == 0 || length >= shortPath.size()) return text;
  shortPath.resize(length);
  return convert(shortPath, lossy);
}

bool wideFileExists(const std::wstring& path) {
  DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// Every part of path by its long name as found on disk (the path as given
// when it does not exist).
std::wstring longPathOf(const std::wstring& path) {
  DWORD length = GetLongPathNameW(path.c_str(), nullptr, 0);
  if (length == 0) return path;
  std::wstring longPath(length, L'\0');
  length = GetLongPathNameW(path.c_str(), longPath.data(), length);
  if (length == 0 || length >= longPath.size()) return path;
  longPath.resize(length);
  return longPath;
}

}  // namespace

TCopyMedia::TCopyMedia(CopyMediaSettings settings, ProgressReport report)
    : TMediaWorker(settings.ownerWindow), settings_(std::move(settings)), report_(std::move(report)) {}

TCopyMedia::~TCopyMedia() { stopThread(); }

void TCopyMedia::failed(const std::string& message) {
  result_ = false;
  errorText_ = message;
}

std::string TCopyMedia::effectiveSourceRoot(const std::string& sourceRoot) {
  const std::string root = withBackslash(sourceRoot);
  if (folderExists(root + "offline") || folderExists(root + "mergemod")) return root;
  return folderOf(root.substr(0, root.size() - 1));
}

bool TCopyMedia::placeFile(const std::wstring& source, const std::wstring& target) {
  if (!wideFileExists(target)) {
    // Never over an existing file: what is in the cache already counts as done.
    bool placed = !settings_.keepSources && MoveFileW(source.c_str(), target.c_str()) != 0;
    if (!placed) CopyFileW(source.c_str(), target.c_str(), TRUE);
    if (settings_.compress && settings_.applyCompression) settings_.applyCompression(narrowPath(target));
  }
  return wideFileExists(target);
}

void TCopyMedia::execute() {
  result_ = false;
  if (report_) report_("$IGNORE$", 0, 100, 0);
  // The files are listed and placed by their UTF-16 names, so a name the
  // code page cannot hold is placed under its long name like any other.
  const std::wstring source = toWide(effectiveSourceRoot(settings_.sourceRoot));
  const std::wstring target = toWide(withBackslash(settings_.targetRoot));

  struct Listed {
    std::wstring path;
    const MediaFolder* folder;
  };
  std::vector<Listed> files;
  for (const MediaFolder& folder : kMediaFolders)
    for (std::wstring& path : listFilesBelow(source + folder.name)) files.push_back({std::move(path), &folder});

  const size_t count = files.size();
  for (size_t index = 0; index < count; ++index) {
    const Listed& file = files[index];
    const int position = static_cast<int>(std::min<size_t>(index * 100 / count + 1, 100));
    if (report_) report_("$IGNORE$", 0, 100, position);
    if (terminateRequested()) {
      errorText_ = "cancelled";
      sendNullToOwner();
      return;
    }
    // The listing gives paths below source + folder, so the prefix is there.
    const std::wstring prefix = source + file.folder->name;
    const size_t nameStart = file.path.find_last_of(L'\\') + 1;
    const std::wstring relativeFolder = file.path.substr(prefix.size(), nameStart - prefix.size());
    const std::wstring targetFolder =
        (file.folder->keepFolderLevel ? target + file.folder->name : target) + relativeFolder;
    forceFolders(targetFolder);
    const std::wstring name = file.path.substr(nameStart);
    if (report_)
      report_(narrowPath(name) + ", " + std::to_string(position) + settings_.percentSuffix, 0, 100, position);
    const std::wstring targetFile = targetFolder + name;
    if (!placeFile(file.path, targetFile)) {
      errorText_ = "Failed to place \"" + narrowPath(file.path) + "\" at \"" + narrowPath(targetFile) + "\"";
      return;
    }
    sendNullToOwner();
  }

  if (!settings_.copyWebLock.empty() && !settings_.outerPackage.empty()) {
    const std::string package = narrowPath(longPathOf(toWide(settings_.outerPackage)));
    cacheCopy(package, withBackslash(settings_.copyWebLock) + fileNameOf(package), settings_.applyCompression);
  }
  result_ = true;
}

}  // namespace kox::media

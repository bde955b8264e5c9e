/*
 * Copies a file into a cache folder only when the target has a drive or share part and the two
 * sizes differ. It makes the folder, hands it to applyCompression, clears the target's attributes
 * and overwrites it, ignoring every failure.
 */
#include "engine/media/cache_copy.h"

#include <windows.h>

#include "engine/media/media_files.h"

namespace kox::media {
namespace {

bool hasDrivePart(const std::string& path) {
  // "X:..." and "\\server\..." count as having a drive or share part; relative paths do not.
  return (path.size() >= 2 && path[1] == ':') || path.starts_with("\\\\");
}

}  // namespace

void cacheCopy(const std::string& source, const std::string& target,
               const std::function<void(const std::string& folder)>& applyCompression) {
  if (!hasDrivePart(target)) return;
  if (fileSizeOf(source) == fileSizeOf(target)) return;
  const std::string folder = folderOf(target);
  if (!forceFolders(folder)) return;
  if (applyCompression) applyCompression(folder);
  SetFileAttributesA(target.c_str(), FILE_ATTRIBUTE_NORMAL);
  CopyFileA(source.c_str(), target.c_str(), FALSE);
}

}  // namespace kox::media

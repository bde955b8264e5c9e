/*
 * Implements the path helpers and file operations of the media workers over the Win32 file API.
 * Texts are split at the last "\" or "/". Folder walks use FindFirstFileW and FindNextFileW on
 * UTF-16 paths, skip "." and "..", and recurse into subfolders. forceFolders climbs to the first
 * existing ancestor or a root, then creates each missing level on the way back down.
 */
#include "engine/media/media_files.h"

#include <windows.h>

namespace kox::media {
namespace {

template <typename Char>
bool isSeparator(Char c) {
  return c == Char('\\') || c == Char('/');
}

template <typename Char>
size_t afterLastSeparator(std::basic_string_view<Char> path) {
  // Walks back from the end to just after the last separator: "a\b.txt" gives 2, and "b.txt" gives
  // 0.
  size_t i = path.size();
  while (i > 0 && !isSeparator(path[i - 1])) --i;
  return i;
}

std::wstring withWideBackslash(std::wstring folder) {
  if (!folder.empty() && !isSeparator(folder.back())) folder += L'\\';
  return folder;
}

bool isFolder(DWORD attributes) {
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Calls visit(entry data) for every entry of folder but "." and "..".
template <typename Visit>
void forEachEntry(const std::wstring& folder, Visit visit) {
  WIN32_FIND_DATAW data;
  // A missing or unreadable folder makes FindFirstFileW fail, so it simply gives no visits.
  HANDLE found = FindFirstFileW((withWideBackslash(folder) + L"*.*").c_str(), &data);
  if (found == INVALID_HANDLE_VALUE) return;
  do {
    std::wstring_view name(data.cFileName);
    if (name != L"." && name != L"..") visit(data);
  } while (FindNextFileW(found, &data));
  FindClose(found);
}

void collectFiles(const std::wstring& folder, std::vector<std::wstring>& files) {
  // This folder's own files are held back and appended after the recursion, so every subfolder's
  // files come first.
  std::vector<std::wstring> here;
  forEachEntry(folder, [&](const WIN32_FIND_DATAW& data) {
    std::wstring path = withWideBackslash(folder) + data.cFileName;
    if (isFolder(data.dwFileAttributes))
      collectFiles(path, files);
    else
      here.push_back(std::move(path));
  });
  files.insert(files.end(), here.begin(), here.end());
}

// A drive ("C:") or a share ("\\server\share") is there or it is not: it
// cannot be created.
bool isRoot(std::wstring_view path) {
  // An empty text counts as a root, so forceFolders on a relative path such as "a" stops climbing
  // there and creates "a" directly.
  if (path.empty() || (path.size() == 2 && path[1] == L':')) return true;
  if (!path.starts_with(L"\\\\")) return false;
  // "\\srv\data" has no backslash after the share name, so it is a root; "\\srv\data\x" is not.
  size_t server = path.find(L'\\', 2);
  return server == std::wstring_view::npos || path.find(L'\\', server + 1) == std::wstring_view::npos;
}

}  // namespace

std::string fileNameOf(std::string_view path) { return std::string(path.substr(afterLastSeparator(path))); }

std::string folderOf(std::string_view path) { return std::string(path.substr(0, afterLastSeparator(path))); }

std::string baseNameOf(std::string_view path) {
  std::string name = fileNameOf(path);
  size_t dot = name.rfind('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

bool fileExists(const std::string& path) {
  DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !isFolder(attributes);
}

bool folderExists(const std::string& path) { return isFolder(GetFileAttributesA(path.c_str())); }

bool forceFolders(const std::string& folder) { return !folder.empty() && forceFolders(toWide(folder)); }

bool forceFolders(const std::wstring& folder) {
  std::wstring path = folder;
  while (!path.empty() && isSeparator(path.back())) path.pop_back();
  if (path.empty()) return false;
  if (isFolder(GetFileAttributesW(path.c_str()))) return true;
  std::wstring parent = path.substr(0, afterLastSeparator(std::wstring_view(path)));
  while (!parent.empty() && isSeparator(parent.back())) parent.pop_back();
  // "C:\a\b" first forces "C:\a", which sees that "C:" is a root and stops there.
  if (!isRoot(parent) && !forceFolders(parent)) return false;
  // Also succeeds when the folder appeared between the check and the call, as long as it is a
  // folder afterwards.
  return CreateDirectoryW(path.c_str(), nullptr) || isFolder(GetFileAttributesW(path.c_str()));
}

bool deleteFileForced(const std::string& path) { return deleteFileForced(toWide(path)); }

bool deleteFileForced(const std::wstring& path) {
  // The results of both calls are ignored: success is judged only by the file being gone.
  SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
  DeleteFileW(path.c_str());
  return GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES;
}

std::vector<std::wstring> listFilesBelow(const std::wstring& folder) {
  std::vector<std::wstring> files;
  collectFiles(folder, files);
  return files;
}

void deleteFolderContents(const std::wstring& folder) {
  forEachEntry(folder, [&](const WIN32_FIND_DATAW& data) {
    std::wstring path = withWideBackslash(folder) + data.cFileName;
    if (isFolder(data.dwFileAttributes)) {
      deleteFolderContents(path);
      // A subfolder that still holds an undeletable file stays, and the failure of
      // RemoveDirectoryW is ignored.
      RemoveDirectoryW(path.c_str());
    } else {
      deleteFileForced(path);
    }
  });
}

uint64_t fileSizeOf(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data) || isFolder(data.dwFileAttributes)) return 0;
  return (uint64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

}  // namespace kox::media

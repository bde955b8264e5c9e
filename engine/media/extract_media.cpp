/*
 * Extracts a media archive into a "keld\" folder under the temp folder and moves the result into
 * the media root. extract runs the library extraction under the shared archive lock and reports
 * each file through onFileProgress, which returns false once termination is requested. On success
 * it may keep a cache copy of the archive and deletes the archive unless it is kept. It then
 * places files through placeFiles and transfers the archive's folder with TransferFolder. execute
 * stores extract's result and then tries to remove the extraction folder.
 */
#include "engine/media/extract_media.h"

#include "engine/base/text.h"
#include "engine/media/archive_access.h"
#include "engine/media/cache_copy.h"
#include "engine/media/folder_transfer.h"
#include "engine/media/media_files.h"

namespace kox::media {
namespace {

constexpr const char* kCannotOpenText = "The archive cannot be opened: unsupported archive or incorrect password";

}  // namespace

TExtractMedia::TExtractMedia(MediaExtractSettings settings, MediaExtractEnvironment environment,
                             ProgressReport report)
    : TMediaWorker(settings.ownerWindow),
      settings_(std::move(settings)),
      environment_(std::move(environment)),
      report_(std::move(report)) {}

TExtractMedia::~TExtractMedia() { stopThread(); }

// The extraction folder is always temp + "keld\", whatever the archive.
std::string TExtractMedia::extractionFolder() const { return withBackslash(environment_.tempFolder) + "keld\\"; }

void TExtractMedia::execute() {
  // Cleared so that one run's moved list never carries over into the next.
  moved_.clear();
  result_ = extract();
  // Removed only when nothing is left in it: files of a placement or
  // transfer that failed stay for the next run, which extracts over them.
  RemoveDirectoryA(extractionFolder().c_str());
}

bool TExtractMedia::extract() {
  forceFolders(settings_.mediaRoot);
  ExtractRequest request;
  request.archivePath = settings_.archivePath;
  request.password = settings_.password;
  request.targetFolder = extractionFolder();
  request.replaceExisting = true;
  request.keepFolders = true;
  request.progressCallback = [this](const std::string& entryPath, uint64_t done, uint64_t total) {
    return onFileProgress(entryPath, done, total);
  };
  bool extracted;
  {
    // The lock covers only the library call, so listing and extraction never overlap with other
    // archive work that uses the same lock.
    std::lock_guard<std::mutex> exclusive(archiveOperationLock());
    extracted = Extract(request, errorText_);
  }
  // Set on every run, so an earlier run's value is never kept. It compares against the exact
  // listing error text.
  cannotOpen_ = errorText_ == kCannotOpenText;
  if (!extracted) return false;

  // The cache copy and the deletion happen only after the extraction succeeded, so a failed
  // archive stays where it was.
  if (!environment_.copyWebLock.empty())
    cacheCopy(settings_.archivePath, withBackslash(environment_.copyWebLock) + fileNameOf(settings_.archivePath),
              environment_.applyCompression);
  if (!settings_.keepArchive) deleteFileForced(settings_.archivePath);

  PlacementJob placement;
  placement.archiveName = baseNameOf(settings_.archivePath);
  placement.extractionFolder = extractionFolder();
  placement.mediaRoot = settings_.mediaRoot;
  placement.placements = environment_.filePlacements;
  placement.codePage = environment_.codePage;
  // Both steps go below a folder named after the archive's base name.
  if (!placeFiles(placement, moved_)) return false;

  return TransferFolder(extractionFolder() + placement.archiveName,
                        withBackslash(settings_.mediaRoot) + placement.archiveName, true);
}

void TExtractMedia::failed(const std::string& message) {
  result_ = false;
  errorText_ = message;
}

bool TExtractMedia::onFileProgress(const std::string& entryPath, uint64_t done, uint64_t total) {
  // Example: done 50 of total 200 gives position 26, and the text becomes prefix, "\r", file name,
  // ", 26" and the suffix.
  int position = progressPosition(done, total);
  if (report_)
    report_(settings_.progressPrefix + "\r" + fileNameOf(entryPath) + ", " + std::to_string(position) + settings_.percentSuffix,
            0, 100, position);
  sendNullToOwner();
  // Posts a null message to the owner after each report, then returns false once termination is
  // requested.
  return !terminateRequested();
}

}  // namespace kox::media

#include "engine/media/web/win/web_media_fetch.h"

#include <windows.h>

#include <algorithm>
#include <charconv>

#include "engine/base/error.h"
#include "engine/base/text.h"
#include "engine/media/copy_media.h"
#include "engine/media/media_files.h"
#include "engine/media/web/web_texts.h"
#include "engine/media/web/win/grab_media.h"
#include "engine/script/command/command_context.h"
#include "engine/script/command/long_operation_wait.h"
#include "engine/session/session_state.h"
#include "engine/script/command/context_extensions.h"
#include "engine/vars/script_variables.h"

namespace kox::media {
namespace {

constexpr int kCopyFailedText = 12;
constexpr int kDownloadingText = 13;
constexpr int kDownloadFailedText = 14;
constexpr int kExtractingText = 15;
constexpr int kExtractFailedText = 16;
constexpr int kPercentText = 21;
constexpr const char* kWebMediaAbortContext = "Weblock Abort";
// An archive that cannot be opened is tried this often before the user is asked.
constexpr int kCannotOpenAttempts = 10;

[[noreturn]] void raise(int text) { throw EngineError(messageTable().text(text)); }

HWND visibleDialog(const CommandContext& context) {
  std::string text = context.readVariable("WINDOWHANDLE");
  uintptr_t handle = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), handle);
  if (error != std::errc() || end != text.data() + text.size()) return nullptr;
  return reinterpret_cast<HWND>(handle);
}

// A block folder stays below the media data folder whatever the script names.
bool isPlainBlockFolder(const std::string& folder) {
  if (folder.size() < 2 || folder.back() != '\\' || folder.front() == '\\' || folder.find(':') != std::string::npos ||
      folder.find('/') != std::string::npos)
    return false;
  size_t start = 0;
  while (start < folder.size()) {
    size_t end = folder.find('\\', start);
    std::string_view part(folder.data() + start, end - start);
    if (part.empty() || part == "." || part == "..") return false;
    start = end + 1;
  }
  return true;
}

class Fetch {
 public:
  Fetch(CommandContext& context, const WebMediaRequest& request, WebMediaSession& session,
        const WebMediaPlaces& places, WebMediaQuestions* questions)
      : context_(context), request_(request), session_(session), places_(places),
        questions_(context.silent() ? nullptr : questions),
        blockName_(request.blockFolder.substr(0, request.blockFolder.size() - 1)),
        blockPath_(places.mediaDataFolder + request.blockFolder) {}

  bool run(bool resume) {
    if (TextToBool(context_.readVariable("REMOVE"))) return true;
    if (fileExists(blockPath_ + places_.revisionCode)) return true;
    if (request_.blockFolder == "OFFLINE\\") return offlineMedia();

    std::string localFolder = context_.readVariable("SFXPATH");
    if (localFolder.empty()) localFolder = context_.readVariable("EXEDIR");
    if (localFolder.empty()) localFolder = context_.executableFolder();
    const std::string localArchive = withBackslash(localFolder) + fileNameOf(request_.archivePath);
    const auto& failed = session_.failedLocalArchives;
    const bool local = fileExists(localArchive) &&
                       std::find(failed.begin(), failed.end(), toUpperAscii(localArchive)) == failed.end();
    if (!local) download(resume);
    return extract(local, localArchive);
  }

 private:
  void createFolder(const std::string& folder) const {
    forceFolders(folder);
    if (places_.applyCompression) places_.applyCompression(folder);
  }

  ProgressReport reporter() {
    return [this](const std::string& text, int64_t minimum, int64_t maximum, int64_t position) {
      context_.reportProgress(text, minimum, maximum, position);
    };
  }

  void download(bool resume) {
    while (true) {
      GrabMediaSettings settings;
      settings.urlList = request_.urls;
      settings.target = request_.archivePath;
      settings.proxy = session_.proxy;
      settings.resume = resume;
      settings.ownerWindow = visibleDialog(context_);
      settings.progressPrefix = messageTable().text(kDownloadingText) + blockName_;
      settings.texts = http::webTextsFrom(messageTable());
      TGrabMedia worker(settings, session_.transfer, reporter());
      LongOperation wait{kWebMediaAbortContext, WatchdogKind::GrabMedia, false, false, {}};
      runLongOperation(context_, worker, wait);
      if (worker.result()) return;
      for (const std::string& failure : worker.failures()) session_.failures.push_back(failure);
      if (questions_ == nullptr) raise(kDownloadFailedText);
      if (session_.transfer.systemDownloaderAvailable) {
        auto answer = questions_->retryDownload(session_.resume);
        if (!answer) raise(kDownloadFailedText);
        session_.resume = *answer;
        resume = *answer;
      } else if (!questions_->retryWithProxy(session_.proxy)) {
        raise(kDownloadFailedText);
      }
    }
  }

  bool extract(bool local, const std::string& localArchive) {
    int attempts = 0;
    while (true) {
      createFolder(blockPath_);
      createFolder(withBackslash(places_.extraction.tempFolder) + "keld\\");
      MediaExtractSettings settings;
      settings.archivePath = local ? localArchive : request_.archivePath;
      settings.mediaRoot = places_.mediaDataFolder;
      settings.password = request_.password;
      settings.keepArchive = local;
      settings.progressPrefix = messageTable().text(kExtractingText) + blockName_;
      settings.ownerWindow = visibleDialog(context_);
      settings.percentSuffix = messageTable().text(kPercentText);
      TExtractMedia worker(settings, places_.extraction, reporter());
      LongOperation wait{kWebMediaAbortContext, WatchdogKind::ExtractMedia, false, true, {}};
      runLongOperation(context_, worker, wait);
      const bool cancelled = TextToBool(context_.readVariable("KELD_IsCancelled"));
      if (worker.result() && !cancelled) {
        createFolder(blockPath_);
        writeMarker();
        return true;
      }
      RemoveDirectoryA(blockPath_.c_str());  // only when empty
      session_.failures.push_back("extraction of " + settings.archivePath + ": " +
                                  (worker.errorText().empty() ? "placement failed" : worker.errorText()));
      if (!cancelled && worker.cannotOpen() && ++attempts < kCannotOpenAttempts) continue;
      if (cancelled) raise(kExtractFailedText);
      auto choice = questions_ ? questions_->afterFailedExtraction() : WebMediaQuestions::ExtractChoice::Cancel;
      if (choice == WebMediaQuestions::ExtractChoice::Cancel) {
        context_.writeVariable("KELD_IsCancelled", "TRUE", kExtractCancelContext);
        raise(kExtractFailedText);
      }
      if (choice == WebMediaQuestions::ExtractChoice::Download) {
        if (local) session_.failedLocalArchives.push_back(toUpperAscii(localArchive));
        else deleteFileForced(request_.archivePath);
        // The whole fetch again, with a fresh download (the run's resume
        // choice stays as it is).
        return run(false);
      }
    }
  }

  // "OFFLINE\": the offline and merge-module media beside the setup (its
  // "data\" folder, else that folder's parent) go into the cache with the
  // media copy worker.
  bool offlineMedia() {
    createFolder(blockPath_);
    CopyMediaSettings settings;
    settings.sourceRoot = withBackslash(context_.executableFolder()) + "data\\";
    settings.targetRoot = places_.mediaDataFolder;
    settings.keepSources = places_.keepSetupMedia;
    settings.compress = TextToBool(context_.readVariable("KELD_COMPRESS_INSTALLER_CACHE"));
    settings.applyCompression = places_.applyCompression;
    settings.ownerWindow = visibleDialog(context_);
    settings.copyWebLock = context_.readVariable("COPYWEBLOCK");
    const std::string sfxFile = context_.readVariable("SFXFILE");
    if (!sfxFile.empty()) settings.outerPackage = withBackslash(context_.readVariable("SFXPATH")) + sfxFile;
    settings.percentSuffix = messageTable().text(kPercentText);
    TCopyMedia worker(settings, reporter());
    LongOperation wait{kWebMediaAbortContext, WatchdogKind::CopyMedia, false, false, {}};
    runLongOperation(context_, worker, wait);
    if (!worker.result()) {
      session_.failures.push_back("copying the media of " + settings.sourceRoot + ": " +
                                  (worker.errorText().empty() ? "cancelled" : worker.errorText()));
      RemoveDirectoryA(blockPath_.c_str());  // only when empty
      raise(kCopyFailedText);
    }
    createFolder(blockPath_);
    writeMarker();
    return true;
  }

  void writeMarker() const {
    const std::string marker = blockPath_ + places_.revisionCode;
    win::UniqueHandle file(CreateFileA(marker.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                       nullptr));
    if (!file) throw EngineError("Failed to write the completion marker \"" + marker + "\": " + win::systemErrorText());
  }

  CommandContext& context_;
  const WebMediaRequest& request_;
  WebMediaSession& session_;
  const WebMediaPlaces& places_;
  WebMediaQuestions* questions_;
  const std::string blockName_;
  const std::string blockPath_;
};

}  // namespace

bool fetchWebMediaBlock(CommandContext& context, const WebMediaRequest& request, WebMediaSession& session,
                        const WebMediaPlaces& places, WebMediaQuestions* questions) {
  if (!isPlainBlockFolder(request.blockFolder) || places.mediaDataFolder.empty() || places.revisionCode.empty())
    raise(kDownloadFailedText);
  DelegatedProgressScope delegation(context);
  session.failures.clear();
  return Fetch(context, request, session, places, questions).run(session.resume);
}

}  // namespace kox::media

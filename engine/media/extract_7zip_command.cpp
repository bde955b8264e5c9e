// "Extract 7Zip Archive".
#include <windows.h>

#include <charconv>
#include <cstdint>

#include "engine/base/error.h"
#include "engine/media/direct_extract_media.h"
#include "engine/media/media_commands.h"
#include "engine/media/media_environment.h"
#include "engine/script/command/long_operation_wait.h"

namespace kox {
namespace {

// Passed as the LongOperation's context; the cancel test sees it on the ABORTEDONERROR write.
constexpr const char* kAbortContext = "Cancel at Extract-7Zip Time";

// The visible dialog (WINDOWHANDLE, decimal; "0" or anything else: none).
HWND visibleDialog(const CommandContext& context) {
  // The whole text must be a decimal number. "", "12ab" and "-5" give nullptr, and "0" parses to a
  // null handle.
  std::string text = context.readVariable("WINDOWHANDLE");
  uintptr_t handle = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), handle);
  if (error != std::errc() || end != text.data() + text.size()) return nullptr;
  return reinterpret_cast<HWND>(handle);
}

}  // namespace

// Parameters 1 to 6 are: the archive, the target folder, the result variable, the password, keep
// folders and replace existing.
void extract7ZipArchive(CommandContext& context) {
  media::DirectExtractSettings settings;
  settings.archivePath = context.pathValue(1);
  settings.targetFolder = context.pathValue(2);
  const std::string resultName = plainName(context.parameter(3));
  settings.password = context.expanded(4);
  settings.keepFolders = context.flag(5);
  settings.replaceExisting = context.flag(6);
  settings.ownerWindow = visibleDialog(context);
  settings.percentSuffix = media::percentCompleteText();

  // The worker's progress goes straight to the context unchanged.
  media::TDirectExtractMedia worker(
      settings, [&context](const std::string& text, int64_t minimum, int64_t maximum, int64_t position) {
        context.reportProgress(text, minimum, maximum, position);
      });
  LongOperation extraction{kAbortContext, WatchdogKind::DirectExtract, false, true, {}};
  // Also after a cancel, so the result never keeps an earlier "SUCCESS".
  extraction.settle = [&](bool) { context.writeResult(resultName, worker.result() ? "SUCCESS" : worker.errorText()); };
  runLongOperation(context, worker, extraction);
}

}  // namespace kox

/*
 * Fetches one web media block per call, first settling the cache folder its archive goes into.
 * followAllUsers builds that folder from the ALLUSERS choice and the revision code; when it
 * differs from the folder of the previous call, every subfolder of the old folder is transferred
 * into the new one, and the new folder is remembered. fetch then gathers the folder, the
 * extraction settings, the compression hook and COPYWEBLOCK into WebMediaPlaces and passes them,
 * with the session kept across calls, to fetchWebMediaBlock.
 */
#include "engine/media/web/win/web_media_service.h"

#include <windows.h>

#include <vector>

#include "engine/base/text.h"
#include "engine/media/folder_transfer.h"
#include "engine/media/media_files.h"
#include "engine/script/command/command_context.h"
#include "engine/script/interpreter/web_media_block.h"
#include "engine/vars/script_variables.h"

namespace kox::media {

void WebMediaService::followAllUsers(CommandContext& context) {
  const bool compressed = TextToBool(context.readVariable("KELD_COMPRESS_INSTALLER_CACHE"));
  mediaDataFolder_ = withBackslash(run_.cacheRoot(TextToBool(context.readVariable("ALLUSERS")))) + run_.revisionCode + "\\";
  // On the first call nothing was fetched before, so the old folder is set to the new one and the
  // next test returns without transferring anything.
  if (previousFolder_.empty()) previousFolder_ = mediaDataFolder_;
  // The folders are compared without regard to case.
  if (equalsIgnoreCase(previousFolder_, mediaDataFolder_)) return;
  std::vector<std::string> folders;
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((previousFolder_ + "*").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      const std::string name = found.cFileName;
      if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 && name != "." && name != "..")
        folders.push_back(name);
    } while (FindNextFileA(search, &found));
    FindClose(search);
  }
  for (auto it = folders.rbegin(); it != folders.rend(); ++it) {
    // The target folder is created and compressed before each transfer, inside the loop, so it is
    // never created when the old folder has no subfolders.
    forceFolders(mediaDataFolder_);
    if (run_.setCompression) run_.setCompression(mediaDataFolder_, compressed);
    TransferFolder(previousFolder_ + *it + "\\", mediaDataFolder_ + *it + "\\", true);
  }
  previousFolder_ = mediaDataFolder_;
}

void WebMediaService::fetch(CommandContext& context, const std::string& blockFolder, const WebMediaBlock& block,
                            WebMediaQuestions* questions) {
  followAllUsers(context);
  WebMediaPlaces places;
  places.mediaDataFolder = mediaDataFolder_;
  places.revisionCode = run_.revisionCode;
  places.extraction = run_.extraction;
  places.extraction.copyWebLock = context.readVariable("COPYWEBLOCK");
  if (run_.setCompression) {
    const bool compressed = TextToBool(context.readVariable("KELD_COMPRESS_INSTALLER_CACHE"));
    // The hook captures this, so it is valid only while this service lives.
    places.applyCompression = [this, compressed](const std::string& folder) { run_.setCompression(folder, compressed); };
    places.extraction.applyCompression = places.applyCompression;
  }
  places.keepSetupMedia = run_.keepSetupMedia;
  // The archive lands in the web media folder, whatever folder the block was
  // named in.
  WebMediaRequest request{blockFolder, block.urls, mediaDataFolder_ + block.name + ".7zip", block.password};
  fetchWebMediaBlock(context, request, session_, places, questions);
}

}  // namespace kox::media

/*
 * Gathers, on the calling thread, what an extraction worker reads of the run: the percent text of
 * the message table, and the temporary folder, placement triples and code page of the setup
 * package.
 */
#include "engine/media/media_environment.h"

#include "engine/session/session_state.h"

namespace kox::media {

std::string percentCompleteText() { return messageTable().text(kMsgPercentComplete); }

MediaExtractEnvironment currentMediaExtractEnvironment(std::string copyWebLock) {
  MediaExtractEnvironment environment;
  environment.tempFolder = startupSettings().tempFolder;
  environment.filePlacements = setupPackage().filePlacements;
  environment.codePage = static_cast<uint32_t>(setupPackage().codePage);
  environment.copyWebLock = std::move(copyWebLock);
  return environment;
}

}  // namespace kox::media

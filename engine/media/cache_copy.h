// Cache copy: keeps a copy of a downloaded archive or of the outer package in
// a folder the script names (COPYWEBLOCK), so that a later setup can run
// without the web.
#pragma once

#include <functional>
#include <string>

namespace kox::media {

// Copies source over target when their sizes differ (a missing file counts as
// size 0). Does nothing for a target without a drive or share part. The
// target's folder is made with its missing parents and given the cache
// compression setting through applyCompression (may be empty). Every failure
// is ignored.
void cacheCopy(const std::string& source, const std::string& target,
               const std::function<void(const std::string& folder)>& applyCompression = {});

}  // namespace kox::media

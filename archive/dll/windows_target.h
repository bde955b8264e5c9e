// The output target on Windows. Under Wine every file-system call is a round
// trip to the wineserver, so a file costs what safety needs and no more: one
// create under the temporary name (its folder is made only when the create
// says it is missing), the writes, the modification time set on the open
// handle, one rename over the real name. Existence probes the create or the
// rename already answer are left out.
#pragma once

#include "archive/sevenzip/output.h"

namespace kox::archive {

class WindowsTarget : public sevenzip::FileSystemTarget {
 public:
  using FileSystemTarget::FileSystemTarget;
  std::unique_ptr<sevenzip::OutputFile> createFile(const sevenzip::EntryParts& parts,
                                                   const sevenzip::Entry& entry) override;
};

}  // namespace kox::archive

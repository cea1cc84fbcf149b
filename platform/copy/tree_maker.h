#pragma once

#include "copy/copy_job.h"

namespace platform {

// Makes the data folder's folders in the staging folder, parents first, writable while the copy
// fills them. A folder left out takes everything inside it along.
void MakeFolders(CopyJob& job);

// Makes the links, once what they point to may be there.
void MakeLinks(CopyJob& job);

// Folders removed from the data folder while the copy ran leave the copy too (those still holding
// something that was copied stay), listed as removed.
void DropVanishedFolders(CopyJob& job);

// Gives the made folders below the open folder `root` (the staging folder, or the backup the copy
// went into) their own owners, modes and times, deepest first, once nothing more goes into them.
// Throws std::system_error.
void FinishFolders(CopyJob& job, int root);

} // namespace platform

#pragma once

#include <functional>
#include <string>

namespace platform {

// Runs `removal` (of backups or folders whose files share copies with the newest backup, which
// moves those copies' change times) and seals the newest backup again after it, having first
// noted as altered the copies that had changed before: only what was untouched stays linkable.
// What `removal` throws passes through, the seal then left as it was.
void KeepSealAround(int folder, int records, const std::function<void()>& removal);

} // namespace platform

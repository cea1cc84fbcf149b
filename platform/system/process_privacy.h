#pragma once

namespace platform {

// Keeps the process's memory, which holds the table passwords and the server's password, out of
// core files and away from other processes of the same user.
void DisableCoreDumps();

} // namespace platform

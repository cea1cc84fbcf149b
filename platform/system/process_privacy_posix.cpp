/*
 * Clears the process's dumpable flag, which also bars ptrace from unprivileged processes.
 */
#include "system/process_privacy.h"

#include <sys/prctl.h>

namespace platform {

void DisableCoreDumps() { ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0); }

} // namespace platform

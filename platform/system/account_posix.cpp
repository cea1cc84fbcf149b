/*
 * Looks up the effective user id in the account database, falling back to the number on error or
 * no entry.
 */
#include "system/account.h"

#include <pwd.h>
#include <unistd.h>

namespace platform {

std::string RunningAccount() {
    passwd entry{};
    passwd* found = nullptr;
    char buffer[4096];
    if (::getpwuid_r(::geteuid(), &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr)
        return found->pw_name;
    return std::to_string(::geteuid());
}

} // namespace platform

/*
 * Removes a folder tree with a stack of relative paths instead of recursion, so a deep tree uses
 * up neither the call stack nor descriptors. RemoveContents visits each folder twice: first to
 * unlink its files and push its subfolders, then, once those are gone, to remove the folder
 * itself. Each visit opens its folder afresh from the base. RemoveTree deals with one named entry
 * and hands a folder's contents to RemoveContents.
 */
#include "posix/open_below.h"
#include "posix/system_reason.h"
#include "posix/tree_removal.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace platform {
namespace {

// "a/b/c" gives "a/b"; "a" gives the empty path, which OpenFolderBelow takes as the base itself.
std::string ParentOf(const std::string& relative) {
    const auto slash = relative.rfind('/');
    return slash == std::string::npos ? std::string() : relative.substr(0, slash);
}

std::string NameOf(const std::string& relative) {
    const auto slash = relative.rfind('/');
    return slash == std::string::npos ? relative : relative.substr(slash + 1);
}

// A folder an earlier run left read-only is made writable, so its contents can go.
UniqueFd OpenWritable(int base, const std::string& relative) {
    try {
        UniqueFd folder = OpenFolderBelow(base, relative);
        // EPERM is let pass: a folder of another owner may still allow removals, and if it does
        // not, they fail with their own error.
        if (::fchmod(folder.get(), 0700) != 0 && errno != EPERM)
            FailSystem();
        return folder;
    } catch (const std::system_error& error) {
        if (error.code().value() != EACCES || relative.empty())
            throw;
    }
    // The folder could not be opened to change its own mode, so the mode is changed by name
    // through its parent. The base has no parent to go through here, hence the rethrow above for
    // an empty path.
    const UniqueFd parent = OpenFolderBelow(base, ParentOf(relative));
    if (::fchmodat(parent.get(), NameOf(relative).c_str(), 0700, 0) != 0)
        FailSystem();
    return OpenFolderBelow(base, relative);
}

} // namespace

bool RemoveContents(int base, const std::atomic<bool>& cancel) {
    struct Folder {
        std::string relative;
        bool emptied = false;
    };
    std::vector<Folder> folders{{}};
    std::size_t removed = 0;
    while (!folders.empty()) {
        // Second visit: all that was pushed above this folder has been popped, so its subfolders
        // are already removed.
        if (folders.back().emptied) {
            const std::string relative = std::move(folders.back().relative);
            folders.pop_back();
            // The empty path is the base, which is kept.
            if (relative.empty())
                continue;
            const UniqueFd parent = OpenFolderBelow(base, ParentOf(relative));
            if (::unlinkat(parent.get(), NameOf(relative).c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT)
                FailSystem();
            continue;
        }
        folders.back().emptied = true;
        const std::string relative = folders.back().relative;
        std::vector<std::string> subfolders;
        int failure = 0;
        {
            FolderListing listing(OpenWritable(base, relative).get());
            const int descriptor = listing.Folder();
            unsigned char type = DT_UNKNOWN;
            while (const char* name = listing.Next(&type)) {
                // Looked at once in 256 entries; the test after the listing closes then returns
                // false.
                if (++removed % 256 == 0 && cancel)
                    break;
                bool is_folder = type == DT_DIR;
                if (type == DT_UNKNOWN) {
                    struct stat info {};
                    is_folder =
                        ::fstatat(descriptor, name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(info.st_mode);
                }
                // Subfolders wait in a list, so only one listing is open at a time. A file that
                // cannot be removed does not end the loop: the rest is still tried, and the last
                // error is thrown afterwards.
                if (is_folder)
                    subfolders.emplace_back(relative.empty() ? std::string(name) : relative + '/' + name);
                else if (::unlinkat(descriptor, name, 0) != 0 && errno != ENOENT)
                    failure = errno;
            }
        }
        if (cancel)
            return false;
        if (failure != 0)
            throw std::system_error(failure, std::generic_category());
        for (auto& subfolder : subfolders)
            folders.push_back({std::move(subfolder)});
    }
    return true;
}

// An entry already gone counts as removed. A link is unlinked itself, its target untouched.
bool RemoveTree(int parent, const std::string& name, const std::atomic<bool>& cancel) {
    struct stat info {};
    if (::fstatat(parent, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT)
            return true;
        FailSystem();
    }
    if (S_ISDIR(info.st_mode)) {
        const UniqueFd folder = OpenWritable(parent, name);
        if (!RemoveContents(folder.get(), cancel))
            return false;
    }
    if (::unlinkat(parent, name.c_str(), S_ISDIR(info.st_mode) ? AT_REMOVEDIR : 0) != 0 && errno != ENOENT)
        FailSystem();
    return true;
}

} // namespace platform

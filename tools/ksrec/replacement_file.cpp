// SPDX-License-Identifier: MIT
#include "replacement_file.h"

#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace ksrec {
namespace {

// How many symbolic links a name may go through, as the kernel allows.
constexpr int kMaxLinkHops = 40;
// The temporary name is "." NAME "." and six random characters.
constexpr std::size_t kTempNameExtra = 8;

// The temporary file a signal must not leave behind (the name held by the one
// ReplacementFile that has one), or null.
char* volatile pendingTemp = nullptr;

extern "C" void removePendingAndRaise(int signal) {
    if (char* name = pendingTemp) {
        unlink(name);
    }
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

void watchSignals(char* name) {
    pendingTemp = name;
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        std::signal(signal, name != nullptr ? removePendingAndRaise : SIG_DFL);
    }
}

mode_t newFileMode() {
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

std::string directoryOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The text of the symbolic link `path`, or false with errno set.
bool readLink(const std::string& path, std::string& text) {
    text.resize(PATH_MAX);
    const ssize_t length = readlink(path.c_str(), text.data(), text.size());
    if (length < 0 || static_cast<std::size_t>(length) >= text.size()) {
        errno = length < 0 ? errno : ENAMETOOLONG;
        return false;
    }
    text.resize(static_cast<std::size_t>(length));
    return true;
}

void syncDirectory(const std::string& directory) {
    const int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);  // best effort: the rename itself is already atomic
        close(fd);
    }
}

}  // namespace

ReplacementFile::~ReplacementFile() {
    discard();
}

bool ReplacementFile::create(const std::string& target, std::string& error) {
    discard();
    return resolve(target, error) && checkReplaceable(error) && makeTemporary(error) &&
           applyOwnerAndMode(error);
}

// Follows symbolic links from `target` to the name of what is to be replaced.
// lstat and readlink look at a name without opening it, so no device is opened
// and no FIFO waited for.
bool ReplacementFile::resolve(const std::string& target, std::string& error) {
    path = target;
    for (int hops = 0; hops <= kMaxLinkHops; ++hops) {
        exists = lstat(path.c_str(), &original) == 0;
        if (!exists) {
            if (errno == ENOENT) {
                return true;  // created by commit()
            }
            error = std::strerror(errno);
            return false;
        }
        if (!S_ISLNK(original.st_mode)) {
            return true;
        }
        std::string link;
        if (!readLink(path, link)) {
            error = std::strerror(errno);
            return false;
        }
        path = link[0] == '/' ? link : directoryOf(path) + "/" + link;
    }
    error = std::strerror(ELOOP);
    return false;
}

bool ReplacementFile::checkReplaceable(std::string& error) const {
    if (!exists) {
        return true;
    }
    if (!S_ISREG(original.st_mode)) {
        error = "not a regular file";
        return false;
    }
    if (original.st_nlink > 1) {
        error = "has " + std::to_string(original.st_nlink) +
                " names (hard links), which replacing it would split; left as it is";
        return false;
    }
    // Replacing a file one may not write would get round its permissions.
    if (faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) {
        error = std::strerror(errno);
        return false;
    }
    return true;
}

bool ReplacementFile::makeTemporary(std::string& error) {
    const std::string directory = directoryOf(path);
    const std::size_t slash = path.rfind('/');
    std::string name = path.substr(slash == std::string::npos ? 0 : slash + 1);
    // A long name is cut so that the temporary one is still a valid name.
    name.resize(std::min<std::size_t>(name.size(), NAME_MAX - kTempNameExtra));
    // A hidden name in the same directory: rename stays within one file system.
    std::string pattern = directory + "/." + name + ".XXXXXX";
    const int fd = mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) {
        // A missing directory is the same fault as for FILE itself.
        error = errno == ENOENT || errno == ENOTDIR ? std::string(std::strerror(errno))
                                                    : "cannot create a temporary file in " +
                                                          directory + ": " + std::strerror(errno);
        return false;
    }
    temp = std::move(pattern);
    watchSignals(temp.data());
    file = fdopen(fd, "wb");
    if (file == nullptr) {
        error = std::strerror(errno);
        close(fd);
        discard();
        return false;
    }
    return true;
}

bool ReplacementFile::applyOwnerAndMode(std::string& error) {
    const int fd = fileno(file);
    mode_t mode = newFileMode();
    if (exists) {
        mode = original.st_mode & 07777;
        // Owner first: a change of owner clears the set-ID bits. Where neither
        // owner nor group can be kept, the set-ID bits are not given to ours.
        if (fchown(fd, original.st_uid, original.st_gid) != 0 &&
            fchown(fd, static_cast<uid_t>(-1), original.st_gid) != 0) {
            mode &= ~static_cast<mode_t>(S_ISUID | S_ISGID);
        }
    }
    if (fchmod(fd, mode) != 0) {
        error = std::strerror(errno);
        discard();
        return false;
    }
    return true;
}

// Whether `path` still names what create() found: the same file, still with one
// name, or still nothing.
bool ReplacementFile::targetUnchanged(std::string& error) const {
    struct stat now {};
    const bool found = lstat(path.c_str(), &now) == 0;
    const bool same = exists ? found && now.st_dev == original.st_dev &&
                                   now.st_ino == original.st_ino && S_ISREG(now.st_mode) &&
                                   now.st_nlink == 1
                             : !found && errno == ENOENT;
    if (!same) {
        error = path + " changed while it was written; left as it is now";
    }
    return same;
}

bool ReplacementFile::renameOverTarget(std::string& error) {
    // A file that did not exist must not replace one that appeared meanwhile.
    int result = exists
                     ? std::rename(temp.c_str(), path.c_str())
                     : renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE);
    if (result != 0 && !exists && errno == EINVAL) {
        // The file system cannot refuse to replace; the check above must do.
        result = std::rename(temp.c_str(), path.c_str());
    }
    if (result != 0) {
        error = errno == EEXIST ? path + " appeared while it was written; left as it is now"
                                : std::string(std::strerror(errno));
        return false;
    }
    return true;
}

bool ReplacementFile::commit(std::string& error) {
    if (file == nullptr) {
        error = std::strerror(EBADF);
        return false;
    }
    errno = 0;
    const bool synced = std::fflush(file) == 0 && fsync(fileno(file)) == 0;
    const int syncError = errno != 0 ? errno : EIO;
    const bool closed = std::fclose(file) == 0;
    file = nullptr;
    if (!synced || !closed) {
        error = std::strerror(synced ? errno : syncError);
        discard();
        return false;
    }
    if (!targetUnchanged(error) || !renameOverTarget(error)) {
        discard();
        return false;
    }
    watchSignals(nullptr);
    temp.clear();
    syncDirectory(directoryOf(path));
    return true;
}

void ReplacementFile::discard() {
    if (file != nullptr) {
        std::fclose(file);
        file = nullptr;
    }
    if (!temp.empty()) {
        watchSignals(nullptr);
        unlink(temp.c_str());
        temp.clear();
    }
}

}  // namespace ksrec

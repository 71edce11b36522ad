// SPDX-License-Identifier: MIT
#include "replacement_file.h"

#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <random>
#include <utility>
#include <vector>

#include "pending_removal.h"
#include "quoted_name.h"

namespace ksrec {
namespace {

// How many symbolic links a name may go through, as the kernel allows.
constexpr int kMaxLinkHops = 40;
// The temporary name is "." NAME "." and six random characters.
constexpr std::size_t kTempNameExtra = 8;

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

// The names of the extended attributes of `path`, or false with errno set.
bool attributeNames(const std::string& path, std::vector<std::string>& names) {
    std::vector<char> list;
    for (;;) {
        const ssize_t size = listxattr(path.c_str(), nullptr, 0);
        if (size < 0) {
            return errno == ENOTSUP;  // no attributes where the file system has none
        }
        list.resize(static_cast<std::size_t>(size));
        const ssize_t got = listxattr(path.c_str(), list.data(), list.size());
        if (got >= 0) {
            list.resize(static_cast<std::size_t>(got));
            break;
        }
        if (errno != ERANGE) {  // ERANGE: attributes were added meanwhile
            return false;
        }
    }
    for (std::size_t at = 0; at < list.size(); at += names.back().size() + 1) {
        names.emplace_back(list.data() + at);
    }
    return true;
}

// The value of attribute `name` of `path`, or false with errno set.
bool attributeValue(const std::string& path, const std::string& name, std::vector<char>& value) {
    for (;;) {
        const ssize_t size = getxattr(path.c_str(), name.c_str(), nullptr, 0);
        if (size < 0) {
            return false;
        }
        value.resize(static_cast<std::size_t>(size));
        const ssize_t got = getxattr(path.c_str(), name.c_str(), value.data(), value.size());
        if (got >= 0) {
            value.resize(static_cast<std::size_t>(got));
            return true;
        }
        if (errno != ERANGE) {
            return false;
        }
    }
}

// Six characters for a temporary name.
std::string randomSuffix() {
    static std::mt19937 random{std::random_device{}()};
    static constexpr char kLetters[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::uniform_int_distribution<std::size_t> pick(0, sizeof kLetters - 2);
    std::string suffix;
    for (int i = 0; i < 6; ++i) {
        suffix += kLetters[pick(random)];
    }
    return suffix;
}

}  // namespace

ReplacementFile::~ReplacementFile() {
    discard();
}

bool ReplacementFile::create(const std::string& target, std::string& error) {
    discard();
    pending_removal::watch();
    return resolve(target, error) && checkReplaceable(error) && makeTemporary(error) &&
           applyOwnerAndMode(error) && copyAttributes(error);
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

// The hidden name beside the target that the replacement has until the rename:
// "." NAME "." and six characters, in the same directory so that the rename stays
// within one file system. A long name is cut so that this one is still valid.
std::string ReplacementFile::temporaryPattern() const {
    const std::size_t slash = path.rfind('/');
    std::string name = path.substr(slash == std::string::npos ? 0 : slash + 1);
    name.resize(std::min<std::size_t>(name.size(), NAME_MAX - kTempNameExtra));
    return directoryOf(path) + "/." + name + ".XXXXXX";
}

bool ReplacementFile::makeTemporary(std::string& error) {
    const std::string directory = directoryOf(path);
    // An unnamed file first: nothing to leave behind until it gets its name.
    int fd = open(directory.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    unnamed = fd >= 0;
    if (!unnamed && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
        std::string pattern = temporaryPattern();
        const SignalBlock block;
        fd = mkostemp(pattern.data(), O_CLOEXEC);
        if (fd >= 0) {
            temp = std::move(pattern);
            pending_removal::set(temp.c_str());
        }
    }
    if (fd < 0) {
        // A missing directory is the same fault as for FILE itself.
        error = errno == ENOENT || errno == ENOTDIR
                    ? std::string(std::strerror(errno))
                    : "cannot create a temporary file in " + quotedName(directory) + ": " +
                          std::strerror(errno);
        return false;
    }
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

// Copies every extended attribute of the file being replaced, its access list
// (system.posix_acl_access) among them, after the mode: setting the access list
// sets the mode's group bits to its mask again. An attribute that cannot be
// copied would lose or widen access, so the file is then left as it is.
bool ReplacementFile::copyAttributes(std::string& error) {
    if (!exists) {
        return true;
    }
    std::vector<std::string> names;
    if (!attributeNames(path, names)) {
        error = std::string("cannot list its extended attributes: ") + std::strerror(errno) +
                "; left as it is";
        discard();
        return false;
    }
    std::vector<char> value;
    for (const std::string& name : names) {
        const bool read = attributeValue(path, name, value);
        if (!read && errno == ENODATA) {
            continue;  // removed meanwhile
        }
        if (!read || fsetxattr(fileno(file), name.c_str(), value.data(), value.size(), 0) != 0) {
            error = "cannot copy its extended attribute " + quotedName(name) + " (" +
                    std::strerror(errno) + "), which the new file would lack; left as it is";
            discard();
            return false;
        }
    }
    return true;
}

// Gives the unnamed replacement its temporary name, with signals blocked until
// a signal would remove it.
bool ReplacementFile::giveName(std::string& error) {
    const int fd = fileno(file);
    const std::string procPath = "/proc/self/fd/" + std::to_string(fd);
    std::string pattern = temporaryPattern();
    for (int attempt = 0; attempt < 100; ++attempt) {
        pattern.replace(pattern.size() - 6, 6, randomSuffix());
        const SignalBlock block;
        // AT_EMPTY_PATH needs a capability; /proc serves everybody else.
        int linked = linkat(fd, "", AT_FDCWD, pattern.c_str(), AT_EMPTY_PATH);
        if (linked != 0 && errno != EEXIST) {
            linked =
                linkat(AT_FDCWD, procPath.c_str(), AT_FDCWD, pattern.c_str(), AT_SYMLINK_FOLLOW);
        }
        if (linked == 0) {
            temp = std::move(pattern);
            pending_removal::set(temp.c_str());
            unnamed = false;
            return true;
        }
        if (errno != EEXIST) {
            break;
        }
    }
    error = "cannot name the new file in " + quotedName(directoryOf(path)) + ": " +
            std::strerror(errno);
    return false;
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
        error = quotedName(path) + " changed while it was written; left as it is now";
    }
    return same;
}

bool ReplacementFile::renameOverTarget(std::string& error) {
    const SignalBlock block;
    // A file that did not exist must not replace one that appeared meanwhile.
    int result = exists
                     ? std::rename(temp.c_str(), path.c_str())
                     : renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE);
    if (result != 0 && !exists && errno == EINVAL) {
        // The file system cannot refuse to replace; the check above must do.
        result = std::rename(temp.c_str(), path.c_str());
    }
    if (result != 0) {
        error = errno == EEXIST
                    ? quotedName(path) + " appeared while it was written; left as it is now"
                    : std::string(std::strerror(errno));
        return false;
    }
    pending_removal::set(nullptr);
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
    if (synced && unnamed && !giveName(error)) {
        discard();
        return false;
    }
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
        const SignalBlock block;
        pending_removal::set(nullptr);
        unlink(temp.c_str());
        temp.clear();
    }
    unnamed = false;
}

}  // namespace ksrec

#include "replacement_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace ksrec {
namespace {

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

}  // namespace

ReplacementFile::~ReplacementFile() {
    discard();
}

bool ReplacementFile::create(const std::string& targetPath, std::string& error) {
    discard();
    target = targetPath;
    const std::size_t slash = target.rfind('/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    // A hidden name in the same directory: rename stays within one file system.
    std::string pattern = target.substr(0, nameStart) + "." + target.substr(nameStart) + ".XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    fd = mkstemp(name.data());
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    temp = name.data();
    watchSignals(temp.data());

    struct stat existing;
    const mode_t mode = stat(target.c_str(), &existing) == 0 && S_ISREG(existing.st_mode)
                            ? existing.st_mode & 07777
                            : newFileMode();
    if (fchmod(fd, mode) != 0) {
        error = std::strerror(errno);
        discard();
        return false;
    }
    return true;
}

bool ReplacementFile::commit(std::string& error) {
    if (temp.empty()) {
        error = std::strerror(EBADF);
        return false;
    }
    const bool synced = fsync(fd) == 0;
    const int syncError = errno;
    close(fd);
    fd = -1;
    if (!synced) {
        error = std::strerror(syncError);
        discard();
        return false;
    }
    if (std::rename(temp.c_str(), target.c_str()) != 0) {
        error = std::strerror(errno);
        discard();
        return false;
    }
    watchSignals(nullptr);
    temp.clear();
    return true;
}

void ReplacementFile::discard() {
    if (fd >= 0) {
        close(fd);
        fd = -1;
    }
    if (!temp.empty()) {
        watchSignals(nullptr);
        unlink(temp.c_str());
        temp.clear();
    }
}

}  // namespace ksrec

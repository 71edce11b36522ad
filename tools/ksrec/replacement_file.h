// SPDX-License-Identifier: MIT
// The new content of a file, written under a temporary name beside it and renamed
// over it only once complete, so that a failed run leaves the file as it was and
// no partial file behind.
//
// What the target name stands for decides what is replaced:
// - a symbolic link is followed (to any depth) and the file it finally names is
//   replaced (or created); the link stays;
// - a regular file is replaced keeping its mode and, where the system allows,
//   its owner and group;
// - a regular file with more than one name (hard links) is refused: a rename
//   gives one name a new file and leaves the others on the old one, and writing
//   in place instead would leave every name with a partial file after a failure;
// - anything else (directory, FIFO, device, socket) is refused and not touched.
#ifndef VORAD_TOOLS_KSREC_REPLACEMENT_FILE_H
#define VORAD_TOOLS_KSREC_REPLACEMENT_FILE_H

#include <sys/stat.h>

#include <cstdio>
#include <string>

namespace ksrec {

// The replacement is an unnamed file (O_TMPFILE) where the file system allows,
// named only right before the rename; elsewhere it has its temporary name
// ".NAME.XXXXXX" beside the target from the start. It gets the target's mode,
// owner and group (where allowed) and every extended attribute, its access list
// among them; where an attribute cannot be copied the target is left as it is.
// A terminating signal removes a named temporary file (pending_removal.h).
//
// Invariant: while a temporary file exists, the object holds it open and removes
// it unless commit() renamed it. Not copyable.
class ReplacementFile {
  public:
    ReplacementFile() = default;
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;
    // Removes the temporary file unless it was committed.
    ~ReplacementFile();

    // Finds the file `target` stands for, checks that it may be replaced and
    // creates an empty temporary file beside it. False with `error` set (e.g.
    // "not a regular file") when it may not or the temporary file cannot be made.
    bool create(const std::string& target, std::string& error);
    // The temporary file, open for writing.
    std::FILE* stream() const { return file; }
    // Makes the written bytes durable and renames the temporary file over the
    // target, unless the target changed since create(). False with `error` set
    // (the temporary file is then removed and the target left as it is).
    bool commit(std::string& error);

  private:
    bool resolve(const std::string& target, std::string& error);
    bool checkReplaceable(std::string& error) const;
    bool makeTemporary(std::string& error);
    bool applyOwnerAndMode(std::string& error);
    bool copyAttributes(std::string& error);
    std::string temporaryPattern() const;
    bool giveName(std::string& error);
    bool targetUnchanged(std::string& error) const;
    bool renameOverTarget(std::string& error);
    void discard();

    std::string path;         // the file to replace, symbolic links resolved
    bool exists = false;      // whether `path` named a file at create()
    struct stat original {};  // that file, when it exists
    std::string temp;         // the temporary name; empty while the file has none
    bool unnamed = false;     // the file was made with O_TMPFILE and has no name yet
    std::FILE* file = nullptr;
};

}  // namespace ksrec

#endif  // VORAD_TOOLS_KSREC_REPLACEMENT_FILE_H

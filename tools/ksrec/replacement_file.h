// A file written under a temporary name beside its target and renamed over the
// target only once it is complete, so that a failed run leaves the target as it
// was and no partial file behind.
#ifndef VORAD_TOOLS_KSREC_REPLACEMENT_FILE_H
#define VORAD_TOOLS_KSREC_REPLACEMENT_FILE_H

#include <string>

namespace ksrec {

// Invariant: while a temporary file exists, tempPath() names it and the object
// removes it unless commit() renamed it. Not copyable.
class ReplacementFile {
  public:
    ReplacementFile() = default;
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;
    // Removes the temporary file unless it was committed.
    ~ReplacementFile();

    // Creates an empty temporary file in the target's directory, with the target's
    // permissions when it exists (else those a new file gets under the umask).
    // False with `error` set when it cannot be created.
    bool create(const std::string& target, std::string& error);
    // The temporary file's name, for the writer to open.
    const std::string& tempPath() const { return temp; }
    // Makes the written bytes durable and renames the temporary file to the
    // target. False with `error` set (the temporary file is then removed).
    bool commit(std::string& error);

  private:
    void discard();

    std::string target;
    std::string temp;  // empty while there is no temporary file
    int fd = -1;       // the temporary file, kept open for fsync
};

}  // namespace ksrec

#endif  // VORAD_TOOLS_KSREC_REPLACEMENT_FILE_H

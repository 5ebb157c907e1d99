// Replacing a file's content all or nothing, the tests and temporary names it takes, and the
// temporaries that a signal or an earlier process's end left behind.
#pragma once

#include <sys/stat.h>

#include <initializer_list>
#include <string>

namespace os {

// What opening the file for writing, as fopen's "w" would, meets there; nothing is emptied.
enum class WriteProbe {
  Absent,    // no such file: one can be made
  Writable,  // a regular file that may be written; status tells its mode
  Refused,   // a file that may not be written, a folder, a pipe or anything else; errno holds
             // the open's reason, or 0 for a file that opened but is no regular file
};
WriteProbe probeForWriting(const char* path, struct stat* status);

// The file that a chain of symbolic links ends at (it need not exist); the path itself when it
// is no link; empty when the chain cannot be followed.
std::string linkTarget(std::string path);

// How a temporary is named, in the folder of the file it replaces: <stem>.<process>.<n><suffix>,
// the stem being that file's own name when none is given.
struct TemporaryName {
  const char* stem = nullptr;
  const char* suffix = ".tmp";
};

// What open does where the folder forbids a new file (EACCES or EPERM) beside a file that opens
// for writing: a read-only folder holding a writable file. Any other failure to make the
// temporary fails open.
enum class NoTemporary {
  Fail,
  WriteInPlace,  // the file is emptied and written itself: a failure can leave it cut short
};

// A file's new content, written beside it and put in its place only once all of it is on disk,
// so that a failure at any point leaves the old file as it was. SIGTERM, SIGINT or SIGHUP while
// the temporary exists removes it and ends the program. The temporary is held under an
// exclusive flock(2) lock from before it has its name until it is renamed or removed, so that
// no removal of strays takes it while it is written.
class ReplacementFile {
 public:
  ReplacementFile() = default;
  // Removes the temporary file unless commit put it in place.
  ~ReplacementFile();
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;

  // Makes the temporary file beside the file that path names, symbolic links followed, so that
  // a link stays a link, with that file's permissions. False, errno telling why, when that file
  // exists but could not be opened for writing, is no regular file, or when the temporary
  // cannot be made (unless the fallback writes the file in place).
  bool open(const char* path, const TemporaryName& naming = TemporaryName(),
            NoTemporary fallback = NoTemporary::Fail);
  // The temporary, for a writer that opens it by name; its content counts as long as the
  // temporary stays open here.
  const char* temporary() const { return m_temporary.c_str(); }
  // False, errno telling why, on any failure, after which commit fails too.
  bool write(const std::string& bytes);
  // Flushes the content to disk, closes it and renames it over the file; false, with the
  // temporary removed and errno telling why, on any failure.
  bool commit();
  // The system's reason (an errno value) for the first failure; 0 while there was none.
  int error() const { return m_error; }

 private:
  void discard();
  bool failed(int error);

  std::string m_target;
  std::string m_temporary;  // empty while the file is written in place
  int m_fd = -1;
  int m_signalSlot = -1;
  int m_error = 0;  // errno of the first failure
};

// Removes from the working folder the temporaries of the names given that a process of this
// user left when it ended before putting them in place: only regular files of the current user
// whose process is gone, and of those only what no process holds under the temporary's lock. A
// name without a stem stands for nothing here.
void removeStrayTemporaries(std::initializer_list<TemporaryName> names);

}  // namespace os

// Replacing a file's content all or nothing, and the tests and temporary names it takes.
#pragma once

#include <sys/stat.h>

#include <string>

// What opening the file for writing, as fopen's "w" would, meets there; nothing is emptied.
enum class WriteProbe {
  Absent,    // no such file: one can be made
  Writable,  // a regular file that may be written; status tells its mode
  Refused,   // a file that may not be written, a folder, a pipe or anything else
};
WriteProbe ProbeForWriting(const char* path, struct stat* status);

// Makes a new, empty file of its own (0666 less the umask, as fopen makes one) named
// prefix.<process>.<n>suffix; gives its open descriptor and its name, or -1.
int CreateUniqueFile(const std::string& prefix, const char* suffix, std::string& name);

// What Open does where no temporary file can be made beside a file that opens for writing (a
// read-only folder holding a writable file).
enum class NoTemporary {
  Fail,
  WriteInPlace,  // the file is emptied and written itself: a failure can leave it cut short
};

// A file's new content, written beside it and put in its place only once all of it is on disk,
// so that a failure at any point leaves the old file as it was.
class CReplacementFile {
 public:
  CReplacementFile() = default;
  // Removes the temporary file unless Commit put it in place.
  ~CReplacementFile();
  CReplacementFile(const CReplacementFile&) = delete;
  CReplacementFile& operator=(const CReplacementFile&) = delete;

  // Makes the temporary file beside the file that path names, symbolic links followed, so that
  // a link stays a link. False when that file exists but could not be opened for writing, is no
  // regular file, or when the temporary cannot be made (unless the file is written in place).
  bool Open(const char* path, NoTemporary fallback = NoTemporary::Fail);
  // False on any failure, after which Commit fails too.
  bool Write(const std::string& bytes);
  // Flushes the content to disk, closes it and renames it over the file (keeping the old file's
  // permissions); false, with the temporary removed, on any failure.
  bool Commit();
  // The system's reason (an errno value) for the first failure; 0 while there was none.
  int Error() const { return m_error; }

 private:
  void Discard();
  bool Failed(int error);

  std::string m_target;
  std::string m_temporary;  // empty while the file is written in place
  int m_fd = -1;
  bool m_failed = false;
  int m_error = 0;
};

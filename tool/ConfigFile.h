// Config.txt, the tool's saved state, and the all-or-nothing replacement of a file's content.
#pragma once

#include <string>

// In the working folder: the show folder, every model's percent and the sequence list.
extern const char kConfigFileName[];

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
  // regular file, or when the temporary cannot be made.
  bool Open(const char* path);
  // False on any failure, after which Commit fails too.
  bool Write(const std::string& bytes);
  // Flushes the content to disk, closes it and renames it over the file (keeping the old file's
  // permissions); false, with the temporary removed, on any failure.
  bool Commit();

 private:
  void Discard();

  std::string m_target;
  std::string m_temporary;
  int m_fd = -1;
  bool m_failed = false;
};

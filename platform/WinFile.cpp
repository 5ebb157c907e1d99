// File attributes from stat, errors mapped onto the Windows codes the tool distinguishes.
#include "WinFile.h"

#include <sys/stat.h>

#include <cerrno>
#include <string>

namespace {
// The error is thread-local, so a failure on one thread never changes what GetLastError reports on
// another.
thread_local DWORD t_lastError = ERROR_SUCCESS;

// ENOENT is a missing file, or a missing folder on the way to it.
DWORD notFound(const char* path) {
  const std::string text(path);
  const size_t slash = text.find_last_of('/');
  // With no slash, or only the root's, there is no folder to check: "x" and "/x" both give
  // ERROR_FILE_NOT_FOUND.
  if (slash == std::string::npos || slash == 0) return ERROR_FILE_NOT_FOUND;
  struct stat st;
  // The containing folder decides the code. For "/a/b/c", "/a/b" is checked: if it exists, the
  // file is what is missing; if not, a folder on the way is.
  return stat(text.substr(0, slash).c_str(), &st) == 0 ? ERROR_FILE_NOT_FOUND
                                                       : ERROR_PATH_NOT_FOUND;
}

DWORD errorFromErrno(int e, const char* path) {
  switch (e) {
    case ENOENT:
      return notFound(path);
    case ENOTDIR:
      return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
      return ERROR_ACCESS_DENIED;
    // Any other errno, such as ENAMETOOLONG or ELOOP, is reported as an invalid name.
    default:
      return ERROR_INVALID_NAME;
  }
}
}  // namespace

DWORD GetFileAttributesA(LPCSTR lpFileName) {
  if (lpFileName == nullptr) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return INVALID_FILE_ATTRIBUTES;
  }
  struct stat st;
  if (stat(lpFileName, &st) != 0) {
    // errno is passed by value, so the second stat in notFound cannot change the code being
    // mapped.
    SetLastError(errorFromErrno(errno, lpFileName));
    return INVALID_FILE_ATTRIBUTES;
  }
  // A successful call leaves the last error as it was.
  if (S_ISDIR(st.st_mode)) return FILE_ATTRIBUTE_DIRECTORY;
  if (!S_ISREG(st.st_mode)) return FILE_ATTRIBUTE_DEVICE;
  // Only the mode bits are read: any write bit of owner, group or others counts, whoever this
  // process runs as.
  const bool writable = (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
  return writable ? FILE_ATTRIBUTE_NORMAL : FILE_ATTRIBUTE_READONLY;
}

DWORD GetLastError() { return t_lastError; }

void SetLastError(DWORD dwErrCode) { t_lastError = dwErrCode; }

// The outputs a rewrite refuses, and why.
#include "OutputPolicy.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "ConfigFile.h"
#include "ReplacementFile.h"
#include "ShowData.h"

namespace {

bool SameFile(const struct stat& a, const char* path) {
  struct stat b;
  return stat(path, &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The tool's own files in the working folder.
const char* const kToolFiles[] = {kConfigFileName, kModelsFileName, "FSEQ_LOG.txt"};
const char kOwnFile[] = "it is the tool's own file";

bool IsToolFileName(const std::string& name) {
  for (const char* own : kToolFiles) {
    if (name == own) return true;
  }
  return false;
}

// Whether a path that need not exist names where one of the tool's files is kept.
bool IsToolFilePlace(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return IsToolFileName(path);
  if (!IsToolFileName(path.substr(slash + 1))) return false;
  const std::string folder = slash == 0 ? "/" : path.substr(0, slash);
  struct stat there;
  return stat(folder.c_str(), &there) == 0 && SameFile(there, ".");
}

}  // namespace

std::string OutputRefusal(const char* outputName, const char* source,
                          const std::vector<std::string>& listedSources) {
  if (IsToolFileName(outputName)) return kOwnFile;
  // What the name holds is told first, links followed: a listed source or a file of the tool's
  // is refused as what it is, also where it could not be written anyway.
  struct stat output;
  if (stat(outputName, &output) == 0) {
    for (const char* own : kToolFiles) {
      if (SameFile(output, own)) return kOwnFile;
    }
    const std::string listedSource = "it is the listed source ";
    if (SameFile(output, source)) return listedSource + source;
    for (const std::string& listed : listedSources) {
      if (SameFile(output, listed.c_str())) return listedSource + listed;
    }
  } else if (errno == ENOENT && IsToolFilePlace(os::linkTarget(outputName))) {
    return kOwnFile;
  }
  struct stat writable;
  if (os::probeForWriting(outputName, &writable) == os::WriteProbe::Refused) {
    if (errno == EISDIR) return "it is a folder";
    return errno != 0 ? std::strerror(errno) : "it is not a regular file";
  }
  return "";
}

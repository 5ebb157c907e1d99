// Appends messages to "FSEQ_LOG.txt": opened, written and closed for every entry.
#include "FSEQLog.h"

#include <fcntl.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "RegularFile.h"

namespace {

const char kLogFileName[] = "FSEQ_LOG.txt";

// The log opened for appending as fopen's "a" opens it, but only when it is a regular file: the
// open does not wait on a pipe or a device of its name, and writes to neither.
FILE* openLog() {
  return os::openRegularStream(kLogFileName, O_WRONLY | O_APPEND | O_CREAT, "a", 0666);
}

// Writes one entry. text is literal: it never passes through a format again.
void appendEntry(const char* prefix, const char* text) {
  FILE* f = openLog();
  if (f == nullptr) return;  // the log is a courtesy; the caller goes on without it
  std::fputs(prefix, f);
  std::fwrite(text, 1, std::strlen(text), f);
  std::fclose(f);
}

void formatEntry(const char* prefix, const char* format, va_list args) FSEQ_PRINTF_LIKE(2, 0);

void formatEntry(const char* prefix, const char* format, va_list args) {
  char buffer[256];
  buffer[0] = '\0';
  // 255 bytes including the terminating NUL: at most 254 characters reach the log.
  std::vsnprintf(buffer, 255, format, args);
  appendEntry(prefix, buffer);
}

}  // namespace

void logDebugMessage(int, const char* format, ...) {
  va_list args;
  va_start(args, format);
  formatEntry("\n\nDEBUG - ", format, args);
  va_end(args);
}

void logErrorMessage(int, const char* format, ...) {
  va_list args;
  va_start(args, format);
  formatEntry("\n\nERROR - ", format, args);
  va_end(args);
}

void logErrorMessageV(int, const char* format, va_list args) {
  formatEntry("\n\nERROR - ", format, args);
}

void logInfoMessage(int, const char* format, ...) {
  va_list args;
  va_start(args, format);
  formatEntry("\n\nINFO - ", format, args);
  va_end(args);
}

void logHexDump(const char* title, const uint8_t* data, int length) {
  char tmpStr[128];
  std::snprintf(tmpStr, sizeof tmpStr, "%s: (%d bytes)\n", title, length);
  logInfoMessage(0, "%s", tmpStr);

  int count = 0;
  size_t used = 0;
  for (int j = 0; j < length; ++j) {
    if (count == 0) {
      std::snprintf(tmpStr, sizeof tmpStr, "%06x: ", static_cast<unsigned>(j));
      used = std::strlen(tmpStr);
    }
    std::snprintf(tmpStr + used, sizeof tmpStr - used, "%02x ", static_cast<unsigned>(data[j]));
    used += 3;
    ++count;
    if (count == 16) {
      std::snprintf(tmpStr + used, sizeof tmpStr - used, "\n");
      logInfoMessage(0, "%s", tmpStr);
      count = 0;
    }
  }
  if (count != 0) {
    std::snprintf(tmpStr + used, sizeof tmpStr - used, "\n");
    logInfoMessage(0, "%s", tmpStr);
  }
}

// The library's diagnostic log "FSEQ_LOG.txt" in the working folder, and its hex dump.
#pragma once

#include <cstdarg>
#include <cstdint>

#if defined(__GNUC__)
#define FSEQ_PRINTF_LIKE(fmt, args) __attribute__((format(printf, fmt, args)))
#else
#define FSEQ_PRINTF_LIKE(fmt, args)
#endif

// Each call appends one entry: its prefix, then the formatted text cut to 254 characters.
// level has no effect. No line end is added after the text.
void logDebugMessage(int level, const char* format, ...) FSEQ_PRINTF_LIKE(2, 3);
void logErrorMessage(int level, const char* format, ...) FSEQ_PRINTF_LIKE(2, 3);
void logInfoMessage(int level, const char* format, ...) FSEQ_PRINTF_LIKE(2, 3);
// logErrorMessage for a caller that forwards its own arguments.
void logErrorMessageV(int level, const char* format, va_list args) FSEQ_PRINTF_LIKE(2, 0);

// A title line, then lines of 16 byte values, each an INFO entry of its own.
void logHexDump(const char* title, const uint8_t* data, int length);

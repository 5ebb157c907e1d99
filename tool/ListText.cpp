// The model-list line and the sequence-list entry, made and taken apart.
#include "ListText.h"

#include <charconv>
#include <cstring>
#include <string>

#include "WinTime.h"

const char kSequenceEntryMarker[] = "  -->";

CString ModelListLine(uint32_t intensity, const CString& name) {
  std::string line;
  AppendModelListLine(line, intensity, name);
  return CString(line.data(), static_cast<int>(line.size()));
}

void AppendModelListLine(std::string& text, uint32_t intensity, const CString& name) {
  char digits[12];
  // The value is cast to 32-bit signed before printing, so a percent above 2147483647 shows as
  // negative (4294967295 gives "-1"). Twelve chars hold the longest form, "-2147483648".
  const std::to_chars_result end =
      std::to_chars(digits, digits + sizeof digits, static_cast<int32_t>(intensity));
  text.append(digits, end.ptr)
      .append(" :  ")
      .append(name.GetString(), static_cast<size_t>(name.GetLength()));
}

CString ModelListLineName(const char* line) {
  const char* name = std::strchr(line, ':');
  if (name == nullptr) return CString();
  ++name;
  while (*name == ' ') ++name;
  // "30 :  Arch:2" gives "Arch:2": only the first colon splits.
  return CString(name);
}

CString MakeSequenceEntry(const char* path) {
  struct stat status;
  if (stat(path, &status) != 0) return CString(path);
  // ctime_s text is 24 characters, a newline and a terminator, e.g. "Wed Jun 30 21:49:08 1993\n".
  char timeText[26];
  const time_t modified = status.st_mtime;
  if (ctime_s(timeText, sizeof timeText, &modified) != 0) return CString(path);
  return CString(path) + kSequenceEntryMarker + " " + timeText;
}

CString SequenceEntryPath(const CString& entry) {
  const int at = entry.Find(kSequenceEntryMarker);
  // "a.fseq  --> ..." has the marker at 6, so the first six characters give "a.fseq".
  return at < 0 ? entry : CString(entry.GetString(), at);
}

bool SequenceEntryIsDated(const CString& entry) { return entry.Find(kSequenceEntryMarker) >= 0; }

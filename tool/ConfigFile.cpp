// Config.txt's text: written from the folder, the percents and the paths, and read into lines.
#include "ConfigFile.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "ListText.h"
#include "ShowData.h"

const char kConfigFileName[] = "Config.txt";

namespace {

// The text after the value's first double quote, up to the next one or the end of the line;
// null when there is no quote. *rest points past the closing quote, or at the end of the line.
const char* QuotedValue(const char* value, std::string& text, const char** rest) {
  const char* open = std::strchr(value, '"');
  if (open == nullptr) return nullptr;
  const char* start = open + 1;
  const char* close = std::strchr(start, '"');
  const char* end = close != nullptr ? close : start + std::strlen(start);
  text.assign(start, end);
  *rest = close != nullptr ? close + 1 : end;
  return start;
}

void AddModelLine(std::string& text, const char* name, int32_t percent) {
  if (std::strchr(name, '"') != nullptr || std::strchr(name, '\n') != nullptr) return;
  text += "MODEL:\"";
  text += name;
  text += "\",";
  text += std::to_string(percent);
  text += "\n";
}

}  // namespace

std::string ConfigText(const char* folder, const std::vector<ConfigPercent>& percents,
                       const std::vector<CString>& sequencePaths) {
  std::string text = "Ambrel Dimming Config\n";
  text += "XPATH:\"";
  text += folder;
  text += "\"\n";
  for (const ConfigPercent& model : percents) AddModelLine(text, model.name, model.percent);
  for (const CString& path : sequencePaths) {
    text += "SEQ:\"";
    text += path.GetString();
    text += "\"\n";
  }
  return text;
}

std::vector<ConfigLine> ReadConfigText(const std::string& text) {
  std::vector<ConfigLine> lines;
  // Room for a line of each line end: a saved show holds a MODEL line for each of its models.
  lines.reserve(static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) + 1);
  std::string line;
  for (size_t at = 0; at < text.size();) {
    const char* begin = text.data() + at;
    const void* newline = std::memchr(begin, '\n', text.size() - at);
    const size_t length = newline != nullptr
                              ? static_cast<size_t>(static_cast<const char*>(newline) - begin)
                              : text.size() - at;
    at += length + 1;
    // A copy of its own, ending at the line's end: a line holding a zero byte ends there.
    line.assign(begin, length);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const char* start = line.c_str();
    while (*start == ' ') ++start;
    const char* colon = std::strchr(start, ':');
    if (colon == nullptr) continue;
    const size_t keyLength = static_cast<size_t>(colon - start);
    const auto isKey = [&](const char* key) {
      return std::strlen(key) == keyLength && std::memcmp(start, key, keyLength) == 0;
    };
    ConfigLine read;
    const char* rest = nullptr;
    if (QuotedValue(colon + 1, read.value, &rest) == nullptr) continue;

    if (isKey("XPATH")) {
      read.key = ConfigKey::Folder;
    } else if (isKey("SEQ")) {
      if (SequenceEntryIsDated(read.value.c_str())) continue;
      read.key = ConfigKey::Sequence;
    } else if (isKey("MODEL")) {
      const char* comma = std::strchr(rest, ',');
      if (comma == nullptr) continue;
      read.key = ConfigKey::Model;
      read.percent = DecimalValue(comma + 1);
    } else {
      continue;
    }
    lines.push_back(std::move(read));
  }
  return lines;
}

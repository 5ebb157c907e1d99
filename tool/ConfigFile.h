// Config.txt, the tool's saved state: its text as Save writes it and the lines it is read back as.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "CString.h"

// In the working folder: the show folder, every model's percent and the sequence list.
extern const char kConfigFileName[];

// One model's percent as Save writes it.
struct ConfigPercent {
  const char* name;
  int32_t percent;
};

// The file's text: the header, the folder, a MODEL line for each percent in the order given
// and a SEQ line for each path. A MODEL line ends its name at the first double quote and the
// line at a line end: a name holding either would come back as another name, or as a line of
// another key, so such a model is left out.
std::string ConfigText(const char* folder, const std::vector<ConfigPercent>& percents,
                       const std::vector<CString>& sequencePaths);

enum class ConfigKey { Folder, Sequence, Model };  // XPATH, SEQ, MODEL

// A line of the file that says something.
struct ConfigLine {
  ConfigKey key = ConfigKey::Folder;
  std::string value;    // the folder, the sequence's path or the model's name
  int32_t percent = 0;  // MODEL: the number after the comma, as atoi reads it, held at 32 bits
};

// The lines of the file's text that say something, in file order. Lines are read whole,
// whatever their length, and may end in "\r\n"; blanks before the key are passed over. A value
// is the text after the first double quote, up to the next one or the end of the line; a line
// without one says nothing, nor does a MODEL line without a comma after the name's closing
// quote, a line of another key, or a SEQ path holding the sequence entry's marker (its entry
// would read as one with a time, for the file named before the marker).
std::vector<ConfigLine> ReadConfigText(const std::string& text);

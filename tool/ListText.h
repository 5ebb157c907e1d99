// The texts of the two lists' lines: the model-list line and the sequence-list entry, each with
// the parser that takes it apart again.
#pragma once

#include <cstdint>
#include <string>

#include "CString.h"

// A model's line in the model list: its percent as a signed number, " :  " and its name.
CString ModelListLine(uint32_t intensity, const CString& name);
// The same line, appended to a text.
void AppendModelListLine(std::string& text, uint32_t intensity, const CString& name);
// The name a model-list line shows: the text after its first ':' less the blanks that follow;
// empty for a line without ':'. The percent holds no colon, so a name may hold any.
CString ModelListLineName(const char* line);

// What ends an entry's path and starts its time: two blanks, two hyphens and '>'.
extern const char kSequenceEntryMarker[];

// The sequence list's entry for a path: "<path>  --> <modification time>\n" (the time as
// ctime_s gives it, in local time) when the file's time can be read, else the bare path.
// Used by "Add Sequence" and for every path that Config.txt restores.
CString MakeSequenceEntry(const char* path);
// The path part of an entry: the text before the first marker, or the whole text.
CString SequenceEntryPath(const CString& entry);
// An entry that carries a time: only those take part in a rewrite run.
bool SequenceEntryIsDated(const CString& entry);

// Which outputs a rewrite may not put in place: the sources it still has to read or that the
// user keeps, the tool's own files, and what cannot be written.
#pragma once

#include <string>
#include <vector>

// Why an output of this name (a file in the working folder) may not take the place of what the
// name holds, or empty when it may: one of the tool's own files; the source or any of the
// listed sources (also through a link), which the user still has to run or keeps as a source;
// else what could not be opened for writing (a read-only file, a folder), where an output
// written in place would fail as well. A link to anything else is followed: the output
// replaces the file it ends at.
std::string OutputRefusal(const char* outputName, const char* source,
                          const std::vector<std::string>& listedSources);

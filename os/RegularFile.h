// Opening and reading a file by a fixed name so that a pipe, a device or a folder of that name
// cannot hang the program or be taken for the file.
#pragma once

#include <sys/types.h>

#include <cstdio>
#include <string>

namespace os {

// Opens the path with the open(2) flags given, and O_NONBLOCK besides, so that the open returns
// at once whatever the name holds; gives the descriptor when it is a regular file, with
// O_NONBLOCK cleared again. Else -1 and errno says why: the open's reason, EISDIR for a folder,
// EINVAL for a pipe, a device or a socket.
int openRegularFile(const char* path, int flags, mode_t mode = 0666);

// The same, as a stream of fdopen's mode (which must suit the flags); null, errno telling why,
// when the file is no regular file or cannot be opened.
FILE* openRegularStream(const char* path, int flags, const char* streamMode, mode_t mode = 0666);

// The whole content of a regular file; false, with errno set, when it cannot be opened as one
// or read.
bool readRegularFile(const char* path, std::string& bytes);

}  // namespace os

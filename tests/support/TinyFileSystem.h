// A file system of a few kilobytes for the tests of a full disk: a tmpfs mounted where only the
// test sees it, and filled up.
#pragma once

#include <string>

namespace testsupport {

// Mounts a tmpfs with the options given (size=..., nr_inodes=...) on the folder, made when
// missing, in a mount namespace of the calling thread's own, so that no other process sees it
// and nothing stays mounted when the process ends. As root directly; as another user inside a
// user namespace of its own, which only a process of one thread can enter. Gives an empty text
// on success, else why it cannot be mounted.
std::string mountPrivateTmpfs(const std::string& folder, const std::string& options);

// Takes back what mountPrivateTmpfs mounted on the folder.
void unmountPrivateTmpfs(const std::string& folder);

// Makes empty files in the folder until the file system has no inode left, then writes one file
// until it has no byte left. True when both ran out.
bool fillFileSystem(const std::string& folder);

}  // namespace testsupport

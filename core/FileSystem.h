#pragma once

#include <string>

// Questions about the files behind names, asked before a file is read or replaced. They
// follow symbolic links, as opening the name would.

// The name of the file that name leads to once its symbolic links are followed, link by
// link (up to 40); name itself when it is no link. A link whose target does not exist leads
// to that target, which is where writing through the link creates the file.
std::string FollowLinks(const char* name);

// The leading part of name that is no folder although name goes on below it ("b.book" of
// "b.book/" or "b.book/x" when b.book is a file), which is why opening name fails with
// ENOTDIR; empty when there is none.
std::string NotAFolderPart(const char* name);

// The folder part of a path: "." when it has none, "/" for a name in the root.
std::string FolderOf(const std::string& path);

// True when both names lead to one file (same device and inode); false when either does
// not exist.
bool SameFile(const char* a, const char* b);

// What stands at name when it is there but is no regular file, in the system's words:
// "Is a directory", "Is a FIFO (named pipe), not a regular file", ...; "" for a regular file
// and for a name where nothing stands (or that cannot be examined).
std::string NotRegularFile(const char* name);
// The same for a file type as stat gives it (st_mode).
std::string NotRegularFileMode(unsigned mode);

// Whether a file can be written at name the way TextFile::OpenReplacing writes it: 0 when
// it can, else the system's error number (ENOENT for a missing folder, EACCES for a target
// or folder that may not be written, EISDIR for a directory). A regular file that may be
// written, in a folder that takes no new file, is reported by BesideError.
int ReplaceableError(const char* name);

// For a regular file at name (links followed): the system's error number when its folder
// takes no new file, so that it cannot be replaced by a file written beside it; 0 when it
// can, and when no regular file stands at name.
int BesideError(const char* name);

// The refusal of an output that leads to the same file (device and inode) as an input it is
// made from, which writing it would destroy: "<what> 'OUTPUT' is the same file as <input>
// 'INPUT'; nothing was changed", as in "the output 'b.qcb' is the same file as the book
// 'b.book'; nothing was changed". Empty when they are different files, or either is missing.
std::string SameFileRefusal(const char* what, const std::string& output, const char* input,
                            const std::string& inputName);

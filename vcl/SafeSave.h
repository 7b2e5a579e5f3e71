// Whole files read and saved as the settings need them: a save never leaves a damaged
// file behind and keeps what the file is. Each platform has its own way of doing that
// (vcl/posix/SafeSave.cpp); the rules of the file's content are not its business.
#pragma once

#include <string>

enum class TFileRead {
    Read,      // the bytes are the whole file
    Missing,   // nothing at the path (or a folder on the way is missing)
    Unusable,  // something is there but cannot be read whole, or is no regular file
};

// Reads the whole file; the bytes are empty unless it was read. A file that cannot be
// read at once (a pipe in its place) is not waited for.
TFileRead ReadWholeFile(const std::string& Path, std::string& Bytes);

// Replaces the file at the absolute path with the bytes, or creates it, and says whether
// that worked; where it did not, the file is as it was.
// - A symbolic link stays a link: the file it names is written, through any chain of
//   links (a relative link counts from its own folder), and is created when it does not
//   exist yet. A loop of links fails.
// - The file is replaced atomically: the new content goes to a temporary file beside it,
//   which gets the old file's owner, group, permissions and extended attributes, is
//   flushed to disk and takes the old file's place in one step.
// - Where that replacement would change what the file is, the file is overwritten in
//   place instead, as safely as that can be done: when it has further hard links (a new
//   file would split them), when its owner, group or extended attributes cannot be given
//   to a new file (a file of another user that we may write), and when its folder does
//   not let us make the temporary file. The room for the new content is reserved before
//   the first byte changes, so that a full disk leaves the file as it was; a write that
//   fails after that puts the old content back.
// - A save that was killed half-way has left its temporary file behind; the next save
//   removes such leftovers of the same file, and only those.
// - A file that is no regular file, or that the user may not write, is left alone.
bool SaveFileSafely(const std::string& Path, const std::string& Bytes);

#pragma once
// The one way every writer saves a file: whole, or not at all.

#include <functional>
#include <ostream>

/// Writes the file name whole or not at all; every writer goes through it.
/// body writes the contents to out, which fills a new temporary file in
/// name's directory; only when every byte is written and on disk does that
/// file take name's place, in one rename. A failed or interrupted save
/// (a full disk, a file size limit, SIGINT, SIGTERM or SIGHUP) leaves the
/// old file as it was, or no file, and no temporary file. The new file gets
/// the mode a new file gets under the umask, or the mode (and, for root,
/// the owner) of the file it replaces; through a symbolic link the file it
/// names is replaced and the link kept. A device or a pipe is written in
/// place. Prints "Failed to open:..." or "Failed to write:..." when the
/// file cannot be written. Returns 1 when it was, else 0. Cost: the bytes
/// written, one fsync and one rename.
int writeWholeFile(const char* name, const std::function<void(std::ostream&)>& body);

/// Prints that name could not be opened for writing.
void reportOpenFailure(const char* name);

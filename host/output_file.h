// Where an output goes, settled before the render starts.
//
//   a regular file, or a name that does not exist yet: written to a temporary file in the same
//     folder and renamed over it only when every output of the render is complete;
//   a symbolic link: followed, and its target treated as above (the link stays a link);
//   a character device or a FIFO (/dev/null, a named pipe): written through as it renders,
//     never replaced; so is "-", standard output (see standard_streams.h);
//   anything else (a folder, a socket, a block device): refused.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace tickrack::host {

namespace fs = std::filesystem;

// The file a chain of symbolic links ends at (which need not exist yet); `path` itself when it
// is no link. Throws HostError for a loop of links.
fs::path FollowLinks(const fs::path& path);

class OutputFile {
public:
    // Opens the destination's temporary file, or the device or FIFO itself (which waits for a
    // reader). Throws HostError with one line naming `path` when it cannot be written.
    explicit OutputFile(const fs::path& path);
    ~OutputFile();  // removes the temporary file unless it was committed
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    const fs::path& path() const { return path_; }      // as the user named it
    const fs::path& target() const { return target_; }  // after following links
    bool isStream() const { return stream_; }           // written through, never renamed
    bool isSeekable() const { return !stream_ || seekable_; }  // standard output redirected into a file
    int fd() const { return fd_; }

    // Writes all of `text`; throws HostError on failure.
    void WriteAll(const std::string& text);
    // Closes the descriptor, reporting a failed close (a full disk can show up only here).
    void Close();

private:
    friend void CommitTogether(const std::vector<OutputFile*>& files);

    fs::path path_;
    fs::path target_;
    fs::path temporary_;
    int fd_ = -1;
    bool stream_ = false;
    bool seekable_ = false;
    bool committed_ = false;
};

// Moves every finished temporary file over its target: all of them or, when one rename fails,
// none (targets already replaced get their old file back). Streams have nothing to move.
// Every file must be closed first. Throws HostError naming the file that failed.
void CommitTogether(const std::vector<OutputFile*>& files);

// One text file through a temporary file, moved into place when complete.
void WriteFileAtomically(const fs::path& path, const std::string& text);

}  // namespace tickrack::host

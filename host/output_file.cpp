/*
 * Puts outputs in place so that a render either replaces every target or leaves them all as they
 * were. An OutputFile decides at construction whether its name is standard output, a device or
 * FIFO written directly, or a regular or new file written through a temporary file beside it. The
 * caller writes with WriteAll, calls Close, then passes all outputs to CommitTogether, which
 * renames the temporaries over their targets and rolls back if one rename fails. Temporaries and
 * backup links are registered so a signal handler can remove them, and forgotten once they are
 * renamed or unlinked.
 */
#include "output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "engine/host_error.h"
#include "standard_streams.h"
#include "temporary_files.h"

namespace tickrack::host {

using namespace tickrack::engine;

namespace {

std::string ErrorText(int error) { return std::generic_category().message(error); }

[[noreturn]] void Refuse(const fs::path& path, const std::string& why) {
    throw HostError("cannot write " + Quoted(path.string()) + ": " + why);
}

// Opens only a device or FIFO that already exists, so it uses neither O_CREAT nor O_TRUNC.
// O_NOCTTY keeps a terminal device from becoming the controlling terminal.
int OpenStream(const fs::path& path, const fs::path& target) {
    const int fd = open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        // errno is saved before building the message, since the string work may change it.
        const int error = errno;
        Refuse(path, ErrorText(error));
    }
    return fd;
}

}  // namespace

fs::path FollowLinks(const fs::path& path) {
    fs::path at = path;
    // Gives up after 40 links, so a loop such as a -> b -> a ends in the Refuse below.
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (lstat(at.c_str(), &st) != 0) {
            const int error = errno;
            // A missing name or a dangling link returns the path that does not exist, and the
            // output is created there.
            if (error == ENOENT) return at;
            Refuse(path, ErrorText(error));
        }
        if (!S_ISLNK(st.st_mode)) return at;
        std::error_code ec;
        const fs::path link = fs::read_symlink(at, ec);
        if (ec) Refuse(path, ec.message());
        // A relative link is resolved against the link's own folder: out/x.wav -> ../y.wav gives
        // out/../y.wav.
        at = link.is_absolute() ? link : at.parent_path() / link;
    }
    Refuse(path, "too many levels of symbolic links");
}

OutputFile::OutputFile(const fs::path& path) : path_(path), target_(IsStandardStream(path) ? path : FollowLinks(path)) {
    if (IsStandardStream(path)) {
        stream_ = true;
        fd_ = DuplicateAudioOutput();
        // Redirected into a regular file (> out.wav), it can be sought in like any file.
        struct stat st {};
        // For example, "tickrack run m in.wav - > out.wav" is seekable, whereas a pipe is not.
        seekable_ = fstat(fd_, &st) == 0 && S_ISREG(st.st_mode);
        return;
    }
    struct stat st {};
    if (stat(target_.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) Refuse(path, "it is a folder");
        if (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode)) {
            stream_ = true;
            fd_ = OpenStream(path, target_);
            return;
        }
        if (!S_ISREG(st.st_mode)) Refuse(path, "it is neither a regular file nor a device or FIFO");
        // The temporary file sits in the target's folder, so the later rename stays on one
        // filesystem.
        fd_ = CreateTemporaryBeside(target_, st.st_mode & 07777, temporary_);
        // The new file replaces the old one: keep its permissions and, where allowed, its owner
        // (best effort: a file we may write but not chmod still gets written).
        if (fchmod(fd_, st.st_mode & 07777) != 0) {}
        // chown is tried only as root, since other users generally cannot hand a file to another
        // owner.
        if (geteuid() == 0 && fchown(fd_, st.st_uid, st.st_gid) != 0) {}
        return;
    }
    const int error = errno;
    if (error != ENOENT) Refuse(path, ErrorText(error));
    // A bare name such as "out.wav" has an empty parent, so the current folder is checked.
    const fs::path folder = target_.parent_path().empty() ? fs::path(".") : target_.parent_path();
    struct stat folderStat {};
    if (stat(folder.c_str(), &folderStat) != 0 || !S_ISDIR(folderStat.st_mode))
        Refuse(path, "folder " + Quoted(folder.string()) + " does not exist");
    fd_ = CreateTemporaryBeside(target_, 0666, temporary_);
}

OutputFile::~OutputFile() {
    // Removing an uncommitted temporary also drops it from the list, so a later signal handler
    // does not try to remove it again.
    if (fd_ >= 0) close(fd_);
    if (!committed_ && !temporary_.empty()) {
        unlink(temporary_.c_str());
        ForgetTemporary(temporary_);
    }
}

void OutputFile::WriteAll(const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(fd_, text.data() + done, text.size() - done);
        if (n < 0) {
            const int error = errno;
            // The handlers are installed without SA_RESTART, so a stop signal can interrupt a
            // write; the write is then retried.
            if (error == EINTR) continue;
            throw HostError("writing " + Quoted(path_.string()) + " failed: " + ErrorText(error));
        }
        // A short write carries on from where it stopped.
        done += static_cast<size_t>(n);
    }
}

void OutputFile::Close() {
    if (fd_ < 0) return;
    // A finished file is on disk before it replaces the old one.
    const int synced = stream_ ? 0 : fsync(fd_);
    // errno is read right after each call, before the next one can overwrite it. close runs even
    // when fsync failed, and fd_ = -1 keeps the destructor from closing the descriptor again.
    const int syncError = errno;
    const int closed = close(fd_);
    const int closeError = errno;
    fd_ = -1;
    if (synced != 0) throw HostError("writing " + Quoted(path_.string()) + " failed: " + ErrorText(syncError));
    if (closed != 0) throw HostError("writing " + Quoted(path_.string()) + " failed: " + ErrorText(closeError));
}

void CommitTogether(const std::vector<OutputFile*>& files) {
    struct Move {
        OutputFile* file;
        bool replaces;    // the target existed
        fs::path backup;  // a second link to the file it replaces, when one could be made
    };
    std::vector<Move> moves;
    for (OutputFile* f : files) {
        if (f->stream_ || f->committed_) continue;
        // Whether the target exists is recorded before any rename, because after the rename it
        // always exists.
        Move move{f, access(f->target_.c_str(), F_OK) == 0, {}};
        const fs::path backup = f->temporary_.string() + ".old";
        // The hard link keeps the old contents reachable after the rename takes the target's name.
        // If linking fails, there is no backup. The backup is registered so that an interrupt
        // removes it.
        if (move.replaces && link(f->target_.c_str(), backup.c_str()) == 0) {
            ListTemporary(backup);
            move.backup = backup;
        }
        moves.push_back(move);
    }
    for (size_t i = 0; i < moves.size(); ++i) {
        OutputFile& f = *moves[i].file;
        // rename replaces an existing target in a single step.
        if (rename(f.temporary_.c_str(), f.target_.c_str()) == 0) continue;
        const int error = errno;
        // Put back what was replaced so far: none of the outputs is left half-committed.
        for (size_t j = 0; j < i; ++j) {
            const Move& done = moves[j];
            if (!done.backup.empty())
                rename(done.backup.c_str(), done.file->target_.c_str());
            else if (!done.replaces)
                unlink(done.file->target_.c_str());
        }
        // Every backup is removed, including those of moves never reached.
        for (const Move& m : moves)
            if (!m.backup.empty()) {
                unlink(m.backup.c_str());
                ForgetTemporary(m.backup);
            }
        throw HostError("cannot move the finished file into " + Quoted(f.path_.string()) + ": " + ErrorText(error));
    }
    for (Move& m : moves) {
        // The temporary's name is now the target's, so it leaves the list. committed_ stops the
        // destructor from unlinking it.
        ForgetTemporary(m.file->temporary_);
        m.file->committed_ = true;
        if (!m.backup.empty()) {
            unlink(m.backup.c_str());
            ForgetTemporary(m.backup);
        }
    }
}

void WriteFileAtomically(const fs::path& path, const std::string& text) {
    OutputFile file(path);
    file.WriteAll(text);
    // Closed before committing, as CommitTogether requires.
    file.Close();
    CommitTogether({&file});
}

}  // namespace tickrack::host

#include "CheckedFileWrite.h"

#include <QString>
#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include "ErrorReason.h"
#include "FileError.h"
#include "NativeFile.h"
#include "PathText.h"
#include "TemporaryFileCleanup.h"
#include "TemporaryName.h"

namespace tavrel {
namespace {

// Always names the file the caller gave, which the user knows, never a temporary one.
FileError Failure(const char* action, const QString& path, const std::error_code& error) {
    return FileError(std::string("Cannot ") + action + " file \"" + path.toStdString() +
                     "\": " + ErrorReason(error));
}

PieceSource FromList(std::initializer_list<std::string_view> pieces) {
    return [next = pieces.begin(), end = pieces.end()]() mutable {
        return next == end ? std::nullopt : std::optional<std::string_view>(*next++);
    };
}

void WritePieces(NativeFile& file, const PieceSource& pieces, std::error_code& error) {
    while (const std::optional<std::string_view> piece = pieces()) {
        file.Write(*piece, error);
        if (error) {
            return;
        }
    }
}

// The folder the file at `path` is in, held open, so that everything done to the file happens
// there.
Folder FolderOf(const QString& path, const std::filesystem::path& target) {
    std::error_code error;
    Folder folder = Folder::Open(target.parent_path(), error);
    if (error) {
        throw Failure("open", path, error);
    }
    return folder;
}

void Append(const QString& path, const PieceSource& pieces) {
    const std::filesystem::path target = NativePath(path);
    const Folder folder = FolderOf(path, target);
    std::error_code error;
    NativeFile file = NativeFile::OpenForAppend(folder, target.filename(), error);
    if (error) {
        throw Failure("open", path, error);
    }
    WritePieces(file, pieces, error);
    if (error) {
        // Whole entries only: what reached the file is taken back, so the next entry does not
        // start in the middle of a line.
        std::error_code ignored;
        file.Truncate(file.SizeWhenOpened(), ignored);
        file.Close(ignored);
        throw Failure("write", path, error);
    }
    file.Close(error);
    if (error) {
        throw Failure("close", path, error);
    }
}

// A replacement written whole beside its target, not yet flushed nor in place.
struct WrittenReplacement {
    QString path;
    const Folder* folder = nullptr;
    std::filesystem::path name;
    std::filesystem::path temporary;  // a name in the same folder
    NativeFile file;
    std::unique_ptr<TemporaryFileCleanup> cleanup;

    FileError Fail(const char* action, const std::error_code& error) {
        std::error_code ignored;
        file.Close(ignored);
        RemoveFileQuietly(*folder, temporary);
        cleanup.reset();
        return Failure(action, path, error);
    }

    // Waits until the bytes are on the disk, then gives the file the target's name and waits
    // until that name is on the disk too: a crash at any moment leaves the old file or the new
    // one, whole and durable. Without the waits, a kill still does; a power cut may not.
    std::optional<FileError> Commit(bool waitForDisk = true) {
        std::error_code error;
        if (waitForDisk) {
            file.Flush(error);
        }
        if (error) {
            return Fail("write", error);
        }
        // Renamed while still open, so that no other run can take the finished file for a
        // leftover.
        RenameOver(*folder, temporary, name, error);
        if (error) {
            return Fail("replace", error);
        }
        cleanup.reset();
        file.Close(error);
        if (error) {
            return Failure("close", path, error);
        }
        if (waitForDisk) {
            // Until the folder is synced, a power cut may bring back the old file, and the
            // temporary one beside it.
            SyncFolder(*folder, error);
        }
        if (error) {
            return Failure("replace", path, error);
        }
        return std::nullopt;
    }
};

// Written beside the target, to be renamed over it. QSaveFile would do the same, but it writes
// through a link found at the name, and its temporary name is new at every run, so a killed
// run's leftover would never be found again. The new file has `rights` when given, else those
// of the file it replaces: read and write bits only.
WrittenReplacement WriteReplacement(const Folder& folder, const std::filesystem::path& name,
                                    const QString& path, const PieceSource& pieces,
                                    std::optional<std::uint32_t> rights) {
    WrittenReplacement written{path, &folder, name, {}, {}, {}};
    std::error_code error;
    // A folder at the name can never be replaced: say so before anything is written, not after
    // whatever the caller does while the file is made durable.
    if (std::filesystem::is_directory(
            std::filesystem::symlink_status(folder.Path() / name, error))) {
        throw Failure("replace", path, std::make_error_code(std::errc::is_a_directory));
    }
    error.clear();
    if (!rights) {
        rights = ReadWriteRightsAt(folder, name);
    }
    // A file that is to have rights of its own has no others even for a moment.
    const std::uint32_t created = rights ? 0600 : 0666;
    written.temporary = TemporaryPathFor(name);
    written.file = NativeFile::CreateTemporary(folder, written.temporary, error, created);
    if (error) {
        // Whatever stands at the fixed name and cannot be cleared (another run writing, a file
        // another program holds or another user owns, a folder, a pipe), this run writes under a
        // name of its own: a leftover never blocks a run.
        error.clear();
        written.temporary = FreshTemporaryPathFor(name);
        written.file = NativeFile::CreateTemporary(folder, written.temporary, error, created);
    }
    if (error) {
        throw Failure("create", path, error);
    }
    written.cleanup =
        std::make_unique<TemporaryFileCleanup>(folder.Path() / written.temporary, written.file);
    if (rights) {
        written.file.SetRights(*rights, error);
        if (error) {
            throw written.Fail("create", error);
        }
    }
    // A large file goes around the system's cache, which it would only pass through on its way
    // to the disk before it takes its name.
    while (const std::optional<std::string_view> piece = pieces()) {
        written.file.WriteUncached(*piece, error);
        if (error) {
            throw written.Fail("write", error);
        }
    }
    return written;
}

void Replace(const QString& path, const PieceSource& pieces, bool waitForDisk) {
    const std::filesystem::path target = NativePath(path);
    const Folder folder = FolderOf(path, target);
    WrittenReplacement written = WriteReplacement(folder, target.filename(), path, pieces, {});
    if (std::optional<FileError> failure = written.Commit(waitForDisk)) {
        throw *failure;
    }
}

}  // namespace

FileError MakeFileError(const char* action, const QFileDevice& file) {
    return FileError(std::string("Cannot ") + action + " file \"" + file.fileName().toStdString() +
                     "\": " + file.errorString().toStdString());
}

void WriteFileChecked(const QString& path, WriteMode mode,
                      std::initializer_list<std::string_view> pieces) {
    WriteFileChecked(path, mode, FromList(pieces));
}

void WriteFileChecked(const QString& path, WriteMode mode, const PieceSource& pieces) {
    if (mode == WriteMode::Append) {
        Append(path, pieces);
    } else {
        Replace(path, pieces, mode == WriteMode::Replace);
    }
}

// The writer's side: what was appended and not yet taken, the block being filled, and how it
// ended. The thread takes the appended bytes into whole blocks of its own, each written as it
// fills (around the system's cache, where it allows that: see WriteUncached), and the last part
// block once no more bytes come.
struct BackgroundReplace::Pending {
    static constexpr std::size_t kBlock = std::size_t{1} << 20;
    static constexpr std::size_t kAlignment = 4096;

    explicit Pending(WrittenReplacement replacement)
        : written(std::move(replacement)),
          storage(std::make_unique_for_overwrite<char[]>(kBlock + kAlignment)),
          block(storage.get() +
                (kAlignment - reinterpret_cast<std::uintptr_t>(storage.get()) % kAlignment) %
                    kAlignment) {}

    WrittenReplacement written;
    std::unique_ptr<char[]> storage;
    char* block;  // storage aligned for a write around the cache
    std::size_t filled = 0;
    std::error_code error;  // the thread's own

    mutable std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::string_view> queue;
    bool taking = false;  // the thread holds bytes taken from the queue
    bool writeFailed = false;
    bool started = false;
    bool abandoned = false;
    bool ended = false;
    // No thread could be started (a limit on the user's processes): each Append writes its bytes
    // at once and Start waits for the disk, which only holds the caller up.
    bool inline_ = false;
    std::optional<FileError> failure;
    std::thread writer;

    // Without its thread, the bytes are written in the caller's call.
    void TakeInline(std::string_view bytes) {
        Take(bytes);
        if (error) {
            const std::lock_guard lock(mutex);
            writeFailed = true;
            failure = written.Fail("write", error);
            ended = true;
        }
    }

    void Take(std::string_view bytes) {
        while (!bytes.empty() && !error) {
            const std::size_t size = std::min(bytes.size(), kBlock - filled);
            std::memcpy(block + filled, bytes.data(), size);
            filled += size;
            bytes.remove_prefix(size);
            if (filled == kBlock) {
                written.file.WriteUncached({block, filled}, error);
                filled = 0;
            }
        }
    }

    void Run() {
        for (;;) {
            std::string_view bytes;
            {
                std::unique_lock lock(mutex);
                changed.wait(lock, [&] { return !queue.empty() || started || abandoned; });
                if (abandoned || queue.empty()) {
                    break;
                }
                bytes = queue.front();
                queue.pop_front();
                taking = true;
            }
            Take(bytes);
            {
                const std::lock_guard lock(mutex);
                taking = false;
                if (error) {
                    writeFailed = true;
                    queue.clear();  // none of it will be written
                }
            }
            changed.notify_all();
            if (error) {
                break;
            }
        }
        Conclude();
    }

    // The write's end: the last block and the wait for the disk, or the temporary removed.
    void Conclude() {
        std::optional<FileError> outcome;
        bool drop = false;
        {
            const std::lock_guard lock(mutex);
            drop = abandoned && !error;
        }
        if (error) {
            outcome = written.Fail("write", error);
        } else if (drop) {
            std::error_code ignored;
            written.file.Close(ignored);
            RemoveFileQuietly(*written.folder, written.temporary);
            written.cleanup.reset();
        } else {
            if (filled > 0) {
                written.file.WriteUncached({block, filled}, error);
            }
            outcome = error ? written.Fail("write", error) : written.Commit();
        }
        {
            const std::lock_guard lock(mutex);
            failure = std::move(outcome);
            ended = true;
        }
        changed.notify_all();
    }
};

BackgroundReplace::BackgroundReplace(const Folder& folder, const std::filesystem::path& name,
                                     const QString& path, std::optional<std::uint32_t> rights)
    : pending_(
          std::make_unique<Pending>(WriteReplacement(folder, name, path, FromList({}), rights))) {
    Pending* pending = pending_.get();
    try {
        pending->writer = std::thread([pending] { pending->Run(); });
    } catch (const std::system_error&) {
        pending->inline_ = true;
    }
}

BackgroundReplace::BackgroundReplace(BackgroundReplace&&) noexcept = default;

BackgroundReplace::~BackgroundReplace() {
    if (!pending_) {
        return;
    }
    bool started = false;
    {
        const std::lock_guard lock(pending_->mutex);
        started = pending_->started;
    }
    if (!started) {
        Abandon();
    } else if (pending_->writer.joinable()) {
        pending_->writer.join();
    }
}

void BackgroundReplace::Append(std::string_view bytes) {
    if (!pending_ || bytes.empty()) {
        return;
    }
    {
        const std::lock_guard lock(pending_->mutex);
        if (pending_->started || pending_->abandoned || pending_->writeFailed) {
            return;
        }
        if (!pending_->inline_) {
            pending_->queue.push_back(bytes);
        }
    }
    if (pending_->inline_) {
        pending_->TakeInline(bytes);
        return;
    }
    pending_->changed.notify_all();
}

void BackgroundReplace::WaitUntilTaken() {
    if (!pending_) {
        return;
    }
    std::unique_lock lock(pending_->mutex);
    // After a failed write, until the failure can be told.
    pending_->changed.wait(lock, [&] {
        return pending_->ended ||
               (pending_->queue.empty() && !pending_->taking && !pending_->writeFailed);
    });
}

void BackgroundReplace::ThrowIfFailed() const {
    if (!pending_) {
        return;
    }
    const std::lock_guard lock(pending_->mutex);
    if (pending_->ended && pending_->failure) {
        throw *pending_->failure;
    }
}

void BackgroundReplace::Start() {
    if (!pending_) {
        return;
    }
    bool conclude = false;
    {
        const std::lock_guard lock(pending_->mutex);
        conclude = pending_->inline_ && !pending_->started && !pending_->ended;
        pending_->started = true;
    }
    if (conclude) {
        pending_->Conclude();
    }
    pending_->changed.notify_all();
}

void BackgroundReplace::Finish() {
    if (!pending_) {
        return;
    }
    Start();
    if (pending_->writer.joinable()) {
        pending_->writer.join();
    }
    if (pending_->failure) {
        const FileError failure = *pending_->failure;
        pending_->failure.reset();
        throw failure;
    }
}

void BackgroundReplace::Abandon() {
    if (!pending_) {
        return;
    }
    bool conclude = false;
    {
        const std::lock_guard lock(pending_->mutex);
        if (!pending_->started) {
            pending_->abandoned = true;
            pending_->queue.clear();
            conclude = pending_->inline_ && !pending_->ended;
        }
    }
    if (conclude) {
        pending_->Conclude();
    }
    pending_->changed.notify_all();
    if (pending_->writer.joinable()) {
        pending_->writer.join();
    }
}

}  // namespace tavrel

#pragma once

#include <QString>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string_view>

#include "NativeFile.h"

namespace tavrel {

enum class WriteMode {
    // At the end of the file, which is created when absent. A symbolic link at the name is
    // refused, never written through, and a write that fails part-way is cut back, so the file
    // only ever gains whole writes.
    Append,
    // A new file with these contents takes the name's place in its folder at once: a reader
    // sees the old file or the new one, whole, and a link found there is replaced, never
    // written through. The new file has the read and write bits of the regular file it
    // replaces, if one stood there, and never execute or set-user-id bits. No temporary file
    // outlives the write, nor a process stopped by SIGTERM,
    // SIGINT or SIGHUP; one left by a killed run is removed by the next write to that name.
    // The new file is on the disk before it takes the name, and the name before the write ends.
    Replace,
    // A Replace that does not wait for the disk: whole for every reader and after any kill,
    // but a power cut may leave the old file, or an empty one, instead. For a short-lived note
    // that a durable entry soon replaces, written where waiting would hold up the run: behind
    // a large file being made durable, a flush can wait for all of it.
    ReplaceWithoutWaiting,
};

// Writes the pieces one after the other, checking every step; the first failure throws
// FileError naming `path` and the system's reason. Files are closed before the error leaves,
// and a failed Replace leaves the old file as it was.
void WriteFileChecked(const QString& path, WriteMode mode,
                      std::initializer_list<std::string_view> pieces);

// The pieces of one write made as it goes, for contents too large to copy into one piece: each
// call gives the next piece, valid until the next call, and nullopt after the last.
using PieceSource = std::function<std::optional<std::string_view>()>;

// WriteFileChecked with the pieces from a source, all in the one write.
void WriteFileChecked(const QString& path, WriteMode mode, const PieceSource& pieces);

// A Replace of the file `name` in `folder` (held open by the caller until this ends) whose
// bytes come while the caller still makes them, written on a thread of its own as they come,
// and whose waiting for the disk runs beside the caller too. The temporary file is created at
// once (a failure throws FileError here, as WriteFileChecked does, naming `path`). From Start
// no more bytes come: once all are written, the thread waits until they are on the disk and
// only then gives the file its name, while the caller goes on. Finish waits for that; a failure
// (a write or a flush the disk refuses) throws there and leaves the old file as it was, or,
// when only the name could not be made durable, the new file in its place. Abandoned, or
// destroyed before Start, it writes nothing more, removes its temporary file and leaves the old
// file as it was; destroyed after Start, it still waits. The new file has the read and write
// bits `rights` when given, else those of the file it replaces.
class BackgroundReplace {
  public:
    BackgroundReplace(const Folder& folder, const std::filesystem::path& name, const QString& path,
                      std::optional<std::uint32_t> rights);
    BackgroundReplace(BackgroundReplace&&) noexcept;
    BackgroundReplace& operator=(BackgroundReplace&&) = delete;
    ~BackgroundReplace();

    // The next bytes of the file. They are not copied: they must stay unchanged where they are
    // until WaitUntilTaken, Finish or Abandon has returned. Ignored once a write has failed.
    void Append(std::string_view bytes);
    // Waits until every byte appended so far has been taken from where it was (written, or
    // dropped after a failure): the caller may then move or free it.
    void WaitUntilTaken();
    // Throws the failure of a write made so far, without waiting for the others: for a caller
    // that would rather not begin what depends on the file when it is already known to fail.
    void ThrowIfFailed() const;

    // No more bytes come. Separate from the last Append, so that the caller can first write
    // small files of its own: while the file system makes a large file durable, it can hold up
    // every other file's change too. Finish starts it if nobody did.
    void Start();
    void Finish();
    // Writes nothing more (the write under way ends first) and leaves the old file as it was.
    // Once the wait for the disk has begun, it waits for the end instead.
    void Abandon();

  private:
    struct Pending;
    std::unique_ptr<Pending> pending_;
};

}  // namespace tavrel

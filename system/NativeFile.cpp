/*
 * Joins the parts of NativeFile that do not depend on the system: refusals become error codes with
 * their own wording, moving and destruction rest on each system's operator= and Close, and one
 * slot per hook links the setters to the write, flush and folder sync code.
 */
#include "NativeFile.h"

#include <string>
#include <utility>

#include "NativeFileInternal.h"

namespace tavrel {
namespace {

class FileRefusalCategory : public std::error_category {
  public:
    const char* name() const noexcept override { return "file refusal"; }
    std::string message(int value) const override {
        switch (static_cast<FileRefusal>(value)) {
            case FileRefusal::LinkAtName:
                return "a symbolic link stands at this name and is not followed";
            case FileRefusal::NotARegularFile:
                return "not a regular file";
            case FileRefusal::HardLinkAtName:
                return "the file at this name has other names (hard links) and is not written "
                       "through them";
            case FileRefusal::InUseByAnotherRun:
                return "another run is writing it at the same time";
            case FileRefusal::InUseByAnotherProgram:
                return "in use by another program";
        }
        // Reached by a number outside the enum, such as 0.
        return "refused";
    }
};

}  // namespace

std::error_code MakeErrorCode(FileRefusal refusal) {
    // An error_code points to its category and compares it by address, so this one object must
    // serve each call.
    static const FileRefusalCategory category;
    return {static_cast<int>(refusal), category};
}

// The member initializers have already marked this object closed, so the assignment's Close finds
// no handle to close.
NativeFile::NativeFile(NativeFile&& other) noexcept {
    *this = std::move(other);
}

NativeFile::~NativeFile() {
    std::error_code ignored;
    Close(ignored);
}

namespace detail {

seams::WriteHook& WriteStandIn() {
    // Built at first use, so it is ready even for a caller running during static initialization.
    static seams::WriteHook hook;
    return hook;
}

seams::FlushHook& FlushStandIn() {
    static seams::FlushHook hook;
    return hook;
}

seams::FlushHook& FolderSyncStandIn() {
    static seams::FlushHook hook;
    return hook;
}

}  // namespace detail

namespace seams {

void SetWriteHook(WriteHook hook) {
    detail::WriteStandIn() = std::move(hook);
}

void SetFlushHook(FlushHook hook) {
    detail::FlushStandIn() = std::move(hook);
}

void SetFolderSyncHook(FlushHook hook) {
    detail::FolderSyncStandIn() = std::move(hook);
}

}  // namespace seams

}  // namespace tavrel

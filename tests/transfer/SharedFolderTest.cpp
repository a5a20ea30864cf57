// A job run as root over an export folder that other accounts can write: the one-line copy
// lands in the folder the data file was read from, whatever another user swaps on the path
// meanwhile, and it is readable by no more accounts than the data file.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "InTempDir.h"
#include "JsonFilePost.h"
#include "RecordingServer.h"

namespace {

namespace fs = std::filesystem;

// Only the tests that Windows skips read a file back.
[[maybe_unused]] std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return in ? std::string(std::istreambuf_iterator<char>(in), {}) : "<missing>";
}

class SharedFolder : public InTempDir {
  protected:
    void TearDown() override {
        tavrel::seams::SetBeforeSideCopy({});
        InTempDir::TearDown();
    }
    QString url() const { return QString::fromStdString(server.url("/import")); }
    fs::path here() const { return fs::path(dir.path().toStdString()); }

    tavrel::test::RecordingServer server;
};

// Another user owns "drop" and swaps its "nightly" folder for a link to a folder only root may
// write, between the read of the data file and the writing of its copy: the copy still goes to
// the folder that was read, and the root-only file is untouched.
TEST_F(SharedFolder, AFolderSwappedForALinkCannotRedirectTheCopy) {
#ifdef _WIN32
    GTEST_SKIP() << "MinGW's std::filesystem cannot make symbolic links on Windows; there the "
                    "folder is held open without sharing renaming, so it cannot be swapped";
#else
    const fs::path drop = here() / "drop";
    const fs::path rootOnly = here() / "rootonly";
    fs::create_directories(drop / "nightly");
    fs::create_directories(rootOnly);
    std::ofstream(rootOnly / "config.json") << "root's own\n";
    std::ofstream(drop / "nightly" / "config.txt") << "{\r\n\"evil\": 1\r\n}\r\n";

    tavrel::seams::SetBeforeSideCopy([&] {
        fs::rename(drop / "nightly", drop / "nightly-read");
        fs::create_directory_symlink(rootOnly, drop / "nightly");
    });
    const QString source = QString::fromStdString((drop / "nightly" / "config.txt").string());
    const tavrel::TransferOutcome outcome = tavrel::PostJsonFile({url(), "title", source}, {});
    EXPECT_TRUE(outcome.ok) << outcome.error;
    EXPECT_EQ(ReadAll(rootOnly / "config.json"), "root's own\n");
    EXPECT_EQ(ReadAll(drop / "nightly-read" / "config.json"), "{\"evil\": 1}\r\n");
    EXPECT_EQ(std::distance(fs::directory_iterator(rootOnly), fs::directory_iterator()), 1)
        << "nothing else lands in the root-only folder either";
#endif
}

// The copy has the data file's read and write bits, never more: a 0600 file holding a token
// gives a 0600 copy, whatever the old copy had and whatever the file-creation mask allows.
TEST_F(SharedFolder, TheCopyHasTheDataFilesReadAndWriteBits) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows files take their rights from the folder";
#else
    using P = fs::perms;
    const struct {
        P data;
        P oldCopy;
        P copy;
    } cases[] = {
        {P::owner_read | P::owner_write, P::owner_read | P::owner_write | P::others_read,
         P::owner_read | P::owner_write},
        {P::owner_read | P::owner_write | P::group_read, P::none,
         P::owner_read | P::owner_write | P::group_read},
        {P::owner_read | P::group_read | P::others_read, P::all,
         P::owner_read | P::group_read | P::others_read},
        {P::owner_all | P::set_uid, P::none, P::owner_read | P::owner_write},
    };
    for (const auto& c : cases) {
        const fs::path data = here() / "data.txt";
        const fs::path copy = here() / "data.json";
        fs::remove(copy);
        std::ofstream(data) << "{\"token\": \"s\"}";
        fs::permissions(data, c.data);
        if (c.oldCopy != P::none) {
            std::ofstream(copy) << "old";
            fs::permissions(copy, c.oldCopy);
        }
        const tavrel::TransferOutcome outcome =
            tavrel::PostJsonFile({url(), "title", QString::fromStdString(data.string())}, {});
        EXPECT_TRUE(outcome.ok) << outcome.error;
        EXPECT_EQ(fs::status(copy).permissions() & P::mask, c.copy) << static_cast<int>(c.data);
    }
#endif
}

}  // namespace

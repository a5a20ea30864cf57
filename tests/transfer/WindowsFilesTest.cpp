// Data files as Windows users name and share them: every form of path Windows knows (UNC shares,
// \\?\ and \\.\) reads the file and puts its copy beside it, also with the logs on a share; a
// file that another program is still writing is refused before anything is sent.
#include <gtest/gtest.h>

#include <QDir>
#include <QString>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>

#include "OtherProgramHandle.h"
#endif

#include "FileError.h"
#include "InTempDir.h"
#include "JsonFilePost.h"
#include "MultipartUpload.h"
#include "RecordingServer.h"
#include "Wine.h"

namespace {

namespace fs = std::filesystem;
using tavrel::test::RecordingServer;

#ifdef _WIN32

fs::path ToPath(const QString& path) {
    return fs::path(path.toStdU16String());
}

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return in ? std::string(std::istreambuf_iterator<char>(in), {}) : "<missing>";
}

std::set<std::string> Names(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& item : fs::directory_iterator(folder)) {
        names.insert(item.path().filename().string());
    }
    return names;
}

// A share \\localhost\tavrelshare\<folder> for this test alone. Wine serves \\server\share from
// the folder dosdevices\unc\server\share of its prefix, which the test reaches through Z:, where
// Wine shows the whole Unix file system; Wine itself names the prefix (from C:'s Unix path).
class WineShare {
  public:
    WineShare() {
        using UnixName = char*(CDECL*)(const wchar_t*);
        const auto unixName = reinterpret_cast<UnixName>(reinterpret_cast<void*>(
            GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
        if (unixName == nullptr) {
            return;
        }
        char* cDrive = unixName(L"C:\\");
        if (cDrive == nullptr) {
            return;
        }
        std::string prefix = cDrive;
        HeapFree(GetProcessHeap(), 0, cDrive);
        // "<prefix>/dosdevices/c:/" or "<prefix>/drive_c/", as the prefix is laid out.
        if (const auto at = prefix.find("/dosdevices/"); at != std::string::npos) {
            prefix.resize(at);
        } else if (const auto at = prefix.rfind("/drive_c"); at != std::string::npos) {
            prefix.resize(at);
        } else {
            return;
        }
        // Unique per run, so that test programs running side by side keep apart.
        folder_ =
            "run-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(GetTickCount64());
        onDrive_ = fs::path("Z:" + prefix + "/dosdevices/unc/localhost/tavrelshare/" + folder_)
                       .make_preferred();
        std::error_code error;
        fs::create_directories(onDrive_, error);
        if (error) {
            onDrive_.clear();
        }
    }
    ~WineShare() {
        if (!onDrive_.empty()) {
            std::error_code ignored;
            fs::remove_all(onDrive_, ignored);
            fs::remove(onDrive_.parent_path(), ignored);  // only when no other run uses it
        }
    }
    WineShare(const WineShare&) = delete;
    WineShare& operator=(const WineShare&) = delete;

    bool Made() const { return !onDrive_.empty(); }
    // The share's folder as a UNC path, and the same folder through the Z: drive.
    QString Unc() const {
        return QStringLiteral("\\\\localhost\\tavrelshare\\") + QString::fromStdString(folder_);
    }
    QString OnDrive() const { return QString::fromStdWString(onDrive_.wstring()); }

  private:
    std::string folder_;
    fs::path onDrive_;
};

// Where the C++ library's mistake would have put a share's files: on the current drive.
bool CurrentDriveHas(const wchar_t* folder) {
    return GetFileAttributesW(folder) != INVALID_FILE_ATTRIBUTES;
}

#endif

class WindowsPaths : public InTempDir {
  protected:
    void SetUp() override {
        InTempDir::SetUp();
#ifndef _WIN32
        GTEST_SKIP() << "UNC, \\\\?\\ and \\\\.\\ paths are Windows' own";
#else
        if (!tavrel::test::runningUnderWine()) {
            GTEST_SKIP() << "the test's share is made the way Wine serves shares";
        }
        share = std::make_unique<WineShare>();
        ASSERT_TRUE(share->Made()) << "cannot make a folder for \\\\localhost\\tavrelshare";
#endif
    }

    QString url() const {
        return QString::fromStdString(server.url("/"));
    }

    RecordingServer server;
#ifdef _WIN32
    std::unique_ptr<WineShare> share;
#endif
};

TEST_F(WindowsPaths, TheCopyLandsBesideTheFileReadWhateverFormItsPathTakes) {
#ifdef _WIN32
    const QString unc = share->Unc();
    const QString drive = share->OnDrive();
    const struct {
        const char* form;
        QString folder;  // the share's folder written in that form
    } cases[] = {
        {"UNC", unc},
        {"UNC with slashes", QString(unc).replace(u'\\', u'/')},
        {"\\\\?\\UNC\\", QStringLiteral("\\\\?\\UNC\\") + unc.mid(2)},
        {"\\\\?\\ on a drive", QStringLiteral("\\\\?\\") + drive},
        {"\\\\.\\ on a drive", QStringLiteral("\\\\.\\") + drive},
    };
    const std::string source = "{\r\n\"a\": 1\r\n}\r\n";
    int number = 0;
    for (const auto& c : cases) {
        const QString name = QStringLiteral("case%1").arg(++number);
        const fs::path folder = ToPath(drive) / name.toStdString();
        fs::create_directory(folder);
        std::ofstream(folder / "data.txt", std::ios::binary) << source;
        const QString dataFile = c.folder + u'\\' + name + QStringLiteral("\\data.txt");
        server.clearRequests();

        try {
            EXPECT_TRUE(tavrel::PostJsonFile({url(), "title", dataFile}, {}).ok) << c.form;
            EXPECT_TRUE(tavrel::UploadMultipart({url(), "field", "title", dataFile}, {}).ok)
                << c.form;
        } catch (const std::exception& error) {
            ADD_FAILURE() << c.form << ": " << error.what();
            continue;
        }
        ASSERT_EQ(server.requestCount(), 2u) << c.form;
        EXPECT_EQ(server.requests()[0].body, "{\"a\": 1}") << c.form;
        ASSERT_EQ(server.requests()[1].parts.size(), 1u) << c.form;
        EXPECT_EQ(server.requests()[1].parts[0].content, source) << c.form;
        EXPECT_EQ(ReadAll(folder / "data.json"), "{\"a\": 1}\r\n") << c.form;
        EXPECT_EQ(Names(folder), (std::set<std::string>{"data.json", "data.txt"})) << c.form;
    }
    EXPECT_FALSE(CurrentDriveHas(L"\\localhost"));
    EXPECT_FALSE(CurrentDriveHas(L"\\tavrelshare"));
#endif
}

// The logs are written relative to the working folder, which a scheduled task may set to a share.
TEST_F(WindowsPaths, LogsLandInAWorkingFolderOnAShare) {
#ifdef _WIN32
    server.setDefaultResponse({200, {}, "OK"});
    const fs::path run = ToPath(share->OnDrive()) / "logs";
    fs::create_directory(run);
    const std::wstring workingFolder = (share->Unc() + QStringLiteral("\\logs")).toStdWString();
    ASSERT_TRUE(SetCurrentDirectoryW(workingFolder.c_str())) << GetLastError();
    const QString dataFile = writeFile("data.txt", "{\r\n}\r\n");
    server.setDefaultResponse({200, {}, "imported"});

    const bool ok = tavrel::PostJsonFile({url(), "title", dataFile}, {}).ok;
    QDir::setCurrent(previous);

    EXPECT_TRUE(ok);
    EXPECT_EQ(ReadAll(run / "TavrelResults.log"), "imported\r\n");
    const std::set<std::string> names = Names(run);
    EXPECT_EQ(names.size(), 2u);
    EXPECT_TRUE(std::any_of(names.begin(), names.end(), [](const std::string& name) {
        return name.starts_with("Log") && name.ends_with(".log");
    })) << *names.begin();
    EXPECT_EQ(ReadAll(ToPath(dir.filePath("data.json"))), "{}\r\n");
    EXPECT_FALSE(CurrentDriveHas(L"\\localhost"));
#endif
}

// The one-line copy is named after the data file as the folder holds it, whatever spelling of its
// name was typed: another case, its 8.3 short name. Whatever reads the copy downstream finds it
// under the one name, and no stray copy is left. ".txt" is matched as Windows matches names.
using WindowsNames = InTempDir;

TEST_F(WindowsNames, TheCopyIsNamedAfterTheFileAsItIsOnTheDisk) {
#ifndef _WIN32
    GTEST_SKIP() << "names ignore letter case and have 8.3 forms on Windows only";
#else
    RecordingServer server;
    const QString url = QString::fromStdString(server.url("/"));
    // Apart from the logs, which land in the working folder.
    const fs::path folder =
        ToPath(QDir::toNativeSeparators(dir.filePath(QStringLiteral("export"))));
    fs::create_directory(folder);
    const struct {
        const char* onDisk;
        const char* copy;
    } files[] = {
        {"data.txt", "data.json"},
        {"Export vehicules.txt", "Export vehicules.json"},
        {"STOCK.TXT", "STOCK.json"},
    };
    for (const auto& file : files) {
        SCOPED_TRACE(file.onDisk);
        std::ofstream(folder / file.onDisk, std::ios::binary) << "{\r\n}\r\n";
        const fs::path full = folder / file.onDisk;
        std::vector<fs::path> spellings = {
            full, folder / QString::fromUtf8(file.onDisk).toUpper().toStdWString(),
            folder / QString::fromUtf8(file.onDisk).toLower().toStdWString()};
        wchar_t shortName[MAX_PATH] = L"";
        if (GetShortPathNameW(full.c_str(), shortName, MAX_PATH) > 0 &&
            fs::path(shortName).filename() != full.filename()) {
            spellings.push_back(shortName);
        } else {
            std::cout << "[ SKIPPED  ] " << file.onDisk << ": its name is its own 8.3 name\n";
        }
        for (const fs::path& typed : spellings) {
            const tavrel::TransferOutcome outcome =
                tavrel::PostJsonFile({url, "title", QString::fromStdWString(typed.wstring())}, {});
            EXPECT_TRUE(outcome.ok) << typed << ": " << outcome.error;
            EXPECT_EQ(ReadAll(folder / file.copy), "{}\r\n") << typed;
            fs::remove(folder / file.copy);
        }
    }
    std::set<std::string> expected;
    for (const auto& file : files) {
        expected.insert(file.onDisk);
    }
    EXPECT_EQ(Names(folder), expected);
#endif
}

// The data file while another program, the exporter that makes it, still has it open for writing.
class DataFileBeingWritten : public InTempDir {
  protected:
    void SetUp() override {
        InTempDir::SetUp();
#ifndef _WIN32
        GTEST_SKIP() << "Linux has no sharing modes: a file open for writing can always be "
                        "read, and the exporter's end cannot be told";
#endif
    }

    QString url() const {
        return QString::fromStdString(server.url("/"));
    }

    RecordingServer server;
};

#ifdef _WIN32
using tavrel::test::OtherProgramHandle;
#endif

TEST_F(DataFileBeingWritten, IsRefusedByBothTransfersAndNothingIsSent) {
#ifdef _WIN32
    // Half of what the exporter will write; it lets others read and write alongside.
    const QString dataFile = writeFile("data.txt", "{\r\n\"rows\": [1, 2");
    OtherProgramHandle exporter(ToPath(dataFile), GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE);
    ASSERT_TRUE(exporter.IsOpen());

    const std::function<void()> transfers[] = {
        [&] {
            tavrel::PostJsonFile({url(), "title", dataFile}, {});
        },
        [&] {
            tavrel::UploadMultipart({url(), "field", "title", dataFile}, {});
        },
    };
    const std::string expected = "Cannot open file \"" + dataFile.toStdString() +
                                 "\": it is being written by another program; nothing was sent";
    for (const auto& transfer : transfers) {
        try {
            transfer();
            ADD_FAILURE() << "the file was read while being written";
        } catch (const tavrel::FileError& error) {
            EXPECT_EQ(error.what(), expected);
        }
        EXPECT_EQ(readFile(QStringLiteral("TavrelResults.log")).toStdString(),
                  "Something bad happened: " + expected + "\r\n");
    }
    EXPECT_EQ(server.requestCount(), 0u);
    EXPECT_FALSE(fs::exists(ToPath(dir.filePath("data.json"))));

    // Once the exporter is done, the same file goes.
    exporter.Close();
    EXPECT_TRUE(tavrel::PostJsonFile({url(), "title", dataFile}, {}).ok);
    EXPECT_EQ(server.requestCount(), 1u);
#endif
}

// Another program reading the file (a viewer, an antivirus) does not stop the transfer.
TEST_F(DataFileBeingWritten, AnotherReaderDoesNotStopIt) {
#ifdef _WIN32
    const QString dataFile = writeFile("data.txt", "{\r\n}\r\n");
    OtherProgramHandle viewer(ToPath(dataFile), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE);
    ASSERT_TRUE(viewer.IsOpen());
    EXPECT_TRUE(tavrel::PostJsonFile({url(), "title", dataFile}, {}).ok);
    EXPECT_TRUE(tavrel::UploadMultipart({url(), "field", "title", dataFile}, {}).ok);
    EXPECT_EQ(server.requestCount(), 2u);
#endif
}

// While the transfer reads the file, no program can start writing it.
TEST_F(DataFileBeingWritten, NoProgramCanStartWritingItWhileItIsRead) {
#ifdef _WIN32
    const QString dataFile = writeFile("data.txt", "{\r\n}\r\n");
    bool writerShutOut = false;
    tavrel::UploadProgress progress;
    progress.sizeKnown = [&](qint64) {
        OtherProgramHandle writer(ToPath(dataFile), GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE);
        writerShutOut = !writer.IsOpen() && GetLastError() == ERROR_SHARING_VIOLATION;
    };
    EXPECT_TRUE(tavrel::UploadMultipart({url(), "field", "title", dataFile}, progress).ok);
    EXPECT_TRUE(writerShutOut);
    OtherProgramHandle afterwards(ToPath(dataFile), GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE);
    EXPECT_TRUE(afterwards.IsOpen());
#endif
}

}  // namespace

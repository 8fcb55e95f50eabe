// WinFileDlg over the real QFileDialog: the suggested name, the dialog's own
// overwrite question switched off, and the chosen path handed back as bytes.
#include "pmfiledlg.h"
#include "testhooks/pmscript.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QTimer>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

namespace {

// Runs WinFileDlg while `act` handles the dialog once it is up.
FILEDLG RunWith(ULONG fl, const std::string& suggested, std::function<void(QFileDialog*)> act)
{
    FILEDLG fdg{};
    fdg.cbSize = sizeof fdg;
    fdg.fl = fl;
    // strncpy may stop without a terminator; the last byte, zeroed by fdg{}, stays out of its
    // reach and ends the name.
    std::strncpy(fdg.szFullFile, suggested.c_str(), sizeof fdg.szFullFile - 1);
    // Looks for the modal dialog and, while there is none, tries again 20 ms later. Capturing by
    // reference works because RunWith stays inside WinFileDlg while the dialog's event loop runs
    // these calls.
    std::function<void()> poll = [&] {
        if (auto* dlg = qobject_cast<QFileDialog*>(QApplication::activeModalWidget()))
            act(dlg);
        else
            QTimer::singleShot(20, poll);
    };
    // Must be queued before WinFileDlg, which returns only after the dialog has closed.
    QTimer::singleShot(20, poll);
    // The call's result is expected to be non-null even when the dialog is cancelled; the user's
    // answer is in lReturn.
    EXPECT_NE(WinFileDlg(HWND_DESKTOP, NULLHANDLE, &fdg), NULLHANDLE);
    return fdg;
}

class FileDlg : public ::testing::Test {
protected:
    void SetUp() override
    {
        // With scripted answers on, no real dialog would come up for the poll to find.
        if (pmscript::Enabled())
            GTEST_SKIP() << "scripted answers are on in this process";
        // Qt allows one QApplication per process, so an existing one is used.
        if (!QApplication::instance())
            app = std::make_unique<QApplication>(argc, argv);
        // The process id keeps test processes running side by side out of each other's folder.
        dir = std::filesystem::temp_directory_path() / ("qvfiledlg-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    // QApplication keeps references to argc and argv, so they are members declared before app and
    // destroyed after it.
    int argc = 1;
    char arg0[8] = "test";
    char* argv[2] = {arg0, nullptr};
    std::unique_ptr<QApplication> app;
    std::filesystem::path dir;
};

TEST_F(FileDlg, SaveAsSuggestsTheNameAndNeverAsksToOverwrite)
{
    std::string existing = (dir / "exists.txt").string();
    // The temporary stream closes at the end of this statement, so the file is on disk before the
    // dialog opens.
    std::ofstream(existing) << "x";
    FILEDLG fdg = RunWith(FDS_SAVEAS_DIALOG | FDS_ENABLEFILELB, existing, [&](QFileDialog* dlg) {
        EXPECT_EQ(dlg->acceptMode(), QFileDialog::AcceptSave);
        EXPECT_TRUE(dlg->testOption(QFileDialog::DontConfirmOverwrite));
        EXPECT_EQ(dlg->selectedFiles().value(0).toStdString(), existing);
        // Queued, so that the dialog closes from its event loop after this handler has returned.
        QMetaObject::invokeMethod(dlg, "accept", Qt::QueuedConnection);
    });
    EXPECT_EQ(fdg.lReturn, DID_OK);
    EXPECT_STREQ(fdg.szFullFile, existing.c_str());
}

TEST_F(FileDlg, AFolderEndingWithASlashIsWhereTheDialogStarts)
{
    std::filesystem::create_directories(dir / "sub");
    const std::string folder = (dir / "sub").string() + "/";
    // Both kinds of dialog must treat the trailing slash as a folder to start in.
    for (ULONG fl : {FDS_OPEN_DIALOG, FDS_SAVEAS_DIALOG | FDS_ENABLEFILELB}) {
        RunWith(fl, folder, [&](QFileDialog* dlg) {
            EXPECT_EQ(dlg->directory().absolutePath().toStdString() + "/", folder);
            // The list may be empty or hold the folder itself; any other entry would be a
            // suggested name.
            for (const QString& selected : dlg->selectedFiles())
                EXPECT_EQ(selected.toStdString() + "/", folder) << "no name suggested";
            QMetaObject::invokeMethod(dlg, "reject", Qt::QueuedConnection);
        });
    }
}

TEST_F(FileDlg, OpenCancelledReturnsCancel)
{
    FILEDLG fdg = RunWith(FDS_OPEN_DIALOG, "", [](QFileDialog* dlg) {
        EXPECT_EQ(dlg->acceptMode(), QFileDialog::AcceptOpen);
        EXPECT_EQ(dlg->fileMode(), QFileDialog::ExistingFile);
        QMetaObject::invokeMethod(dlg, "reject", Qt::QueuedConnection);
    });
    EXPECT_EQ(fdg.lReturn, DID_CANCEL);
}

} // namespace

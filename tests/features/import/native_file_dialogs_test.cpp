/*
 * Drives the file and folder pickers through a real Navigator and checks the answer for a
 * confirmed and a cancelled dialog. Each round starts a coroutine that awaits the picker, finds
 * the QFileDialog on top of the navigator, accepts or rejects it, and then spins until the
 * coroutine has written its answer. Both rounds share one navigator, so the depth has to be back
 * to 1 before the next dialog opens.
 */
#include "ui/platform/file_dialogs.h"

#include "base/async/detached.h"
#include "run_task.h"
#include "ui/shell/navigator.h"
#include "widget_harness.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;

// The dialog is a route of the navigator around the page while it is open, and what was chosen
// is read before the navigator deletes it.
TEST(NativeFileDialogs, OpensOverTheNavigatorAndGivesTheChosenFilesOrNone) {
    QTemporaryDir folder;
    // Real files are needed because the dialog accepts only existing ones; the upper case suffix
    // exercises the second spelling in the filter.
    for (const QString &name : {u"a.wav"_s, u"b.MP3"_s}) {
        QFile file(folder.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    Navigator navigator;
    auto *page = new QWidget;
    navigator.push(page);
    navigator.resize(600, 400);
    test::showForInput(navigator);
    const std::unique_ptr<FileDialogs> dialogs = makeNativeFileDialogs();

    for (const bool confirm : {true, false}) {
        SCOPED_TRACE(confirm ? "confirmed" : "cancelled");
        bool done = false;
        // The coroutine writes to these two through references, so they must outlive it; waiting
        // for `done` sees to that.
        std::optional<QStringList> chosen;
        // The coroutine takes what it uses as arguments: a lambda's captures die with the lambda.
        startDetached([](FileDialogs &files, QWidget *over, std::optional<QStringList> &answer,
                         bool &finished) -> QCoro::Task<> {
            answer = co_await files.openFiles(over, {u"wav"_s, u"mp3"_s});
            // Set after the answer, so whoever sees `done` can read `chosen`.
            finished = true;
        }(*dialogs, page, chosen, done));
        // No event loop has run yet: the dialog must already be pushed when startDetached returns.
        ASSERT_EQ(navigator.depth(), 2);
        auto *dialog = qobject_cast<QFileDialog *>(navigator.top().widget);
        ASSERT_NE(dialog, nullptr);
        EXPECT_TRUE(navigator.top().popup);
        EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFiles);
        EXPECT_EQ(dialog->nameFilters(), QStringList{u"Audio (*.wav *.WAV *.mp3 *.MP3)"_s});
        // The bare names selected below are looked up in this folder.
        dialog->setDirectory(folder.path());
        if (confirm) {
            // Several names in one selection are each put in quotes and separated by spaces.
            dialog->selectFile(u"\"a.wav\" \"b.MP3\""_s);
            // accept() is protected in QFileDialog but public in QDialog; the virtual call still
            // reaches the file dialog's own version.
            static_cast<QDialog *>(dialog)->accept();
        } else {
            dialog->reject();
        }
        ASSERT_TRUE(test::spinUntil([&] { return done; }));
        EXPECT_EQ(navigator.depth(), 1);
        if (confirm) {
            ASSERT_TRUE(chosen.has_value());
            QStringList files = *chosen;
            // The order of the chosen files is not part of what is checked.
            files.sort();
            // The extra parentheses keep the macro from splitting the braced list at its comma.
            EXPECT_EQ(files, (QStringList{folder.filePath(u"a.wav"_s), folder.filePath(u"b.MP3"_s)}));
        } else {
            EXPECT_FALSE(chosen.has_value());
        }
    }
}

// The folder picker opens where it is asked to and gives the chosen folder, or none.
TEST(NativeFileDialogs, ChoosesAFolderFromTheStartFolder) {
    QTemporaryDir folder;
    ASSERT_TRUE(QDir(folder.path()).mkdir(u"Bounced Files"_s));
    Navigator navigator;
    auto *page = new QWidget;
    navigator.push(page);
    navigator.resize(600, 400);
    test::showForInput(navigator);
    const std::unique_ptr<FileDialogs> dialogs = makeNativeFileDialogs();

    for (const bool confirm : {true, false}) {
        SCOPED_TRACE(confirm ? "confirmed" : "cancelled");
        bool done = false;
        std::optional<QString> chosen;
        // `start` is taken by value because folder.path() is a temporary, gone once this statement
        // ends while the coroutine is still waiting.
        startDetached([](FileDialogs &files, QWidget *over, QString start, std::optional<QString> &answer,
                         bool &finished) -> QCoro::Task<> {
            answer = co_await files.chooseFolder(over, start);
            finished = true;
        }(*dialogs, page, folder.path(), chosen, done));
        auto *dialog = qobject_cast<QFileDialog *>(navigator.top().widget);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->fileMode(), QFileDialog::Directory);
        // Canonical paths are compared since a temporary folder may be reached through a symbolic
        // link, as on macOS.
        EXPECT_EQ(QDir(dialog->directory()).canonicalPath(), QDir(folder.path()).canonicalPath());
        if (confirm) {
            dialog->selectFile(u"Bounced Files"_s);
            static_cast<QDialog *>(dialog)->accept();
        } else {
            dialog->reject();
        }
        ASSERT_TRUE(test::spinUntil([&] { return done; }));
        EXPECT_EQ(navigator.depth(), 1);
        if (confirm) {
            ASSERT_TRUE(chosen.has_value());
            EXPECT_EQ(QDir(*chosen).canonicalPath(), QDir(folder.filePath(u"Bounced Files"_s)).canonicalPath());
        } else {
            EXPECT_FALSE(chosen.has_value());
        }
    }
}

} // namespace
} // namespace kavrin

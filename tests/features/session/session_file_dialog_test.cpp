/*
 * Runs the platform's file dialogs over a real window, once confirmed and once cancelled. The
 * request is a coroutine that stays suspended while the dialog is up, so the test starts it
 * detached, spins the event loop until a QFileDialog appears under the window, drives that dialog
 * directly and spins again until the coroutine has written its answer and its flag.
 */
#include "ui/platform/file_dialogs.h"

#include "base/async/detached.h"
#include "run_task.h"
#include "widget_harness.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;

// The choosers' open dialog takes one session or project file and gives its absolute path, or
// nothing when cancelled.
TEST(NativeFileDialogs, OpensOneSessionFileOrNone) {
    QTemporaryDir folder;
    QFile session(folder.filePath(u"Song.ptx"_s));
    ASSERT_TRUE(session.open(QIODevice::WriteOnly));
    session.close();
    QWidget window;
    window.resize(600, 400);
    test::showForInput(window);
    const std::unique_ptr<FileDialogs> dialogs = makeNativeFileDialogs();

    for (const bool confirm : {true, false}) {
        SCOPED_TRACE(confirm ? "confirmed" : "cancelled");
        bool done = false;
        std::optional<QString> chosen;
        // Everything goes in as a parameter, not a capture: the coroutine's frame keeps its
        // parameters, while the lambda object is gone after this statement.
        startDetached([](FileDialogs &files, QWidget *over, std::optional<QString> &answer,
                         bool &finished) -> QCoro::Task<> {
            answer = co_await files.openFile(over, {u"ptx"_s, u"ptxt"_s, u"logicx"_s});
            finished = true;
        }(*dialogs, &window, chosen, done));
        QFileDialog *dialog = nullptr;
        ASSERT_TRUE(test::spinUntil([&] {
            dialog = window.findChild<QFileDialog *>();
            return dialog != nullptr;
        }));
        EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFile);
        EXPECT_EQ(dialog->nameFilters(),
                  QStringList{u"Sessions (*.ptx *.PTX *.ptxt *.PTXT *.logicx *.LOGICX)"_s});
        dialog->setDirectory(folder.path());
        if (confirm) {
            dialog->selectFile(u"Song.ptx"_s);
            // QFileDialog makes accept() protected, so the call goes through QDialog's public one,
            // which is virtual and still reaches it.
            static_cast<QDialog *>(dialog)->accept();
        } else {
            dialog->reject();
        }
        ASSERT_TRUE(test::spinUntil([&] { return done; }));
        if (confirm) {
            EXPECT_EQ(chosen, std::optional<QString>(folder.filePath(u"Song.ptx"_s)));
        } else {
            EXPECT_FALSE(chosen.has_value());
        }
        // The next round's findChild must not pick up this round's dialog.
        ASSERT_TRUE(test::spinUntil([&] { return window.findChild<QFileDialog *>() == nullptr; }));
    }
}

} // namespace
} // namespace kavrin

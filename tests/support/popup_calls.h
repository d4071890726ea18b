#pragma once

// Calls that show a pop-up and wait for it, started the way the app's own callers start them.

#include "base/async/detached.h"
#include "run_task.h"
#include "ui/shell/navigator.h"

#include <QApplication>
#include <QCoreApplication>
#include <QCoroTask>
#include <QDialog>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace kavrin::test {

// A fixture holds one as its last member, so that it goes first: a call still waiting then has
// its pop-up closed and is let run to its end while everything it was handed still lives.
// Without this, the navigator's own teardown resumes the call from the event loop, inside
// whichever test runs next, on a fixture that is gone.
class PopupCalls {
public:
    PopupCalls() = default;
    ~PopupCalls() { closeAll(); }
    PopupCalls(const PopupCalls &) = delete;
    PopupCalls &operator=(const PopupCalls &) = delete;

    // Starts `call` without waiting for it; a failure goes to the uncaught-error handler, as the
    // app's own detached work does.
    void start(QCoro::Task<> call) {
        ++*running_;
        startDetached([](QCoro::Task<> run, std::shared_ptr<int> running) -> QCoro::Task<> {
            // Counted off however the call ends, thrown failures included.
            const struct Ended {
                std::shared_ptr<int> running;
                ~Ended() { --*running; }
            } ended{std::move(running)};
            co_await std::move(run);
        }(std::move(call), running_));
    }

    // True once every call started so far has completed.
    bool finished() const { return *running_ == 0; }

    // Closes every dialog and every page above a navigator's first one, those the calls open
    // while closing included, until every call has completed; then lets what closed be deleted.
    void closeAll() {
        if (!finished()) {
            EXPECT_TRUE(spinUntil([this] {
                closeOpenRoutes();
                return finished();
            })) << "a call still waits on something other than a route";
        }
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents();
        }
    }

private:
    static void closeOpenRoutes() {
        QList<QPointer<QDialog>> dialogs;
        QList<QPointer<Navigator>> navigators;
        for (QWidget *window : QApplication::topLevelWidgets()) {
            if (auto *dialog = qobject_cast<QDialog *>(window); dialog != nullptr && dialog->isVisible()) {
                dialogs << dialog;
            }
            if (auto *navigator = qobject_cast<Navigator *>(window)) {
                navigators << navigator;
            }
            for (Navigator *navigator : window->findChildren<Navigator *>()) {
                navigators << navigator;
            }
        }
        // Each close may take others with it.
        for (const QPointer<QDialog> &dialog : dialogs) {
            if (dialog) {
                dialog->reject();
            }
        }
        for (const QPointer<Navigator> &navigator : navigators) {
            if (navigator) {
                navigator->popToFirst();
            }
        }
    }

    std::shared_ptr<int> running_ = std::make_shared<int>(0);
};

} // namespace kavrin::test

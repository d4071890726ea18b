#pragma once

#include "base/async/task_scope.h"

#include <QCoroTask>
#include <QString>

#include <functional>

namespace kavrin {

// The view a DAW read was started from, as the reads see it: whether it is still shown, and the
// notices and the dialog they put over the app's window. Engines know no widget; src/shared
// implements this over a widget, tests with a recording fake. Reads hold it by shared_ptr, so it
// outlives its widget: every call then does nothing (and the dialog completes at once).
class DawView {
public:
    using NoticeId = int;

    virtual ~DawView() = default;

    // The view is still shown.
    virtual bool mounted() const = 0;

    // A spinner and `text` over the right-hand half of the window, vertically centred; the rest
    // of the window stays usable. Each call puts up a notice of its own.
    virtual NoticeId showLoadingNotice(const QString &text) = 0;
    virtual void removeNotice(NoticeId notice) = 0;
    // At the loading notice's place: an error icon, `title`, `line`, and the buttons "Retry" and
    // "Cancel". Both remove the notice; "Retry" then calls `retry`.
    virtual NoticeId showErrorNotice(const QString &title, const QString &line, std::function<void()> retry) = 0;

    // Shows the "Set Pro Tools to English" dialog and completes once it is closed.
    virtual QCoro::Task<> showProToolsEnglishDialog() = 0;

    // Starts work the view asked for (a notice's retry): it belongs to the view and ends once the
    // view went, never going on into it.
    void start(QCoro::Task<> work) { work_.start(work_.guard(std::move(work))); }

protected:
    // The view went: its work ends.
    void viewGone() { work_.cancel(); }

private:
    TaskScope work_;
};

} // namespace kavrin

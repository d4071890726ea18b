/*
 * Builds the update notice, two labels above a row of buttons, and gives it to the snack bar.
 * "Restart Now" starts a detached coroutine that awaits the install request and then hides the
 * notice if it still exists. A shared flag links the two: the click sets it and the end of the
 * coroutine clears it.
 */
#include "app/update_notice.h"

#include "base/async/detached.h"
#include "base/async/signal_wait.h"
#include "ui/controls/zelta_text_button.h"
#include "ui/shell/navigator.h"
#include "ui/shell/snack_bar.h"
#include "ui/theme/zelta_font.h"
#include "ui/theme/zelta_theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include <memory>

namespace kavrin {

using namespace Qt::StringLiterals;

namespace {

// `restartNow` is taken by value, so it stays alive in this coroutine's frame even if the button
// that started it is destroyed during the wait.
QCoro::Task<> restart(std::function<QCoro::Task<>()> restartNow, QWidget *notice, std::shared_ptr<bool> busy) {
    // Clears the flag on return and on an exception alike, so the button works again after a
    // failed restart.
    struct Release {
        std::shared_ptr<bool> busy;
        ~Release() { *busy = false; }
    } release{busy};
    // Taken before the wait, while `notice` is still valid. Afterwards the plain pointer may
    // dangle, and the token is what tells.
    const CancellationToken shown = endsWith(notice);
    co_await restartNow();
    if (notice != nullptr && !shown.isCancellationRequested()) {
        hideCurrentSnackBar(notice);
    }
}

QLabel *centredLabel(const QString &text, QFont font, const QColor &color, QWidget *parent) {
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setFont(font);
    QPalette palette = label->palette();
    // WindowText is the palette role a label draws its text in.
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

} // namespace

void showUpdateNotice(QWidget *context, Clock &clock, std::function<QCoro::Task<>()> restartNow) {
    // Without a widget there is no theme to read, so no notice is built and the call is passed on
    // with empty content.
    if (context == nullptr) {
        showSnackBar(nullptr, SnackBarContent{}, clock);
        return;
    }
    const AppleHigTheme colors = appTheme(context);
    auto *content = new QWidget;
    content->setObjectName(u"updateNotice"_s);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    QFont bold = zeltaFont(14);
    bold.setWeight(QFont::Bold);
    column->addWidget(centredLabel(u"New update available!"_s, bold, colors.primaryLabel, content));
    column->addWidget(centredLabel(u"Restart the app now to discover all the new features, or wait until the next launch."_s,
                                   zeltaFont(12), colors.secondaryLabel, content));

    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    row->addStretch();
    // Turns null when the notice is deleted, so neither button's handler is left with a dangling
    // pointer.
    const QPointer<QWidget> notice(content);
    auto *dismiss = new ZeltaTextButton(u"Dismiss"_s, ZeltaTextButtonVariant::secondary, Sizes::sm,
                                        [notice] {
                                            if (notice) {
                                                hideCurrentSnackBar(notice);
                                            }
                                        },
                                        content);
    // One flag for each notice, shared by the button and the running restart. A first click sets
    // it and starts the restart; a second click during the wait finds it set and returns.
    auto busy = std::make_shared<bool>(false);
    auto *restartButton = new ZeltaTextButton(u"Restart Now"_s, ZeltaTextButtonVariant::primary, Sizes::sm,
                                              [notice, busy, restartNow = std::move(restartNow)] {
                                                  // One install request at a time.
                                                  if (*busy) {
                                                      return;
                                                  }
                                                  *busy = true;
                                                  startDetached(restart(restartNow, notice.data(), busy));
                                              },
                                              content);
    row->addWidget(dismiss);
    row->addWidget(restartButton);
    row->addStretch();
    column->addLayout(row);

    // 1200 s keeps the notice up for 20 minutes; at 0.45 of a 771 pixel wide window its left edge
    // is at about 347.
    showSnackBar(context, SnackBarContent{content, kUpdateNoticeShownFor, kUpdateNoticeLeft, colors.windowBackground},
                 clock);
}

// The returned function keeps references, so the key and the clock must outlive it. The navigator
// is looked up at each call because it may be gone by then.
std::function<bool(std::function<QCoro::Task<>()>)> rootViewUpdateNotice(NavigatorKey &rootKey, Clock &clock) {
    return [&rootKey, &clock](std::function<QCoro::Task<>()> restartNow) {
        Navigator *root = rootKey.currentState();
        if (root == nullptr) {
            return false;
        }
        showUpdateNotice(root, clock, std::move(restartNow));
        return true;
    };
}

} // namespace kavrin

/*
 * Shows short messages as a label laid over the bottom of a window, at most one current bar at a
 * time. showSnackBar retires the bar it finds, builds and places the new one, then starts a
 * detached wait that removes it when its time is up. No list of bars is kept: the current one is
 * found among the window's direct children by object name and by the "leaving" property.
 */
#include "shared/shell/snack_bar.h"

#include "core/async/clock.h"
#include "core/async/detached.h"
#include "core/utils/log.h"
#include "shared/theme/zelta_font.h"
#include "shared/theme/zelta_theme.h"

#include <QLabel>
#include <QWidget>

namespace kavrin {

using namespace Qt::StringLiterals;

namespace {

constexpr int kMargin = 16;
constexpr int kMaxWidth = 560;
const auto kBarName = u"snackBar"_s;

// Each wait holds only its own bar. If that bar was replaced and deleted meanwhile, the QPointer
// is null and the newer bar is untouched. The clock is held by reference and must outlive the
// wait.
QCoro::Task<> removeLater(Clock &clock, std::chrono::milliseconds duration, QPointer<QLabel> bar) {
    co_await clock.delay(duration);
    if (bar) {
        bar->deleteLater();
    }
}

// The window's current bar: the newest child with the bar's name that is not on its way out.
QLabel *currentBar(const QWidget *window) {
    QLabel *found = nullptr;
    for (QLabel *label : window->findChildren<QLabel *>(kBarName, Qt::FindDirectChildrenOnly)) {
        if (!label->property("leaving").toBool()) {
            found = label;
        }
    }
    return found;
}

} // namespace

void showSnackBar(QWidget *context, const SnackBar &message, Clock &clock) {
    if (context == nullptr) {
        logDebug(u"No window to show this message: "_s + message.text, LogLevel::error);
        return;
    }
    QWidget *window = context->window();
    if (QLabel *old = currentBar(window)) {
        // deleteLater() leaves the label among the children until the event loop runs, so the mark
        // keeps currentBar() from finding it again.
        old->setProperty("leaving", true);
        old->deleteLater();
    }
    const AppleHigTheme colors = appTheme(window);
    const QColor background = message.background.value_or(colors.elevatedBackground);
    auto *bar = new QLabel(window);
    bar->setObjectName(kBarName);
    // Names and error texts come from outside: never markup.
    bar->setTextFormat(Qt::PlainText);
    bar->setText(message.text);
    bar->setWordWrap(true);
    bar->setFont(zeltaFont(13));
    bar->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The selector repeats the text of kBarName; the two must change together or the bar loses its
    // style.
    bar->setStyleSheet(u"QLabel#snackBar { background: %1; color: %2; border: 1px solid %3; border-radius: 8px;"
                       u" padding: 10px 14px; }"_s
                           .arg(cssColor(background), cssColor(colors.primaryLabel), cssColor(colors.hairline)));
    // A 1000-wide window gives min(560, 968) = 560, a 400-wide one 368; qMax keeps a tiny window
    // from giving a negative width.
    const int width = qMin(kMaxWidth, qMax(0, window->width() - 2 * kMargin));
    // The width is fixed first so that adjustSize() works out the height of the wrapped text for
    // it; the position below needs that height.
    bar->setFixedWidth(width);
    bar->adjustSize();
    bar->move((window->width() - bar->width()) / 2, window->height() - bar->height() - kMargin);
    bar->raise();
    bar->show();
    startDetached(removeLater(clock, message.duration, QPointer<QLabel>(bar)));
}

QLabel *shownSnackBar(const QWidget *context) {
    return context == nullptr ? nullptr : currentBar(context->window());
}

SnackBarPresenter::SnackBarPresenter(QWidget &window, Clock &clock) : window_(&window), clock_(clock) {}

SnackBarPresenter::~SnackBarPresenter() {
    if (QLabel *bar = this->bar()) {
        bar->deleteLater();
    }
}

QLabel *SnackBarPresenter::bar() const { return shownSnackBar(window_.data()); }

void SnackBarPresenter::present(const QString &text) {
    if (!window_) {
        logDebug(u"No window to show this failure: "_s + text, LogLevel::error);
        return;
    }
    showSnackBar(window_, SnackBar{text, kShownFor, std::nullopt}, clock_);
}

} // namespace kavrin

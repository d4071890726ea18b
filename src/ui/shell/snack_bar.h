#pragma once

#include "ui/shell/error_presenter.h"

#include <QColor>
#include <QLabel>
#include <QPointer>
#include <QString>

#include <chrono>
#include <optional>

class QWidget;

namespace kavrin {

class Clock;

// One message in the snack-bar host: plain text (never read as markup), shown for `duration`.
// No background: the theme's raised surface.
struct SnackBar {
    QString text;
    std::chrono::milliseconds duration{4000};
    std::optional<QColor> background;
};

// The snack-bar host: shows the bar along the bottom of `context`'s window, over its content,
// until its time on `clock` is up or the next bar replaces it. Nothing (only a log line) when
// `context` is null.
void showSnackBar(QWidget *context, const SnackBar &bar, Clock &clock);
// The bar `context`'s window shows now; null when none is.
QLabel *shownSnackBar(const QWidget *context);

// A floating bar with widgets of its own (a notice with buttons), in the same host: it replaces the
// current bar and is replaced by the next. It sits along the bottom from `leftFraction` of the
// window's width to the right margin, and follows the window's size.
struct SnackBarContent {
    QWidget *content = nullptr; // the host takes it
    std::chrono::milliseconds duration{4000};
    double leftFraction = 0.0;
    std::optional<QColor> background;
};
void showSnackBar(QWidget *context, SnackBarContent bar, Clock &clock);
// Hides the bar `context`'s window shows now; nothing when none is.
void hideCurrentSnackBar(QWidget *context);

// Shows each failure as a bar along the bottom of the window, over its content and over any
// pop-up open on it, until the next one replaces it or its time is up. A failure after the window
// is gone is only in the log.
class SnackBarPresenter final : public ErrorPresenter {
public:
    static constexpr std::chrono::milliseconds kShownFor{6000};

    SnackBarPresenter(QWidget &window, Clock &clock);
    ~SnackBarPresenter() override;

    void present(const QString &text) override;

    // The bar shown now; null when none is.
    QLabel *bar() const;

private:
    // The modal pop-up open over the window, else the window.
    QWidget *host() const;

    QPointer<QWidget> window_;
    Clock &clock_;
};

} // namespace kavrin

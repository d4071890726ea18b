#pragma once

#include "ui/controls/zelta_text_button.h"

#include <QColor>
#include <QString>

#include <functional>
#include <optional>

class QHBoxLayout;
class QVBoxLayout;
class QWidget;

namespace kavrin {

class Sidebar;
struct AppContext;

// What a queue page's footer shows, left to right: a ring while the run works, the status (none
// when empty), then "Back" and the page's primary button.
struct QueueFooter {
    bool ring = false;
    QString status;
    // The palette's text colour when none.
    std::optional<QColor> statusColor;
    std::function<void()> back;
    QString primaryButton;
    ZeltaTextButtonVariant primaryVariant = ZeltaTextButtonVariant::primary;
    std::function<void()> primaryAction;

    // Gives `primaryButton` its action: "Start new" starts anew, `resumeLabel` resumes, anything
    // else stops. "Start new" is disabled while the run is live: clearing the queue under it would
    // leave it working on sessions nobody sees.
    void choosePrimaryAction(const QString &resumeLabel, bool runLive, std::function<void()> startNew,
                             std::function<void()> resume, std::function<void()> stop);
};

// The frame of a page that works through a queue of sessions: the sidebar, and beside it the app
// bar over a scrolling column of session cards and a footer; and a shade that takes the sidebar's
// clicks while the run works outside the shell.
struct QueueRunFrame {
    static constexpr int kShadeWidth = 80;

    // Lays the frame out on `page`, which must have no layout yet; `footerName` names the footer.
    static QueueRunFrame build(QWidget *page, AppContext &context, const QString &footerName);
    // Puts the shade over the sidebar's width of `page` while `shown`, and on top.
    void placeShade(const QWidget *page, bool shown) const;
    // Deletes what the last rebuild put in the cards column and the footer.
    void clearCards() const;
    void clearFooter() const;
    // Replaces the footer's contents; each button is named after its label.
    void buildFooter(const QueueFooter &contents) const;
    // Shows what a rebuild put in at once: the layouts would show it only on a later turn, after a
    // test or a grab looked.
    void showBuilt() const;

    Sidebar *sidebar = nullptr;
    QWidget *cardsHost = nullptr;
    QVBoxLayout *cards = nullptr;
    QWidget *footerHost = nullptr;
    QHBoxLayout *footer = nullptr;
    QWidget *shade = nullptr;
};

} // namespace kavrin

/*
 * Lays out a queue page as a sidebar beside a column of app bar, scrolling cards and footer, and
 * refills the footer on request. QueueRunFrame holds only plain pointers to widgets that the page
 * owns through Qt's parent links, so a copy refers to the same widgets and the methods can be
 * const. QueueFooter describes the footer: its label is set first, choosePrimaryAction then picks
 * the matching action, and buildFooter turns the result into widgets. showBuilt comes after the
 * new widgets are in their layouts.
 */
#include "ui/shell/queue_run_frame.h"

#include "ui/controls/zelta_spinner.h"
#include "ui/shell/sidebar.h"
#include "ui/shell/zelta_app_bar.h"
#include "ui/theme/zelta_font.h"
#include "ui/theme/zelta_theme.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace kavrin {

namespace {

// No mouse handler is needed: Qt gives a click to the topmost widget and then to its parents, not
// to a sibling underneath such as the sidebar.
class SidebarShade : public QWidget {
public:
    explicit SidebarShade(QWidget *parent) : QWidget(parent) { setObjectName(u"sidebarShade"_s); }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        // 255 * 0.12 is 30.6, rounded to an alpha of 31.
        p.fillRect(rect(), QColor(0, 0, 0, qRound(255 * 0.12)));
    }
};

// A layout doesn't own its widgets, so each is deleted along with its item. A stretch has no
// widget, and deleting null does nothing. Deletion is immediate: pointers to the old widgets
// dangle afterwards.
void clearLayout(QLayout *layout) {
    while (QLayoutItem *item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
}

} // namespace

QueueRunFrame QueueRunFrame::build(QWidget *page, AppContext &context, const QString &footerName) {
    QueueRunFrame frame;
    auto *row = new QHBoxLayout(page);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    frame.sidebar = new Sidebar(context, page);
    row->addWidget(frame.sidebar);

    auto *work = new QWidget(page);
    auto *column = new QVBoxLayout(work);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new ZeltaAppBar(context, true, true, true, work));

    auto *scroll = new QScrollArea(work);
    scroll->setObjectName(u"sessionList"_s);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    frame.cardsHost = new QWidget(scroll);
    frame.cards = new QVBoxLayout(frame.cardsHost);
    frame.cards->setContentsMargins(20, 16, 20, 16);
    frame.cards->setSpacing(10);
    scroll->setWidget(frame.cardsHost);
    column->addWidget(scroll, 1);

    frame.footerHost = new QWidget(work);
    frame.footerHost->setObjectName(footerName);
    frame.footer = new QHBoxLayout(frame.footerHost);
    frame.footer->setContentsMargins(20, 12, 20, 16);
    frame.footer->setSpacing(10);
    column->addWidget(frame.footerHost);
    row->addWidget(work, 1);

    // Kept out of the row layout, so that placeShade can lay it over the sidebar.
    frame.shade = new SidebarShade(page);
    frame.shade->hide();
    return frame;
}

// No layout resizes the shade, so this has to run again when the page's height changes.
void QueueRunFrame::placeShade(const QWidget *page, bool shown) const {
    shade->setGeometry(0, 0, kShadeWidth, page->height());
    shade->setVisible(shown);
    if (shown) {
        shade->raise();
    }
}

void QueueRunFrame::clearCards() const { clearLayout(cards); }

// Only the chosen callback is moved in. In the disabled case primaryAction stays as it was.
void QueueFooter::choosePrimaryAction(const QString &resumeLabel, bool runLive, std::function<void()> startNew,
                                      std::function<void()> resume, std::function<void()> stop) {
    if (primaryButton == u"Start new"_s) {
        if (runLive) {
            primaryVariant = ZeltaTextButtonVariant::disabled;
        } else {
            primaryAction = std::move(startNew);
        }
    } else {
        primaryAction = primaryButton == resumeLabel ? std::move(resume) : std::move(stop);
    }
}

void QueueRunFrame::clearFooter() const { clearLayout(footer); }

void QueueRunFrame::buildFooter(const QueueFooter &contents) const {
    clearFooter();
    if (contents.ring) {
        auto *ring = new ZeltaSpinner(15, 2, footerHost);
        ring->setObjectName(u"footerRing"_s);
        footer->addWidget(ring, 0, Qt::AlignVCenter);
    }
    if (!contents.status.isEmpty()) {
        auto *status = new QLabel(footerHost);
        status->setObjectName(u"footerStatus"_s);
        // Set before the text, so that a status containing "<b>" shows those characters instead of
        // bold type.
        status->setTextFormat(Qt::PlainText);
        status->setText(contents.status);
        status->setFont(zeltaFont(14));
        if (contents.statusColor) {
            setTextColor(status, *contents.statusColor);
        }
        footer->addWidget(status, 0, Qt::AlignVCenter);
    }
    // Keeps the two buttons at the right edge even when there is neither ring nor status.
    footer->addStretch(1);

    auto *back = new ZeltaTextButton(u"Back"_s, ZeltaTextButtonVariant::secondary, Sizes::md, contents.back, footerHost);
    back->setObjectName(u"Back"_s);
    footer->addWidget(back);
    auto *primary = new ZeltaTextButton(contents.primaryButton, contents.primaryVariant, Sizes::md,
                                        contents.primaryAction, footerHost);
    primary->setObjectName(contents.primaryButton);
    footer->addWidget(primary);
}

void QueueRunFrame::showBuilt() const {
    for (QLayout *layout : {static_cast<QLayout *>(cards), static_cast<QLayout *>(footer)}) {
        for (int i = 0; i < layout->count(); ++i) {
            // The footer's stretch is an item without a widget.
            if (QWidget *widget = layout->itemAt(i)->widget()) {
                widget->show();
            }
        }
    }
}

} // namespace kavrin

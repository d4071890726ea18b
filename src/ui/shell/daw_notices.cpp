/*
 * Keeps a stack of loading and error cards over one window. The show calls build a card and hand
 * it to add(), which records it with its id and owner, places the stack and shows the card.
 * Buttons, callers and the owner's destruction take a card away through remove(). The entry list
 * is the shared state: its order is the order on screen, and relayout() works out the positions
 * from it.
 */
#include "ui/shell/daw_notices.h"

#include "ui/controls/zelta_spinner.h"
#include "ui/controls/zelta_text_button.h"
#include "ui/theme/zelta_font.h"
#include "ui/theme/zelta_theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>

namespace kavrin {

using namespace Qt::StringLiterals;

namespace {

constexpr qreal kCardRadius = 12;

// The raised card every notice sits on.
class NoticeCard : public QWidget {
public:
    explicit NoticeCard(QWidget *parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent *) override {
        const AppleHigTheme colors = appTheme(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        // Inset by half a pixel so the 1 wide outline, which is centred on the path, fills whole
        // edge pixels instead of being cut in half by the widget's border.
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kCardRadius, kCardRadius);
        p.fillPath(shape, colors.elevatedBackground);
        p.setPen(QPen(colors.separatorLine, 1));
        p.drawPath(shape);
    }
};

// A red disc with a white exclamation mark.
class ErrorBadge : public QWidget {
public:
    explicit ErrorBadge(QWidget *parent) : QWidget(parent) {
        setFixedSize(22, 22);
        setAccessibleName(u"Error"_s);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        const AppleHigTheme colors = appTheme(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(colors.errorRed);
        p.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
        const qreal cx = width() / 2.0;
        p.setPen(QPen(colors.primaryLabel, 2.2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(cx, height() * 0.28), QPointF(cx, height() * 0.58));
        p.setPen(Qt::NoPen);
        p.setBrush(colors.primaryLabel);
        p.drawEllipse(QPointF(cx, height() * 0.74), 1.3, 1.3);
    }
};

// Word wrap gives the label a height that depends on its width, which relayout() asks the card
// for.
QLabel *noticeText(const QString &text, int size, QFont::Weight weight, const QColor &color, QWidget *parent) {
    auto *label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setFont(zeltaFont(size, weight));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

} // namespace

DawNotices::DawNotices(QWidget *window) : QObject(window), window_(window) {
    setObjectName(u"dawNotices"_s);
    window->installEventFilter(this);
}

DawNotices *DawNotices::of(QWidget *window) {
    if (!window) {
        return nullptr;
    }
    if (auto *existing = window->findChild<DawNotices *>(u"dawNotices"_s, Qt::FindDirectChildrenOnly)) {
        return existing;
    }
    return new DawNotices(window);
}

DawNotices::Id DawNotices::showLoading(const QString &text, QObject *owner) {
    const AppleHigTheme colors = appTheme(window_);
    auto *card = new NoticeCard(window_);
    card->setObjectName(u"dawLoadingNotice"_s);
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(18, 16, 18, 16);
    row->setSpacing(12);
    auto *spinner = new ZeltaSpinner(20, 2, card);
    spinner->setObjectName(u"dawNoticeSpinner"_s);
    row->addWidget(spinner, 0, Qt::AlignVCenter);
    auto *label = noticeText(text, 14, QFont::Medium, colors.primaryLabel, card);
    label->setObjectName(u"dawNoticeText"_s);
    row->addWidget(label, 1, Qt::AlignVCenter);
    // Ids count up from 1 and are not used again, so a late remove() cannot hit a newer notice.
    return add(++lastId_, card, owner);
}

DawNotices::Id DawNotices::showError(const QString &title, const QString &line, std::function<void()> retry,
                                     QObject *owner) {
    const AppleHigTheme colors = appTheme(window_);
    auto *card = new NoticeCard(window_);
    card->setObjectName(u"dawErrorNotice"_s);
    auto *outer = new QHBoxLayout(card);
    outer->setContentsMargins(18, 16, 18, 14);
    outer->setSpacing(12);
    auto *badge = new ErrorBadge(card);
    badge->setObjectName(u"dawNoticeErrorIcon"_s);
    outer->addWidget(badge, 0, Qt::AlignTop);

    auto *column = new QVBoxLayout;
    column->setSpacing(4);
    auto *titleLabel = noticeText(title, 14, QFont::DemiBold, colors.primaryLabel, card);
    titleLabel->setObjectName(u"dawNoticeTitle"_s);
    column->addWidget(titleLabel);
    auto *lineLabel = noticeText(line, 13, QFont::Normal, colors.secondaryLabel, card);
    lineLabel->setObjectName(u"dawNoticeLine"_s);
    column->addWidget(lineLabel);
    column->addSpacing(10);

    const Id id = ++lastId_;
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    auto *cancel = new ZeltaTextButton(u"Cancel"_s, ZeltaTextButtonVariant::secondary, Sizes::sm,
                                       [this, id] { remove(id); }, card);
    cancel->setObjectName(u"dawNoticeCancel"_s);
    buttons->addWidget(cancel);
    // Gone before the retry starts, so the new read's own notices are the only ones it leaves.
    auto *retryButton = new ZeltaTextButton(u"Retry"_s, ZeltaTextButtonVariant::primary, Sizes::sm,
                                            [this, id, retry = std::move(retry)] {
                                                // A local copy, so the callable lives on through the
                                                // call even if the button holding this handler is
                                                // destroyed meanwhile. An empty one makes the button
                                                // act like Cancel.
                                                const auto again = retry;
                                                remove(id);
                                                if (again) {
                                                    again();
                                                }
                                            },
                                            card);
    retryButton->setObjectName(u"dawNoticeRetry"_s);
    buttons->addWidget(retryButton);
    column->addLayout(buttons);
    outer->addLayout(column, 1);
    return add(id, card, owner);
}

DawNotices::Id DawNotices::add(Id id, QWidget *card, QObject *owner) {
    // One connection serves the notices an owner has up: a second notice finds the first entry and
    // adds none. Without an owner the card stays until remove() is called for it.
    if (owner && std::none_of(entries_.begin(), entries_.end(), [owner](const Entry &e) { return e.owner == owner; })) {
        connect(owner, &QObject::destroyed, this, [this, owner] { removeOwnedBy(owner); });
    }
    entries_.push_back(Entry{id, card, owner});
    card->raise();
    // Placed before it is shown, so it does not flash at a default position; cards() does not ask
    // about visibility and already counts it.
    relayout();
    card->show();
    return id;
}

void DawNotices::remove(Id id) {
    const auto found = std::find_if(entries_.begin(), entries_.end(), [id](const Entry &e) { return e.id == id; });
    if (found == entries_.end()) {
        return;
    }
    const QPointer<QWidget> card = found->card;
    entries_.erase(found);
    if (card) {
        // Hidden now, so clicks pass at once; deleted later, as a button of its own may be calling.
        card->hide();
        card->deleteLater();
    }
    relayout();
}

void DawNotices::removeOwnedBy(const QObject *owner) {
    // Ids are gathered first because remove() erases from entries_, which would break a loop over
    // it. The owner is already being destroyed here, so its address is only compared.
    std::vector<Id> owned;
    for (const Entry &e : entries_) {
        if (e.owner == owner) {
            owned.push_back(e.id);
        }
    }
    for (const Id id : owned) {
        remove(id);
    }
}

QList<QWidget *> DawNotices::cards() const {
    QList<QWidget *> result;
    for (const Entry &e : entries_) {
        if (e.card) {
            result.push_back(e.card);
        }
    }
    return result;
}

bool DawNotices::eventFilter(QObject *watched, QEvent *event) {
    // Qt has already given the window its new size when this event comes, so relayout() reads the
    // new numbers. The event is passed on, not consumed.
    if (watched == window_ && event->type() == QEvent::Resize) {
        relayout();
    }
    return QObject::eventFilter(watched, event);
}

// Places the cards afresh from the window's size. With a window 771 wide, left is 385 and half
// 386; the width is min(340, 386 - 48) = 338 and x is 385 + 24 = 409, so 24 stays free on both
// sides. At 1000 wide the 340 limit applies and x is 580.
void DawNotices::relayout() {
    if (!window_) {
        return;
    }
    const QList<QWidget *> shown = cards();
    const int left = window_->width() / 2;
    const int half = window_->width() - left;
    const int width = std::max(0, std::min(kMaxWidth, half - 2 * kMargin));
    std::vector<int> heights;
    int total = 0;
    for (QWidget *card : shown) {
        card->setFixedWidth(width);
        const int forWidth = card->hasHeightForWidth() ? card->heightForWidth(width) : -1;
        // The fixed width has to be set first, as wrapped text decides the height. The larger
        // value wins, so a card without height-for-width, which yields -1, falls back to its size
        // hint.
        const int height = std::max(forWidth, card->sizeHint().height());
        heights.push_back(height);
        total += height;
    }
    if (!shown.isEmpty()) {
        total += kGap * int(shown.size() - 1);
    }
    // Two cards 60 high in a window 823 high make a total of 132, so they start at 345 and 417. A
    // stack taller than the window starts at 0 and runs past the bottom.
    int y = std::max(0, (window_->height() - total) / 2);
    const int x = left + (half - width) / 2;
    for (int i = 0; i < shown.size(); ++i) {
        shown[i]->setGeometry(x, y, width, heights[size_t(i)]);
        y += heights[size_t(i)] + kGap;
    }
}

} // namespace kavrin

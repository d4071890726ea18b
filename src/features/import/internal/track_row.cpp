/*
 * Builds one row of the import list and turns input on it into callbacks. Showing a track passes
 * it to both cards, sets the arrow by whether the file is silent, and gives the base row its text
 * and selected state. Pointer and keyboard end in the same callbacks, each tested before its call,
 * so a row that isn't wired yet ignores them. The row keeps no track itself, only a key that its
 * owner sets separately.
 */
#include "features/import/internal/track_row.h"

#include "features/import/internal/imported_track_card.h"
#include "features/import/internal/processed_track_card.h"
#include "models/import/instrument.h"
#include "ui/controls/zelta_spinner.h"
#include "ui/shell/zelta_app_bar.h"
#include "ui/theme/apple_hig_theme.h"
#include "ui/theme/painting.h"
#include "ui/theme/readable_text_color.h"
#include "ui/theme/zelta_theme.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace kavrin {

using namespace Qt::StringLiterals;

namespace {

// Used by both the layout's margins and heightFor, which must agree or the cards would not fit the
// height worked out for them.
constexpr int kRowMargin = 8;

} // namespace


bool isSilentTrack(const Instrument &track) { return track.info.isSilence(); }

ForwardArrow::ForwardArrow(QWidget *parent) : QWidget(parent) {
    setFixedWidth(kWidth);
    setObjectName(u"forwardArrow"_s);
}

void ForwardArrow::setShown(bool shown) {
    if (shown != shown_) {
        shown_ = shown;
        update();
    }
}

void ForwardArrow::paintEvent(QPaintEvent *) {
    if (!shown_) {
        return;
    }
    QPainter painter(this);
    // Centred vertically: in a widget 96 high the 20 px square starts at y = 38.
    paintLineIcon(painter, LineIcon::forwardArrow, QRectF(0, (height() - kWidth) / 2.0, kWidth, kWidth), appTheme(this).secondaryLabel);
}

NamePill::NamePill(QWidget *parent) : QLabel(parent) {
    setContentsMargins(8, 3, 8, 3);
}

void NamePill::setColour(const QColor &colour) {
    if (colour == colour_) {
        return;
    }
    // The fill and the text colour change together, so the name stays readable on its pill.
    colour_ = colour;
    QPalette shades = palette();
    shades.setColor(QPalette::WindowText, readableTextColor(colour));
    setPalette(shades);
    update();
}

void NamePill::paintEvent(QPaintEvent *event) {
    {
        // The inner scope ends this painter before QLabel opens its own, since a widget takes only
        // one active painter at a time.
        QPainter painter(this);
        fillRoundedRect(painter, rect(), 6, colour_);
    }
    QLabel::paintEvent(event);
}

TrackRow::TrackRow(QWidget *parent)
    : SelectableRow(parent), card_(new ProcessedTrackCard(this)), imported_(new ImportedTrackSquare(this)),
      arrow_(new ForwardArrow(this)) {
    // As tall as the taller of its cards.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setObjectName(u"trackRow"_s);

    auto *processed = new QHBoxLayout;
    processed->setSpacing(0);
    processed->addWidget(card_, 1, Qt::AlignVCenter);

    auto *line = new QHBoxLayout(this);
    line->setContentsMargins(kSideMargin, kRowMargin, kSideMargin, kRowMargin);
    line->setSpacing(kHalfGap);
    // This card and the processed side have the same stretch, so they share what the fixed arrow,
    // gaps and margins leave: at 500 wide, 432, or 216 each if their size limits allow.
    line->addWidget(imported_, 1);
    line->addWidget(arrow_);
    line->addLayout(processed, 1);
}

int TrackRow::heightFor(const Instrument &track) {
    const int cards = track.isopened ? std::max(ProcessedTrackCard::kOpenedHeight, ImportedTrackSquare::kOpenHeight)
                                     : std::max(ProcessedTrackCard::kClosedHeight, ImportedTrackSquare::kClosedHeight);
    return cards + 2 * kRowMargin;
}

void TrackRow::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    fillRoundedRect(painter, rect(), 10, QColor(255, 255, 255, 13));
    if (focusRingShown()) {
        paintFocusRing(painter, this, QRectF(rect()), 10);
    }
}

void TrackRow::tap(Qt::KeyboardModifiers modifiers) {
    // As a press and its release on the row.
    if (onPressed) {
        onPressed();
    }
    if (onReleased) {
        onReleased(modifiers);
    }
}

void TrackRow::moveToNeighbour(int step) {
    if (onStep) {
        onStep(step);
    } else {
        SelectableRow::moveToNeighbour(step);
    }
}

void TrackRow::openMenu() {
    if (onContextMenu) {
        // A key press has no pointer position, so the menu opens at the row's centre.
        onContextMenu(mapToGlobal(rect().center()));
    }
}

void TrackRow::mousePressEvent(QMouseEvent *event) {
    // Accepted whatever the button, so the press doesn't travel on to the parent widget.
    event->accept();
    if (event->button() == Qt::RightButton) {
        if (onContextMenu) {
            onContextMenu(event->globalPosition().toPoint());
        }
    } else if (event->button() == Qt::LeftButton && onPressed) {
        onPressed();
    }
}

void TrackRow::mouseReleaseEvent(QMouseEvent *event) {
    event->accept();
    // Qt sends the release to the widget that was pressed even when the pointer has left it;
    // dragging off the row therefore reports a press but no release.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onReleased) {
        onReleased(event->modifiers());
    }
}

QLabel *TrackRow::nameLabel() const { return card_->nameLabel(); }

QLabel *TrackRow::fileLabel() const { return imported_->nameLabel(); }

bool TrackRow::isPending() const { return card_->isPending(); }

void TrackRow::showTrack(const std::shared_ptr<Instrument> &track, const ProcessedCardValues &values) {
    card_->showTrack(track, values);
    imported_->showTrack(track);
    // The track is dereferenced here, so it must not be null.
    arrow_->setShown(!isSilentTrack(*track));
    describe(track->name.isEmpty() ? track->oldName : track->name, track->oldName, track->isSelected());
}

} // namespace kavrin

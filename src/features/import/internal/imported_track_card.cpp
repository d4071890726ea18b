/*
 * Draws the card of a dropped file and turns its two buttons into changes on the shared track.
 * showTrack takes the track, and refresh copies its state into the widgets. A click flips flags on
 * the track, drives the one shared player and ends in changed(), whose hook makes the list
 * rebuild, so the new state comes back through showTrack. A change of selection or of the watched
 * providers takes a shorter path that redoes colours or facts alone. The hooks have to be set
 * before the buttons or the scrubber can work, as both need the player.
 */
#include "features/import/internal/imported_track_card.h"

#include "base/utils/log.h"
#include "features/import/internal/track_row.h"
#include "features/import/internal/waveform_scrubber.h"
#include "models/import/instrument.h"
#include "state/instrument_notifier.h"
#include "state/providers.h"
#include "state/session_info_notifier.h"
#include "state/utility_states.h"
#include "ui/controls/zelta_spinner.h"
#include "ui/theme/painting.h"
#include "ui/theme/readable_text_color.h"
#include "ui/theme/zelta_font.h"
#include "ui/theme/zelta_theme.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace kavrin {

using namespace Qt::StringLiterals;

namespace {

constexpr qreal kRadius = 10;
constexpr qreal kBorder = 2.2;
constexpr int kGlyphSize = 20;
constexpr int kFactsHeight = 18;

// A pending track shows the spinner and gets no scrubber, even while its card is open.
bool isPending(const Instrument &track) { return track.type == u"pending"_s; }

// The colour comes in by value, so the caller's own stays as it was. Opacity runs from 0 to 1;
// 0.18 gives an alpha of about 46 out of 255.
QColor withOpacity(QColor colour, qreal opacity) {
    colour.setAlphaF(float(opacity));
    return colour;
}

QFont squareNameFont() { return zeltaFont(12); }
QFont factFont(QFont::Weight weight) { return zeltaFont(11, weight); }

QLabel *factLabel(QWidget *parent, QFont::Weight weight) {
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(factFont(weight));
    return label;
}

} // namespace

CardGlyphButton::CardGlyphButton(Glyph glyph, QWidget *parent) : Pressable(parent), glyph_(glyph) {
    setFixedSize(kGlyphSize, kGlyphSize);
    setCursor(Qt::PointingHandCursor);
    setGlyph(glyph);
}

void CardGlyphButton::setGlyph(Glyph glyph) {
    // The empty name lets the constructor's call through: glyph_ already equals the glyph there,
    // and without this test the button would never get its first accessible name.
    if (glyph == glyph_ && !accessibleName().isEmpty()) {
        return;
    }
    glyph_ = glyph;
    switch (glyph) {
    case Glyph::play:
        setAccessibleName(u"Play"_s);
        break;
    case Glyph::pause:
        setAccessibleName(u"Pause"_s);
        break;
    case Glyph::chevronDown:
        setAccessibleName(u"Open"_s);
        break;
    case Glyph::chevronUp:
        setAccessibleName(u"Close"_s);
        break;
    }
    update();
}

void CardGlyphButton::setColour(const QColor &colour) {
    if (colour != colour_) {
        colour_ = colour;
        update();
    }
}

void CardGlyphButton::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The 20 px button less 4 px on each side leaves a 12 by 12 box, from 4 to 16 both ways.
    const QRectF box = QRectF(rect()).adjusted(4, 4, -4, -4);
    switch (glyph_) {
    case Glyph::play: {
        QPainterPath triangle;
        triangle.moveTo(box.left() + 1.5, box.top());
        triangle.lineTo(box.right(), box.center().y());
        triangle.lineTo(box.left() + 1.5, box.bottom());
        triangle.closeSubpath();
        painter.fillPath(triangle, colour_);
        break;
    }
    case Glyph::pause: {
        // A third of the 12 px box makes each bar 4 wide: the left one spans 5 to 9, the right one
        // 11 to 15, with a gap of 2 between them.
        const qreal bar = box.width() / 3;
        painter.fillRect(QRectF(box.left() + bar * 0.25, box.top(), bar, box.height()), colour_);
        painter.fillRect(QRectF(box.right() - bar * 1.25, box.top(), bar, box.height()), colour_);
        break;
    }
    case Glyph::chevronDown:
    case Glyph::chevronUp: {
        const bool up = glyph_ == Glyph::chevronUp;
        // With a reach of 3 around the middle at 10, the chevron down has its ends at y 7 and its
        // tip at 13; y grows downwards, so up swaps the two.
        const qreal reach = box.height() / 4;
        const qreal middle = box.center().y();
        painter.setPen(QPen(colour_, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        const QPointF tip(box.center().x(), up ? middle - reach : middle + reach);
        painter.drawPolyline(QPolygonF{QPointF(box.left() + 1, up ? middle + reach : middle - reach), tip,
                                       QPointF(box.right() - 1, up ? middle + reach : middle - reach)});
        break;
    }
    }
    if (focusRingShown()) {
        paintFocusRing(painter, this, QRectF(rect()), kGlyphSize / 2.0);
    }
}

// Built by the same helpers the labels use, so the list given out cannot drift from the fonts on
// show.
std::vector<QFont> ImportedTrackSquare::fonts() { return {squareNameFont(), factFont(QFont::Medium), factFont(QFont::Light)}; }

// Members are initialised in the order the class declares them. header_ must stay declared above
// play_, name_ and open_, and facts_ above its three labels, because each is passed on as their
// parent.
ImportedTrackSquare::ImportedTrackSquare(QWidget *parent)
    : QWidget(parent), header_(new QWidget(this)), play_(new CardGlyphButton(CardGlyphButton::Glyph::play, header_)),
      name_(new QLabel(header_)), open_(new CardGlyphButton(CardGlyphButton::Glyph::chevronDown, header_)),
      spinner_(new ZeltaSpinner(10, 1.5, this, QColor(Qt::white))), band_(new QWidget(this)),
      facts_(new QWidget(this)), channels_(factLabel(facts_, QFont::Medium)), rate_(factLabel(facts_, QFont::Light)),
      depth_(factLabel(facts_, QFont::Medium)) {
    setObjectName(u"importedTrackSquare"_s);
    setFixedHeight(kClosedHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    // File names come from outside: never markup.
    name_->setTextFormat(Qt::PlainText);
    name_->setFont(squareNameFont());
    // The header's 30 px less the margins of 5 above and below leave exactly these 20, which is
    // also the height of the glyph buttons.
    name_->setFixedHeight(20);
    header_->setFixedHeight(kHeaderHeight);
    auto *headerLine = new QHBoxLayout(header_);
    headerLine->setContentsMargins(8, 5, 8, 5);
    headerLine->setSpacing(5);
    headerLine->addWidget(play_);
    headerLine->addWidget(name_);
    headerLine->addStretch();
    headerLine->addWidget(open_);

    band_->setFixedHeight(kScrubberBand);
    auto *bandLine = new QHBoxLayout(band_);
    bandLine->setContentsMargins(8, 0, 8, 0);
    bandLine->setSpacing(0);

    auto *factsLine = new QHBoxLayout(facts_);
    factsLine->setContentsMargins(10, 0, 10, 4);
    factsLine->setSpacing(8);
    factsLine->addWidget(channels_);
    factsLine->addWidget(rate_);
    factsLine->addWidget(depth_);
    factsLine->addStretch();
    facts_->setFixedHeight(kFactsHeight);

    auto *spinnerLine = new QHBoxLayout;
    spinnerLine->setContentsMargins(12, 10, 0, 0);
    spinnerLine->addWidget(spinner_);
    spinnerLine->addStretch();

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(kMarginLeft, 0, kMarginRight, 0);
    column->setSpacing(0);
    column->addWidget(header_);
    column->addLayout(spinnerLine);
    column->addWidget(band_);
    // Takes up the spare height so the facts stay at the bottom: an open card has 120 - 30 - 50 -
    // 18 = 22 px left over while the spinner is hidden.
    column->addStretch();
    column->addWidget(facts_);

    connect(play_, &QAbstractButton::clicked, this, [this] { togglePlay(); });
    connect(open_, &QAbstractButton::clicked, this, [this] { toggleOpen(); });
    // All three start hidden because a card without a track has nothing to put in them; refresh
    // shows what the track calls for.
    spinner_->hide();
    band_->hide();
    facts_->hide();
}

void ImportedTrackSquare::setHooks(Hooks hooks) {
    hooks_ = std::move(hooks);
    // Cleared before watching again, so a second call does not leave the callbacks of the former
    // providers in place. The callbacks capture this, which is why their subscriptions are kept in
    // a member of the card.
    stores_.clear();
    if (hooks_.providers != nullptr) {
        // The facts follow the DAW and the session's rate, which the list does not rebuild for.
        const auto again = [this] { refreshFacts(); };
        hooks_.providers->watch(utilityStatesProvider, stores_, again);
        hooks_.providers->watch(sessionInfoProvider, stores_, again);
    }
}

// The track must not be null when it differs from the one held, since the card goes straight on to
// listen to its notifier.
void ImportedTrackSquare::showTrack(const std::shared_ptr<Instrument> &track) {
    if (track != track_) {
        track_ = track;
        // A strip reports to the track it was made for: a card lent to another track starts afresh.
        delete scrubber_.data();
        // Ends the listening to the former track before the new one is followed. The pointer
        // passed next addresses the notifier but shares ownership of the whole track, so whoever
        // holds it keeps the notifier alive.
        selection_.clear();
        // The list is not rebuilt for a change of selection; the card redraws itself.
        selection_.listen(std::shared_ptr<ChangeNotifier>(track_, &track_->isSelectedNotifier()),
                          [this] { refreshLook(); });
    }
    // Runs for an unchanged pointer too, because the track's fields are edited in place.
    refresh();
}

int ImportedTrackSquare::windowWidth() const { return window()->width(); }

// A card 400 px wide has its box from x 8 to 390, which is 382 px; the height is not reduced.
QRectF ImportedTrackSquare::boxRect() const {
    return QRectF(rect()).adjusted(kMarginLeft, 0, -kMarginRight, 0);
}

// The guarded pointer turns null by itself when the strip is deleted, so the places that delete it
// need no reset.
WaveformScrubber *ImportedTrackSquare::scrubber() const { return scrubber_.data(); }

// Asks for the spinner's own hidden flag; isVisible() would also be false whenever the card or a
// parent is not on screen.
bool ImportedTrackSquare::showsSpinner() const { return !spinner_->isHidden(); }

// Without providers the format keeps its default values.
SessionFormat ImportedTrackSquare::sessionFormat() const {
    SessionFormat format;
    if (hooks_.providers != nullptr) {
        format.currentDaw = hooks_.providers->read(utilityStatesProvider)->currentDaw;
        const auto session = hooks_.providers->read(sessionInfoProvider);
        format.sampleRateHz = session->sessionSampleRate;
    }
    return format;
}

void ImportedTrackSquare::refresh() {
    if (!track_) {
        return;
    }
    setFixedHeight(track_->isopened ? kOpenHeight : kClosedHeight);
    play_->setGlyph(track_->isplaying ? CardGlyphButton::Glyph::pause : CardGlyphButton::Glyph::play);
    open_->setGlyph(track_->isopened ? CardGlyphButton::Glyph::chevronUp : CardGlyphButton::Glyph::chevronDown);
    // The class name is needed because the local variable hides the function. A window of 1200
    // gives 600 - 188 = 412; one of 300 would give -38, which the clamp turns into 0.
    const int nameWidth = std::max(0, ImportedTrackSquare::nameWidth(windowWidth()));
    name_->setFixedWidth(nameWidth);
    name_->setText(name_->fontMetrics().elidedText(track_->oldName, Qt::ElideRight, nameWidth));
    name_->setToolTip(track_->oldName);
    spinner_->setVisible(isPending(*track_));
    refreshScrubber();
    refreshFacts();
    refreshLook();
}

void ImportedTrackSquare::refreshLook() {
    if (!track_) {
        return;
    }
    const AppleHigTheme theme = appTheme(this);
    const QColor lightAccent = theme.brandAccentSoft;
    const QColor tint = withOpacity(lightAccent, 0.18);
    const bool selected = track_->isSelected();
    // Silence outranks selection for border and fill, while the text colour below follows the
    // selection alone.
    if (isSilentTrack(*track_)) {
        border_ = QColor::fromRgba(kSilentBorder);
        fill_ = QColor::fromRgba(kSilentFill);
    } else if (selected) {
        border_ = lightAccent;
        fill_ = tint;
    } else {
        border_ = theme.sidebarBackground;
        fill_ = QColor::fromRgba(kPlainFill);
    }
    const QColor text = selected ? readableTextColor(tint) : theme.secondaryLabel;
    setTextColor(name_, text);
    setTextColor(channels_, text);
    setTextColor(depth_, text);
    play_->setColour(text);
    open_->setColour(text);
    // rate_ is left out of the labels coloured above because its colour also depends on a rate
    // mismatch, which is worked out here.
    refreshFacts();
    // border_ and fill_ reach the screen through paintEvent alone, so a new look needs a repaint.
    update();
}

// Also runs straight from the provider callbacks, which can fire before the card has a track.
void ImportedTrackSquare::refreshFacts() {
    if (!track_) {
        return;
    }
    const bool shown = showsFactsLine(*track_);
    facts_->setVisible(shown);
    if (!shown) {
        return;
    }
    const ImportedTrackFacts facts = importedTrackFacts(*track_, sessionFormat());
    channels_->setText(facts.channels);
    rate_->setText(facts.rate);
    // An empty label is hidden rather than left blank, so the line's spacing of 8 does not leave a
    // gap for it.
    rate_->setVisible(!facts.rate.isEmpty());
    depth_->setText(facts.depth);
    depth_->setVisible(!facts.depth.isEmpty());
    const AppleHigTheme theme = appTheme(this);
    // The opacity has to match the tint in refreshLook, or the rate would be coloured for another
    // background than its neighbours.
    const QColor text = track_->isSelected() ? readableTextColor(withOpacity(theme.brandAccentSoft, 0.18))
                                             : theme.secondaryLabel;
    setTextColor(rate_, facts.rateMismatch ? theme.errorRed : text);
}

// Relies on refresh having checked the track. The strip exists only while the card is open, the
// track is no longer pending and there is a player.
void ImportedTrackSquare::refreshScrubber() {
    const bool shown = track_->isopened && !isPending(*track_) && hooks_.player != nullptr;
    band_->setVisible(shown);
    if (!shown) {
        // Its state goes with it; opening again starts from the track's kept position.
        delete scrubber_.data();
        return;
    }
    // A track never played has no position and starts at 0. A window of 1200 makes the strip 600 -
    // 92 = 508 wide.
    WaveformScrubber::Params params{
        .samples = track_->samples,
        .durationSeconds = 0,
        .isActive = track_->isplaying,
        .positionMs = track_->position.value_or(0),
        .width = std::max(0, waveformWidth(windowWidth())),
    };
    // A duration kept as text is no number to use, so the 0 from above stands.
    if (const auto &duration = track_->info.duration(); duration && !duration->asText) {
        params.durationSeconds = duration->value;
    }
    // A strip already there is updated in place, so it keeps its own state across the list's
    // rebuilds.
    if (scrubber_) {
        scrubber_->setParams(std::move(params));
        return;
    }
    // makeTicker is called without a check, so whoever sets a player must set it as well. The band
    // becomes the strip's parent and owns it.
    scrubber_ = new WaveformScrubber(hooks_.player, hooks_.makeTicker(), std::move(params), band_);
    band_->layout()->addWidget(scrubber_);
    // A child added to a parent that is already visible stays hidden until it is shown.
    scrubber_->show();
    // The track may have left the list by the time its strip reports.
    const std::weak_ptr<Instrument> held = track_;
    // Back at 0, the next play starts from the beginning. The callback may use this because the
    // strip belongs to the card's band and goes with it.
    scrubber_->onFinished = [this, held] {
        if (const auto track = held.lock()) {
            track->position = 0.0;
            track->isplaying = false;
            changed();
        }
    };
    scrubber_->onSeek = [this, held](double ms) {
        if (const auto track = held.lock()) {
            track->position = ms;
            changed();
        }
    };
}

// Its callers make this their last step, because the list may rebuild during the hook and give the
// card another track.
void ImportedTrackSquare::changed() {
    if (hooks_.onChanged) {
        hooks_.onChanged();
    }
}

// A failed fetch leaves the samples empty, so the next press asks again; once they are there,
// nothing is fetched.
void ImportedTrackSquare::askForPeaks() {
    if (track_->samples.empty() && hooks_.getWave) {
        hooks_.getWave(kFirstPeakPoints, track_);
    }
}

// The callers have checked that there is a player. The source is set before the seek, as the
// position belongs to this file.
void ImportedTrackSquare::startPlayback(Instrument &track) {
    AudioPlayer &player = *hooks_.player;
    player.setSource(fileDisplayPath(track.file));
    // Seeks only when the rounded position is above zero: 1500.6 seeks to 1501, while 0.4 rounds
    // to 0 and needs no seek.
    if (const auto at = track.position; at && std::llround(*at) > 0) {
        player.seek(std::llround(*at));
    }
    player.resume();
}

void ImportedTrackSquare::pausePlayback(Instrument &track) {
    AudioPlayer &player = *hooks_.player;
    // Only this file's place is this track's: the player may hold another card's file.
    if (const auto at = player.position(); at && player.source() == fileDisplayPath(track.file)) {
        track.position = double(*at);
    }
    // Pauses whichever file the player holds; a foreign file only means that no position is
    // stored.
    player.pause();
}

void ImportedTrackSquare::togglePlay() {
    if (!track_ || !hooks_.player) {
        return;
    }
    // A copy of its own keeps the track alive and the same to the end, even if track_ is changed
    // on the way.
    const auto track = track_;
    askForPeaks();
    track->isplaying = !track->isplaying;
    if (track->isplaying) {
        // Playing also opens the card, while pausing leaves it open.
        track->isopened = true;
        startPlayback(*track);
    } else {
        pausePlayback(*track);
    }
    if (hooks_.providers != nullptr) {
        // The others lose only their playing flag and stay open if they were, unlike in
        // toggleOpen. Their sound needs no stop of its own, as there is one player.
        for (const auto &other : hooks_.providers->read(instrumentNotifierProvider)->tracks) {
            if (other != track) {
                other->isplaying = false;
            }
        }
    }
    changed();
}

void ImportedTrackSquare::toggleOpen() {
    if (!track_ || !hooks_.player) {
        return;
    }
    const auto track = track_;
    askForPeaks();
    track->isopened = !track->isopened;
    // Playing follows opening: a card opened starts from its kept position, and a card closed
    // while already paused simply stays paused.
    track->isplaying = track->isopened;
    if (track->isopened) {
        startPlayback(*track);
    } else {
        pausePlayback(*track);
    }
    if (hooks_.providers != nullptr) {
        // Closes the others as well, so after this no other track in the list is open or playing.
        for (const auto &other : hooks_.providers->read(instrumentNotifierProvider)->tracks) {
            if (other != track) {
                other->isopened = false;
                other->isplaying = false;
            }
        }
    }
    changed();
}

void ImportedTrackSquare::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // The widths follow the window.
    if (track_) {
        const int nameWidth = std::max(0, ImportedTrackSquare::nameWidth(windowWidth()));
        // refresh sets the card's height and can cause another resize; going on only when the
        // name's width is out of date keeps this from looping.
        if (name_->width() != nameWidth) {
            refresh();
        }
    }
}

void ImportedTrackSquare::paintEvent(QPaintEvent *) {
    // Drawn once per look and stretched: a wide antialiased path is slow to fill on every paint.
    const auto draw = [fill = fill_, border = border_](QPainter &painter, const QRectF &area) {
        painter.setRenderHint(QPainter::Antialiasing);
        // The pen runs centred on the outline, so half of 2.2, that is 1.1, is taken off each side
        // to keep the stroke inside the area.
        const QRectF box = area.adjusted(kBorder / 2, kBorder / 2, -kBorder / 2, -kBorder / 2);
        QPainterPath shape;
        shape.addRoundedRect(box, kRadius, kRadius);
        painter.fillPath(shape, fill);
        // The header's strip: the box's top, so its top corners are the box's.
        painter.save();
        painter.setClipRect(QRectF(box.left(), box.top(), box.width(), kHeaderHeight));
        painter.fillPath(shape, QColor::fromRgba(kPlainFill));
        painter.restore();
        painter.setPen(QPen(border, kBorder));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(shape);
    };
    QPainter painter(this);
    // The key has to name everything that varies in the drawing, or a card would get another
    // look's picture. A double holds a 32-bit colour exactly.
    const QString key = shapeKey(u"importedSquare", {double(fill_.rgba()), double(border_.rgba())});
    // The strip ends at 1.1 + 30 = 31.1, so an edge of 34 takes in both the rounded corners and
    // the header's lower line, and neither is stretched.
    paintStretchedShape(painter, boxRect(), kHeaderHeight + 4, key, draw);
}

} // namespace kavrin

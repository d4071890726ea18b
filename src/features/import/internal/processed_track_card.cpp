/*
 * Shows the processed side of a track: name or rename field, menu button, waveform and info line
 * on a box in the track's colour. showTrack copies the track and the list's values into the
 * widgets in one pass, after processedInfoLine has worked out the texts and amber flags as plain
 * data. What the user does leaves through callbacks: the card filters the events of its name and
 * menu button, and RenameField turns keys and loss of focus into calls. The card changes no track
 * itself, so a new state arrives with the next showTrack.
 */
#include "features/import/internal/processed_track_card.h"

#include "base/utils/name_utils.h"
#include "base/utils/sample_rate_text.h"
#include "engines/daw/import_groups.h"
#include "features/import/internal/track_row.h"
#include "state/instrument_notifier.h"
#include "ui/controls/zelta_spinner.h"
#include "ui/theme/apple_hig_theme.h"
#include "ui/theme/line_icons.h"
#include "ui/theme/painting.h"
#include "ui/theme/readable_text_color.h"
#include "ui/theme/zelta_font.h"
#include "ui/theme/zelta_theme.h"

#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <optional>

namespace kavrin {

using namespace Qt::StringLiterals;

namespace {

// Room for the 20 px name plus the header's margins of 4 above and below.
constexpr int kHeaderHeight = 28;
constexpr int kNameHeight = 20;
constexpr int kClassLabelMinWidth = 65;

// Such a track gets the warning triangle, a narrower name and, when selected, a red border.
bool isOthers(const Instrument &track) { return track.type == u"others"; }

// The warning of a track that classification placed in no class.
class WarningTriangle : public QWidget {
public:
    explicit WarningTriangle(QWidget *parent) : QWidget(parent) {
        setFixedSize(20, 20);
        setObjectName(u"checkAudioFileWarning"_s);
        setToolTip(u"Check audio file"_s);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor colour = appTheme(this).errorRed;
        QPainterPath triangle;
        triangle.moveTo(10, 2);
        triangle.lineTo(19, 18);
        triangle.lineTo(1, 18);
        triangle.closeSubpath();
        painter.fillPath(triangle, colour);
        // The round cap matters for the mark's dot: drawPoint with this pen leaves a round spot 2
        // px wide under the stroke.
        painter.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(10, 7.5), QPointF(10, 12));
        painter.drawPoint(QPointF(10, 15.5));
    }
};

// The peaks as one filled polygon, mirrored around the middle.
class CardWaveform : public QWidget {
public:
    explicit CardWaveform(QWidget *parent) : QWidget(parent) { setFixedHeight(50); }
    // Repaints even for the same track, whose samples may have arrived since the last call.
    void setTrack(std::shared_ptr<const Instrument> track) {
        track_ = std::move(track);
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override {
        // A single column would give the polygon no width, so nothing is drawn below two.
        if (!track_ || track_->samples.empty() || width() <= 1) {
            return;
        }
        // The floor keeps the division below from dividing by zero when all peaks are zero.
        const double loudest = std::max(1e-9, track_->samples.loudest());
        const qreal middle = height() / 2.0;
        const int columns = width();
        const std::vector<double> peaks = track_->samples.columnPeaks(columns);
        QPolygonF outline;
        outline.reserve(columns * 2);
        std::vector<qreal> reach(std::size_t(columns), 0);
        for (int x = 0; x < columns; ++x) {
            reach[std::size_t(x)] = std::max<qreal>(0.5, peaks[std::size_t(x)] / loudest * (middle - 1));
            outline << QPointF(x, middle - reach[std::size_t(x)]);
        }
        // The lower edge runs back from right to left, so the outline closes without crossing
        // itself.
        for (int x = columns - 1; x >= 0; --x) {
            outline << QPointF(x, middle + reach[std::size_t(x)]);
        }
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(appTheme(this).secondaryLabel);
        painter.drawPolygon(outline);
    }

private:
    std::shared_ptr<const Instrument> track_;
};

QFont nameFont() { return zeltaFont(12); }
QFont infoFont() { return zeltaFont(10); }

QLabel *infoLabel(QWidget *parent, const QString &name) {
    auto *label = new QLabel(parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    label->setFont(infoFont());
    return label;
}

} // namespace

std::vector<QFont> ProcessedTrackCard::fonts() { return {nameFont(), infoFont()}; }

// Integer division: a half window of 600 gives 495 / 7 = 70, and anything below 112 gives 0.
int nameRoom(int halfWindowWidth) { return std::max(0, (halfWindowWidth - 105) / 7); }

// Works on values alone and touches no widget. A track that is unprocessed or has no file info
// gets an empty line with shown left false.
ProcessedInfoLine processedInfoLine(const Instrument &track, const ProcessedCardValues &values) {
    ProcessedInfoLine line;
    line.shown = track.processed && !track.info.empty();
    if (!line.shown) {
        return line;
    }
    // The multichannel label holds only while getF2m() is "none"; with any other value the track
    // reads Mono, whatever its file holds.
    if (const QString many = multichannelLabel(track); !many.isEmpty() && track.getF2m() == u"none") {
        line.channels = many;
    } else {
        line.channels = isMonoFile(track) || track.getF2m() != u"none" ? u"Mono"_s : u"Stereo"_s;
    }
    std::optional<double> fileRate;
    if (const auto &rate = track.info.sampleRate()) {
        fileRate = rate->value;
    }
    // For Logic Pro the line carries the file's own rate and no depth, dash or amber, whatever the
    // import settings say.
    if (values.currentDaw == Daw::logicpro) {
        if (fileRate) {
            line.rate = sampleRateText(*fileRate / 1000.0) + u" kHz"_s;
        }
    } else {
        // A session value replaces the file's only with setting "1" and only if it is known. A
        // 44100 Hz file in a 48 kHz session then reads 48; with another setting, or a session rate
        // of 0, it reads 44.1.
        const bool copyAndConvert = values.importSettings == u"1";
        const bool convertRate = copyAndConvert && values.sessionRateKHz > 0;
        const bool convertDepth = copyAndConvert && !values.sessionBitDepth.isEmpty();
        // Without a file rate the depth stays empty too, even if the session has one.
        if (fileRate) {
            line.rate = sampleRateText(convertRate ? values.sessionRateKHz : *fileRate / 1000.0) + u" kHz"_s;
            // A file without a bit depth (an MP3) shows none unless it is converted to the session's.
            const std::optional<QString> depth = convertDepth ? std::optional(values.sessionBitDepth) : track.info.bitDepth();
            line.depth = depth ? *depth + u" bit"_s : QString();
        }
        line.dash = u" - "_s;
        // Amber marks a value due for conversion whose session counterpart is unknown, so the
        // file's own is on show: setting "1" with a session rate of 0 turns the rate amber. A
        // selected card keeps the text colour chosen for its tint.
        if (!track.isSelected()) {
            line.rateAmber = copyAndConvert && !(values.sessionRateKHz > 0) && fileRate.has_value();
            line.depthAmber = copyAndConvert && values.sessionBitDepth.isEmpty() && fileRate.has_value();
        }
    }
    line.classLabel = InstrumentNotifier::getInstrumentClass(values.classes, track);
    return line;
}

RenameField::RenameField(QWidget *parent) : QLineEdit(parent) {
    setObjectName(u"renameField"_s);
    setFrame(false);
    setFont(nameFont());
    setFixedHeight(kNameHeight);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    // The application's sheet styles line edits, so only a sheet of its own makes the field
    // see-through; the list makes fields for the rows in view alone, so few are polished.
    setStyleSheet(u"QLineEdit { background: transparent; border: none; padding: 0; }"_s);
}

// Tab is caught here because QWidget's event() uses it to move the focus before keyPressEvent
// would see it.
bool RenameField::event(QEvent *event) {
    if (event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
            // Shift+Tab can arrive as Backtab or as Tab with the modifier; both count as a step
            // back, -1.
            const bool back = key->key() == Qt::Key_Backtab || key->modifiers().testFlag(Qt::ShiftModifier);
            event->accept();
            if (onTab) {
                onTab(back ? -1 : 1);
            }
            // Consumed even without a callback, so Tab never moves the focus out of the field by
            // itself.
            return true;
        }
    }
    return QLineEdit::event(event);
}

// Enter and Escape are accepted and kept from QLineEdit, so they do not travel on to a parent, and
// the line edit's own returnPressed does not fire for them.
void RenameField::keyPressEvent(QKeyEvent *event) {
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        event->accept();
        if (onEnter) {
            onEnter();
        }
        return;
    case Qt::Key_Escape:
        event->accept();
        if (onCancel) {
            onCancel();
        }
        return;
    default:
        QLineEdit::keyPressEvent(event);
    }
}

void RenameField::focusOutEvent(QFocusEvent *event) {
    // The base class comes first, so the line edit has finished its own handling before the
    // callback can hide or change the field.
    QLineEdit::focusOutEvent(event);
    // Only a press elsewhere: the list moves the focus itself on Tab and Enter.
    if (event->reason() == Qt::MouseFocusReason && isVisible() && onCancel) {
        onCancel();
    }
}

ProcessedTrackCard::ProcessedTrackCard(QWidget *parent)
    : QWidget(parent), header_(new QWidget(this)), warning_(new WarningTriangle(header_)), name_(new QLabel(header_)),
      field_(new RenameField(header_)), menu_(new QToolButton(header_)), spinner_(new ZeltaSpinner(10, 1.5, this, Qt::white)),
      waveform_(new CardWaveform(this)), info_(new QWidget(this)), channels_(infoLabel(info_, u"channelsLabel"_s)),
      rate_(infoLabel(info_, u"rateLabel"_s)), dash_(infoLabel(info_, u"dashLabel"_s)),
      depth_(infoLabel(info_, u"depthLabel"_s)), class_(new ElidedLabel(QString(), info_)) {
    setObjectName(u"processedTrackCard"_s);
    setFixedHeight(kClosedHeight);
    name_->setObjectName(u"processedName"_s);
    name_->setTextFormat(Qt::PlainText);
    name_->setFont(nameFont());
    name_->setFixedHeight(kNameHeight);
    // Filtering lets the card handle a plain label's double click and hover without a subclass;
    // eventFilter tells the watched widgets apart by pointer.
    name_->installEventFilter(this);
    field_->hide();
    menu_->setObjectName(u"trackMenuButton"_s);
    menu_->setAccessibleName(u"Track menu"_s);
    menu_->setAutoRaise(true);
    menu_->setFixedSize(20, 20);
    menu_->setIconSize(QSize(20, 20));
    menu_->setIcon(lineIcon(LineIcon::moreVertical, 20, AppleHigTheme::defaults().secondaryLabel));
    menu_->installEventFilter(this);
    // The whole class name where the line has room for it, cut by the ellipsis only where not.
    class_->setObjectName(u"classLabel"_s);
    class_->setFont(infoFont());
    class_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    class_->setMinimumWidth(kClassLabelMinWidth);
    class_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    header_->setFixedHeight(kHeaderHeight);
    auto *headerLine = new QHBoxLayout(header_);
    headerLine->setContentsMargins(8, 4, 6, 4);
    headerLine->setSpacing(6);
    headerLine->addWidget(warning_);
    headerLine->addWidget(name_);
    headerLine->addWidget(field_);
    headerLine->addStretch();
    headerLine->addWidget(menu_);

    auto *infoLine = new QHBoxLayout(info_);
    infoLine->setContentsMargins(8, 0, 8, 4);
    infoLine->setSpacing(0);
    infoLine->addWidget(channels_);
    // Two stretches of equal weight keep the channels at the left, the rate and depth between them
    // and the class at the right. The line has no spacing, as the dash text brings its own blanks.
    infoLine->addStretch();
    infoLine->addWidget(rate_);
    infoLine->addWidget(dash_);
    infoLine->addWidget(depth_);
    infoLine->addStretch();
    infoLine->addWidget(class_);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(header_);
    column->addWidget(spinner_, 0, Qt::AlignCenter);
    column->addWidget(waveform_);
    column->addStretch();
    column->addWidget(info_);
}

// The track must not be null. A silent one has all its parts hidden and only the card's height
// remains.
void ProcessedTrackCard::showTrack(const std::shared_ptr<Instrument> &track, const ProcessedCardValues &values) {
    track_ = track;
    const bool silent = isSilentTrack(*track);
    header_->setVisible(!silent);
    const bool others = isOthers(*track);
    warning_->setVisible(others && !silent);
    // A track in "others" gives up 26 px more for the 20 px triangle and the spacing of 6 beside
    // it: a half window of 600 leaves 440 instead of 466. The name never gets less than 40.
    const int nameWidth = std::max(40, values.halfWindowWidth - (others ? 160 : 134));
    name_->setFixedWidth(nameWidth);
    field_->setFixedWidth(nameWidth);
    name_->setText(shortenString(track->name, nameRoom(values.halfWindowWidth)));
    // The selected field means that the track is being renamed; the selection that colours the
    // card is isSelected().
    const bool renaming = track->selected && !silent;
    // setText moves the cursor to the end and drops the undo history, so the text is written only
    // when it differs and typing is not disturbed by a rebuild.
    if (field_->text() != track->nameText) {
        field_->setText(track->nameText);
    }
    field_->setPlaceholderText(track->name);
    name_->setVisible(!renaming && !silent);
    field_->setVisible(renaming);

    const bool pending = track->type == u"pending";
    spinner_->setVisible(pending && !silent);
    waveform_->setVisible(!pending && track->isopened && !silent);
    waveform_->setFixedWidth(std::max(10, values.halfWindowWidth - 92));
    // The cast holds because the constructor puts a CardWaveform there, a type known to this file
    // alone.
    static_cast<CardWaveform *>(waveform_)->setTrack(track);
    setFixedHeight(track->isopened ? kOpenedHeight : kClosedHeight);

    const AppleHigTheme colours = appTheme(this);
    // The tint's alpha is cut to a whole number: 255 * 0.18 = 45.9 becomes 45.
    const QColor text = track->isSelected()
                            ? readableTextColor(QColor(colours.brandAccentSoft.red(), colours.brandAccentSoft.green(),
                                                       colours.brandAccentSoft.blue(), int(255 * 0.18)))
                            : colours.secondaryLabel;
    const ProcessedInfoLine line = processedInfoLine(*track, values);
    info_->setVisible(line.shown && !silent);
    channels_->setText(line.channels);
    rate_->setText(line.rate);
    dash_->setText(line.dash);
    depth_->setText(line.depth);
    class_->setFullText(line.classLabel);
    // The rate and depth labels are left to the lines below, where amber may replace the common
    // colour.
    for (QLabel *label : std::initializer_list<QLabel *>{name_, channels_, dash_, class_}) {
        setTextColor(label, text);
    }
    setTextColor(rate_, line.rateAmber ? QColor::fromRgba(kAmber) : text);
    setTextColor(depth_, line.depthAmber ? QColor::fromRgba(kAmber) : text);
    // paintEvent reads colour and selection from the track, so the box has to be repainted even if
    // no label changed.
    update();
}

// Follows the spinner, so a silent track reads as not pending even while its type says so. The
// hidden flag also holds when the card itself is off screen.
bool ProcessedTrackCard::isPending() const { return !spinner_->isHidden(); }

bool ProcessedTrackCard::eventFilter(QObject *watched, QEvent *event) {
    if (watched == name_) {
        if (event->type() == QEvent::MouseButtonDblClick && onStartRename) {
            onStartRename();
            return true;
        }
        // The pointer's entry is only reported; the event goes on to the label.
        if (event->type() == QEvent::Enter && onChanged) {
            onChanged();
        }
    } else if (watched == menu_ && event->type() == QEvent::MouseButtonPress) {
        // The menu is asked for on the press, at the pointer's place on the screen. The press is
        // consumed with or without a callback, so the button never goes down and sends no click of
        // its own.
        const auto *press = static_cast<QMouseEvent *>(event);
        if (onMenu) {
            onMenu(press->globalPosition().toPoint());
        }
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void ProcessedTrackCard::paintEvent(QPaintEvent *) {
    // A silent track leaves its place blank, matching the widgets that showTrack hides.
    if (!track_ || isSilentTrack(*track_)) {
        return;
    }
    const QColor colour = QColor::fromRgba(track_->color);
    std::optional<QColor> border;
    // Only a selected card has a border: the track's colour, or the error red at 30% for a track
    // in "others".
    if (track_->isSelected()) {
        border = colour;
        if (isOthers(*track_)) {
            border = appTheme(this).errorRed;
            border->setAlphaF(0.30f);
        }
    }
    // A wide antialiased shape is slow to fill afresh on every paint: its corners and the header's
    // edge are drawn once per look and stretched between.
    const auto draw = [colour, border](QPainter &painter, const QRectF &area) {
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = colour;
        fill.setAlphaF(0.45f);
        const QRectF box = area.adjusted(1.1, 1.1, -1.1, -1.1);
        fillRoundedRect(painter, box, 10, fill);
        QColor strip = colour;
        strip.setAlphaF(0.10f);
        // The strip is a plain rectangle, so it is clipped to the rounded box to keep its top
        // corners from sticking out. Save and restore lift the clip again before the border is
        // drawn.
        QPainterPath clip;
        clip.addRoundedRect(box, 10, 10);
        painter.save();
        painter.setClipPath(clip);
        painter.fillRect(QRectF(box.left(), box.top(), box.width(), kHeaderHeight), strip);
        painter.restore();
        if (border) {
            painter.setPen(QPen(*border, 2.2));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(box, 10, 10);
        }
    };
    QPainter painter(this);
    // No colour value is negative, so -1 sets the look without a border apart from every look with
    // one.
    const QString key = shapeKey(u"processedCard", {double(colour.rgba()), border ? double(border->rgba()) : -1.0});
    // The strip ends at 1.1 + 28 = 29.1, inside the edge of 32 that is kept from stretching.
    paintStretchedShape(painter, QRectF(rect()), kHeaderHeight + 4, key, draw);
}

} // namespace kavrin

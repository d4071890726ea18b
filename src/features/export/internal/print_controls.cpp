/*
 * Builds and paints the controls a print dialog uses for format, mode and timecodes. The format
 * and mode selectors share a PrintModel with their owner: a press writes into the model and then
 * runs the owner's callback. The other direction is refresh(), which copies the model's values
 * into the widgets. The press handlers here do not call refresh() themselves, so what is shown
 * follows once the owner does. The timecode fields stand apart: they hold only their own text,
 * which the owner reads from them.
 */
#include "features/export/internal/print_controls.h"

#include "features/export/internal/timecode_input_formatter.h"
#include "models/export/print_model.h"
#include "ui/controls/animated_value.h"
#include "ui/controls/static_text_label.h"
#include "ui/theme/line_icons.h"
#include "ui/theme/painting.h"
#include "ui/theme/zelta_font.h"
#include "ui/theme/zelta_theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>

#include <vector>

using namespace Qt::StringLiterals;

namespace kavrin {

namespace {

constexpr int kBoxPadding = 10;
constexpr int kChevronSize = 11;
constexpr qreal kBoxRadius = 10;
constexpr int kCaptionGap = 6;

QLabel *caption(const QString &text, QWidget *parent) {
    auto *label = new StaticTextLabel(text, parent);
    label->setFont(zeltaFont(12, QFont::DemiBold));
    setTextColor(label, appTheme(parent).primaryLabel);
    return label;
}

// Builds the text from the two format fields instead of searching kFormatItems, so a format the
// menu does not offer still has a text. Any channel other than stereo reads as Mono.
QString formatText(const FormatModel &format) {
    return (format.individualTracks ? u"Individual files"_s : u"1 file"_s) + u" ("_s +
           (format.channel == Channel::stereo ? u"Interleaved"_s : u"Mono"_s) + u")"_s;
}

// One row of the format menu: its text, the two values it sets, and whether it is left out when
// the DAW is not Pro Tools.
struct FormatItem {
    QString label;
    Channel channel;
    bool individualTracks;
    bool proToolsOnly;
};

// The order here is the order of the menu. The labels repeat the wording of formatText(), so the
// two have to change together or the closed box and the ticked row will differ.
const FormatItem kFormatItems[] = {
    {u"1 file (Interleaved)"_s, Channel::stereo, false, false},
    {u"1 file (Mono)"_s, Channel::mono, false, true},
    {u"Individual files (Interleaved)"_s, Channel::stereo, true, false},
    {u"Individual files (Mono)"_s, Channel::mono, true, true},
};

// The closed Type control: the track icon, the choice (cut when too long) and a chevron.
class FormatBox : public Pressable {
public:
    explicit FormatBox(QWidget *parent) : Pressable(parent) { setCursor(Qt::PointingHandCursor); }

    // Chooses the icon only; the words come from the button's own text. Both are set by
    // PrintFormatSelector::refresh().
    bool individualTracks = false;

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const AppleHigTheme hig = appTheme(this);
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        paintRoundedBox(p, QRectF(rect()), kBoxRadius, QColor(255, 255, 255, isHovered() ? 18 : 10), hig.separatorLine, 1);

        const int icon = PrintFormatSelector::kIconSize;
        const QRectF iconBox(kBoxPadding, (height() - icon) / 2.0, icon, icon);
        paintLineIcon(p, individualTracks ? LineIcon::individualTracks : LineIcon::multipleTracks, iconBox,
                       hig.primaryLabel);
        const QRectF chevronBox(width() - kBoxPadding - kChevronSize, (height() - kChevronSize) / 2.0, kChevronSize,
                                kChevronSize);
        paintLineIcon(p, LineIcon::chevronDown, chevronBox, hig.secondaryLabel);

        p.setPen(hig.primaryLabel);
        // With a 200 wide box the icon ends at 30, so the text starts at 38; the chevron starts at
        // 179, which leaves 179 - 6 - 38 = 135 for the text. The floor of 0 keeps a very narrow
        // box from giving a negative width.
        const int left = int(iconBox.right()) + 8;
        const int room = std::max(0, int(chevronBox.left()) - 6 - left);
        ShapedLine(text(), zeltaFont(12), this).draw(p, QRectF(left, 0, room, height()));
        if (focusRingShown()) {
            paintFocusRing(p, this, box, kBoxRadius);
        }
    }
};

} // namespace

PrintFormatSelector::PrintFormatSelector(std::shared_ptr<PrintModel> print, bool isProTools,
                                         std::function<void()> onChanged, QWidget *parent)
    : QWidget(parent), print_(std::move(print)), isProTools_(isProTools), onChanged_(std::move(onChanged)) {
    setObjectName(u"printFormatSelector"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(kCaptionGap);
    column->addWidget(caption(u"Type"_s, this));
    box_ = new FormatBox(this);
    box_->setObjectName(u"printFormatBox"_s);
    box_->setAccessibleName(u"Type"_s);
    box_->setFixedHeight(kBoxHeight);
    connect(box_, &QAbstractButton::clicked, this, &PrintFormatSelector::showMenu);
    column->addWidget(box_);
    // Comes last because it writes into box_, and it gives the box its first text and icon.
    refresh(isProTools);
}

QString PrintFormatSelector::currentText() const { return formatText(print_->format); }

void PrintFormatSelector::refresh(bool isProTools) {
    isProTools_ = isProTools;
    // The cast holds because box_ is only ever given a FormatBox, in the constructor. The header
    // knows it as a QAbstractButton since FormatBox is local to this file.
    static_cast<FormatBox *>(box_)->individualTracks = print_->format.individualTracks;
    box_->setText(currentText());
    // individualTracks is a plain field, so changing it schedules no repaint of its own.
    box_->update();
}

void PrintFormatSelector::showMenu() {
    PickerMenu::closeOpen(menu_);
    auto *menu = new PickerMenu(u"printFormatMenu"_s, this, {.itemHeight = kItemHeight, .ticks = true});
    // The rows really added, in menu order, because the chosen index is looked up among these and
    // not in kFormatItems. Without Pro Tools, index 1 is "Individual files (Interleaved)", which
    // stands at place 2 in the full table.
    std::vector<FormatItem> offered;
    for (const FormatItem &item : kFormatItems) {
        if (item.proToolsOnly && !isProTools_) {
            continue;
        }
        menu->addChoice(item.label, print_->format.channel == item.channel &&
                                        print_->format.individualTracks == item.individualTracks);
        offered.push_back(item);
    }
    // `offered` is captured by value, since the local list is gone by the time a row is chosen.
    connect(menu, &PickerMenu::chosen, this, [this, offered](int index) {
        const FormatItem &item = offered[std::size_t(index)];
        print_->setFormat(FormatModel{.channel = item.channel, .individualTracks = item.individualTracks});
        // A copy: the handler may rebuild the dialog around this control.
        const auto onChanged = onChanged_;
        if (onChanged) {
            onChanged();
        }
    });
    menu_ = menu;
    menu->popupUnder(box_, 0, box_->width());
}

PrintModeSwitch::PrintModeSwitch(bool solo, std::function<void(bool)> onPressed, QWidget *parent)
    : SegmentedPressable({u"S"_s, u"M"_s}, parent), solo_(solo), onPressed_(std::move(onPressed)) {
    setObjectName(u"printModeSwitch"_s);
    setAccessibleName(u"Mode"_s);
    setFixedSize(kWidth, kHeight);
    setCursor(Qt::PointingHandCursor);
    // The animated value is the thumb's left edge: 0 for S, 52 for M. It starts at the right place
    // for `solo`, so a new switch opens without a slide, and its callback repaints as the value
    // moves.
    thumb_ = new AnimatedValue(solo ? 0 : kWidth / 2.0, kThumbMs, QEasingCurve::OutCubic, [this] { update(); }, this);
}

// The letters and the thumb's colour change at once with solo_, while the thumb's position travels
// to its new half.
void PrintModeSwitch::setSolo(bool solo) {
    solo_ = solo;
    thumb_->setTarget(solo ? 0 : kWidth / 2.0);
    update();
}

// Index 0 covers 0 to 52 and index 1 covers 52 to 104; painting and the thumb's width rely on the
// same halves.
QRectF PrintModeSwitch::segmentRect(int index) const { return {index * kWidth / 2.0, 0, kWidth / 2.0, qreal(kHeight)}; }

QRectF PrintModeSwitch::thumbRect() const { return {thumb_->value(), 0, kWidth / 2.0, qreal(kHeight)}; }

// Reports the press without touching solo_: the switch moves only when setSolo() is called.
// Pressing the half that is already chosen is reported too, and an index other than 0 or 1 is
// ignored.
void PrintModeSwitch::pressSegment(int index) {
    if ((index == 0 || index == 1) && onPressed_) {
        // Called through a copy, so the function stays alive even if the handler leads to this
        // switch being destroyed.
        const auto onPressed = onPressed_;
        onPressed(index == 0);
    }
}

void PrintModeSwitch::setAnimationsEnabled(bool enabled) { thumb_->setAnimated(enabled); }

void PrintModeSwitch::paintEvent(QPaintEvent *) {
    const AppleHigTheme hig = appTheme(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal radius = kHeight / 2.0;
    fillRoundedRect(p, QRectF(rect()), radius, hig.recessedFill);
    // Painted over the track and under the letters, so the order of these calls matters.
    fillRoundedRect(p, thumbRect(), radius, QColor::fromRgba(solo_ ? kSoloColor : kMuteColor));

    // The two letters' shapes are kept: each dialog's switch draws them without shaping them.
    const QFont letters = zeltaFont(13, QFont::Bold);
    p.setPen(solo_ ? QColor(Qt::black) : hig.secondaryLabel);
    ShapedLine(u"S"_s, letters, this).drawCentred(p, segmentRect(0));
    p.setPen(solo_ ? hig.secondaryLabel : hig.primaryLabel);
    ShapedLine(u"M"_s, letters, this).drawCentred(p, segmentRect(1));
    if (focusRingShown()) {
        paintFocusRing(p, this, segmentRect(keyboardIndex()), radius);
    }
}

PrintModeSelector::PrintModeSelector(std::shared_ptr<PrintModel> print, std::function<void()> onChanged,
                                     QWidget *parent)
    : QWidget(parent), print_(std::move(print)), onChanged_(std::move(onChanged)) {
    setObjectName(u"printModeSelector"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(kCaptionGap);
    column->addWidget(caption(u"Mode"_s, this));
    // Reads print_ and not the parameter, which has already been moved from. The handler may
    // capture `this` because the switch is a child of this selector.
    switch_ = new PrintModeSwitch(print_->isSetSoloExport, [this](bool solo) {
        // Not notified: only the dialog around it follows the mode.
        print_->isSetSoloExport = solo;
        const auto onChanged = onChanged_;
        if (onChanged) {
            onChanged();
        }
    }, this);
    column->addWidget(switch_, 0, Qt::AlignLeft);
    column->addStretch();
}

// Moves the switch to the model's mode, both after a press and after a change made elsewhere.
void PrintModeSelector::refresh() { switch_->setSolo(print_->isSetSoloExport); }

namespace {

QLineEdit *timecodeField(const QString &text, const QString &name, QWidget *parent) {
    auto *field = new QLineEdit(text, parent);
    field->setObjectName(name);
    field->setFixedSize(100, 20);
    field->setAlignment(Qt::AlignCenter);
    field->setPlaceholderText(u"00:00:00:00"_s);
    field->setInputMethodHints(Qt::ImhDigitsOnly);
    // textEdited comes only from the user's typing, so the setText() inside does not call this
    // handler again. The starting text is not run through the formatter either.
    QObject::connect(field, &QLineEdit::textEdited, field, [field](const QString &edited) {
        // The caret is given as both ends of the selection, and the earlier value is passed empty.
        const TimecodeEditValue shown =
            TimecodeInputFormatter::formatEditUpdate({}, {edited, field->cursorPosition(), field->cursorPosition()});
        field->setText(shown.text);
        // Must follow setText(), which puts the caret at the end of the text.
        field->setCursorPosition(shown.selectionEnd);
    });
    return field;
}

// A layout rather than a widget of its own: the section is made with every print dialog.
QVBoxLayout *labelledField(const QString &label, QLineEdit *field, QWidget *parent) {
    // Made without a parent; the addLayout() call in the section's constructor takes it over. The
    // caption needs `parent` because a layout cannot be the parent of a widget.
    auto *column = new QVBoxLayout;
    column->setSpacing(4);
    column->addWidget(caption(label, parent));
    column->addWidget(field);
    return column;
}

} // namespace

PrintTimelineSection::PrintTimelineSection(const QString &startTime, const QString &stopTime, QWidget *parent)
    : QWidget(parent) {
    setObjectName(u"printTimelineSection"_s);
    start_ = timecodeField(startTime, u"startTimecode"_s, this);
    stop_ = timecodeField(stopTime, u"stopTimecode"_s, this);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(16);
    row->addLayout(labelledField(u"Start timecode"_s, start_, this));
    row->addLayout(labelledField(u"Stop timecode"_s, stop_, this));
    row->addStretch();
}

} // namespace kavrin

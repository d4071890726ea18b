/*
 * Implements a captioned drop-down that knows its entries by index. A click on the box runs
 * showMenu(), the menu's choice arrives in choose(), and that calls the handler given at
 * construction. Choosing does not change the shown entry: the owner does that through
 * setCurrentIndex(), or by building a new picker. The box's paint and widthFor() share the same
 * measures and must change together.
 */
#include "features/kit/settings_picker.h"

#include "ui/controls/picker_menu.h"
#include "ui/controls/pressable.h"
#include "ui/theme/line_icons.h"
#include "ui/theme/painting.h"
#include "ui/theme/zelta_font.h"
#include "ui/theme/zelta_theme.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace kavrin {

namespace {

constexpr int kBoxPadding = 10;
constexpr int kCaptionGap = 4;
constexpr int kChevronGap = 6;

// The box of a picker: the current entry's label and a small chevron in a rounded field.
class PickerBox : public Pressable {
public:
    explicit PickerBox(QWidget *parent) : Pressable(parent) { setCursor(Qt::PointingHandCursor); }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const AppleHigTheme hig = appTheme(this);
        // Inset by half a pixel so the one-pixel outline, centred on its path, fills whole pixels
        // instead of blurring over two.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(hig.separatorLine, 1));
        // White at alpha 10 of 255, raised to 18 under the pointer.
        p.setBrush(QColor(255, 255, 255, isHovered() ? 18 : 10));
        p.drawRoundedRect(box, SettingsPickerWidget::kBoxRadius, SettingsPickerWidget::kBoxRadius);

        const int chevron = SettingsPickerWidget::kChevronSize;
        const QRectF chevronBox(width() - kBoxPadding - chevron, (height() - chevron) / 2.0, chevron, chevron);
        paintLineIcon(p, LineIcon::chevronDown, chevronBox, hig.secondaryLabel);

        p.setFont(zeltaFont(SettingsPickerWidget::kBoxFontSize));
        p.setPen(hig.primaryLabel);
        // The text may run up to the gap before the chevron. In a box 200 wide the chevron starts
        // at 179, so the room is 179 - 10 - 6 = 163 and the text ends by 173.
        const int room = int(chevronBox.left()) - kBoxPadding - kChevronGap;
        p.drawText(QRect(kBoxPadding, 0, room, height()), Qt::AlignVCenter | Qt::AlignLeft,
                   p.fontMetrics().elidedText(text(), Qt::ElideRight, room));
        if (focusRingShown()) {
            paintFocusRing(p, this, box, SettingsPickerWidget::kBoxRadius);
        }
    }
};

} // namespace

// The index is checked against the member itemLabels_, as the parameter has been moved from by
// then. This relies on itemLabels_ being declared before currentIndex_ in the class.
SettingsPickerWidget::SettingsPickerWidget(const QString &label, QStringList itemLabels, int currentIndex,
                                           std::function<void(int)> onChosen, int width, QWidget *tooltip,
                                           QWidget *parent)
    : QWidget(parent), label_(label), itemLabels_(std::move(itemLabels)),
      currentIndex_(currentIndex >= 0 && currentIndex < itemLabels_.size() ? currentIndex : -1),
      onChosen_(std::move(onChosen)) {
    setObjectName(u"settingsPicker"_s);
    setAccessibleName(label);
    setFixedWidth(width);
    const AppleHigTheme hig = appTheme(this);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);

    auto *captionRow = new QHBoxLayout;
    captionRow->setContentsMargins(0, 0, 0, 0);
    captionRow->setSpacing(kCaptionGap);
    caption_ = new QLabel(this);
    caption_->setObjectName(u"settingsPickerCaption"_s);
    caption_->setTextFormat(Qt::PlainText);
    caption_->setFont(zeltaFont(12, QFont::DemiBold));
    caption_->setStyleSheet(u"color: %1;"_s.arg(cssColor(hig.primaryLabel)));
    int room = width;
    if (tooltip != nullptr) {
        tooltip->setParent(this);
        // The info view and one gap come off the caption's room: with a width of 200 and a view 16
        // wide, 180 is left.
        room -= tooltip->sizeHint().width() + kCaptionGap;
    }
    // A view wider than the picker would make the room negative, hence the floor of 0.
    caption_->setText(caption_->fontMetrics().elidedText(label, Qt::ElideRight, std::max(0, room)));
    // A caption that was cut shows its whole text as a tooltip.
    if (caption_->text() != label) {
        caption_->setToolTip(label);
    }
    captionRow->addWidget(caption_);
    if (tooltip != nullptr) {
        captionRow->addWidget(tooltip);
    }
    captionRow->addStretch();
    column->addLayout(captionRow);
    // This hides the caption label alone; an info view passed with an empty label stays in the
    // row.
    caption_->setVisible(!label.isEmpty());

    box_ = new PickerBox(this);
    box_->setObjectName(u"settingsPickerBox"_s);
    box_->setAccessibleName(label);
    box_->setText(currentText());
    box_->setFixedSize(width, kBoxHeight);
    connect(box_, &QAbstractButton::clicked, this, &SettingsPickerWidget::showMenu);
    column->addWidget(box_);
}

// For a widest label of 100 the result is 100 + 20 + 11 + 6 + 1 = 138, which leaves the paint a
// room of 101, one pixel to spare. With a maximum of 120 the box gets 120 and the label is cut.
int SettingsPickerWidget::widthFor(const QStringList &itemLabels, int minimum, int maximum) {
    // This must be the font the box paints with, or the measured widths would not fit.
    const QFontMetrics metrics(zeltaFont(kBoxFontSize));
    int widest = 0;
    for (const QString &label : itemLabels) {
        widest = std::max(widest, metrics.horizontalAdvance(label));
    }
    // What the box's paint leaves for its text: both paddings, the chevron and its gap.
    const int needed = widest + 2 * kBoxPadding + kChevronSize + kChevronGap + 1;
    // std::clamp needs its bounds in order, so a maximum below the minimum is raised to it and the
    // minimum wins.
    return std::clamp(needed, minimum, std::max(minimum, maximum));
}

QString SettingsPickerWidget::shownCaption() const { return caption_->text(); }

// Follows the constructor's range rule and does not call the handler.
void SettingsPickerWidget::setCurrentIndex(int index) {
    currentIndex_ = index >= 0 && index < itemLabels_.size() ? index : -1;
    box_->setText(currentText());
}

QString SettingsPickerWidget::currentText() const {
    return currentIndex_ >= 0 ? itemLabels_.at(currentIndex_) : QString();
}

// Any menu still open is closed first. menu_ is a QPointer, so it turns null by itself when the
// menu is deleted.
void SettingsPickerWidget::showMenu() {
    PickerMenu::closeOpen(menu_);
    // The picker's own look over the shared one: near black, the entry under the pointer tinted
    // white at 6 %.
    auto *menu = new PickerMenu(u"settingsPickerMenu"_s, this, {.style = uR"(
QMenu { background-color: %1; border-radius: %2px; font-size: 12px; }
QMenu::item:selected { background-color: rgba(255, 255, 255, 15); }
)"_s.arg(cssColor(QColor(0x16, 0x16, 0x17)))
                                                                                       .arg(kMenuRadius)});
    // The entries go in list order, because choose() takes the reported index as a place in
    // itemLabels_.
    for (const QString &label : std::as_const(itemLabels_)) {
        menu->addChoice(label);
    }
    connect(menu, &PickerMenu::chosen, this, &SettingsPickerWidget::choose);
    menu_ = menu;
    menu->popupUnder(box_, 0, width());
}

void SettingsPickerWidget::choose(int index) {
    // Calling an empty std::function would throw, so a picker without a handler ignores the
    // choice.
    if (index < 0 || index >= itemLabels_.size() || !onChosen_) {
        return;
    }
    // A copy: the handler may rebuild the page and delete this picker.
    const auto onChosen = onChosen_;
    // No member may be used after this call, since the picker may be gone.
    onChosen(index);
}

} // namespace kavrin

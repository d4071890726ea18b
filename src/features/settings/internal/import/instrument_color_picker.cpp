/*
 * Builds the fold-out colour palette of one instrument class and applies the colour the user picks
 * there. The view flattens a palette of rows into one list for the grid, whose painting, size and
 * keyboard segments share the same cell arithmetic. A grid pick replaces the class in the store,
 * recolours the tracks and then runs the host's rebuild; the buttons beside the grid write into
 * the class directly and rely on the rebuild alone. The class is looked up by index for each
 * action and refresh, so an index that no longer exists changes nothing and hides the view.
 */
#include "features/settings/internal/import/instrument_color_picker.h"

#include "features/settings/settings_needs.h"
#include "models/import/instrument_catalogue.h"
#include "state/providers.h"
#include "ui/controls/zelta_text_button.h"
#include "ui/theme/painting.h"
#include "ui/theme/readable_text_color.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace kavrin {

using namespace Qt::StringLiterals;

namespace {

constexpr int kProToolsBoxWidth = 490;
constexpr int kLogicBoxWidth = 500;
constexpr int kButtonGap = 5;

template <typename Palette>
std::vector<quint32> inRowOrder(const Palette &palette) {
    std::vector<quint32> colors;
    for (const auto &row : palette) {
        colors.insert(colors.end(), row.begin(), row.end());
    }
    return colors;
}

// The pointer goes into the store's own vector: a write through it changes the working list
// without notifying anyone, and a change to the list's size may leave it dangling. Fetch it anew
// for each use; an index outside the list gives null.
InstrumentClass *classAt(const SettingsNeeds &needs, int index) {
    auto &classes = needs.providers.read(instrumentProvider)->instruments;
    return index >= 0 && index < int(classes.size()) ? &classes[std::size_t(index)] : nullptr;
}

QStringList colorCodes(const std::vector<quint32> &colors) {
    QStringList codes;
    for (const quint32 color : colors) {
        // name() yields #RRGGBB and drops the alpha, so 0xFFFF0000 becomes "#FF0000".
        codes << QColor::fromRgba(color).name().toUpper();
    }
    return codes;
}

} // namespace

// The base class is initialised first, so colorCodes still reads the full list before std::move
// empties it. The fixed size at the end needs colors_ and boxWidth_ already set.
ColorSwatchGrid::ColorSwatchGrid(std::vector<quint32> colors, int boxWidth, std::function<void(quint32)> onPick,
                                 QWidget *parent)
    : SegmentedPressable(colorCodes(colors), parent), colors_(std::move(colors)), boxWidth_(boxWidth),
      onPick_(std::move(onPick)) {
    setObjectName(u"colorPalette"_s);
    setAccessibleName(u"Color palette"_s);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(sizeHint());
}

void ColorSwatchGrid::setCurrent(quint32 color) {
    if (current_ != color) {
        current_ = color;
        update();
    }
}

int ColorSwatchGrid::checkedIndex() const {
    // If a colour occurs twice in the palette, the first cell gets the check mark.
    const auto found = std::find(colors_.begin(), colors_.end(), current_);
    return found == colors_.end() ? -1 : int(found - colors_.begin());
}

int ColorSwatchGrid::columns() const {
    // The last cell needs no gap after it, hence the added kGap. A width of 490 gives (490 - 32 +
    // 4) / 19 = 24 columns, and 500 also gives 24. The minimum of 1 keeps the divisions by
    // columns() valid for a very narrow box.
    return std::max(1, (boxWidth_ - 2 * kMargin + kGap) / (kCell + kGap));
}

QRect ColorSwatchGrid::cellRect(int index) const {
    const int column = index % columns();
    const int line = index / columns();
    return {kMargin + column * (kCell + kGap), kMargin + line * (kCell + kGap), kCell, kCell};
}

QSize ColorSwatchGrid::sizeHint() const {
    // Rounds up so a part-filled last line counts: 50 colours in 24 columns take (50 + 23) / 24 =
    // 3 lines, and the height is 32 + 3 * 19 - 4 = 85. Without colours only the two margins
    // remain.
    const int lines = colors_.empty() ? 0 : (int(colors_.size()) + columns() - 1) / columns();
    return {boxWidth_, 2 * kMargin + std::max(0, lines * (kCell + kGap) - kGap)};
}

void ColorSwatchGrid::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const int checked = checkedIndex();
    for (int i = 0; i < int(colors_.size()); ++i) {
        const QColor color = QColor::fromRgba(colors_[std::size_t(i)]);
        const QRectF cell = cellRect(i);
        fillRoundedRect(painter, cell, kRadius, color);
        if (i == checked) {
            paintCheckGlyph(painter, cell.adjusted(3.5, 4, -3.5, -4), readableTextColor(color), 1.5);
        }
    }
    if (focusRingShown() && keyboardIndex() < int(colors_.size())) {
        // The ring reaches 2 pixels out of the cell, half of the gap to its neighbour, and its
        // radius grows by the same amount to stay parallel to the cell's corners.
        paintFocusRing(painter, this, QRectF(cellRect(keyboardIndex())).adjusted(-2, -2, 2, 2), kRadius + 2);
    }
}

void ColorSwatchGrid::pressSegment(int index) {
    if (index < 0 || index >= int(colors_.size())) {
        return;
    }
    // The pick may take this grid away: nothing of `this` is touched after it.
    const auto onPick = onPick_;
    if (onPick) {
        onPick(colors_[std::size_t(index)]);
    }
}

void pickInstrumentColor(const SettingsNeeds &needs, int classIndex, quint32 color,
                         const std::function<void()> &rebuild) {
    const InstrumentClass *current = classAt(needs, classIndex);
    if (current == nullptr) {
        return;
    }
    // Works on a copy so that the new colour and the folded state reach the store together,
    // through updateInstrument and its notification.
    InstrumentClass picked = *current;
    picked.color = color;
    picked.expanded = false;
    const auto classes = needs.providers.read(instrumentProvider);
    classes->updateInstrument(picked);
    // By display name, then id: a class renamed after its tracks were classified still finds them.
    needs.providers.read(instrumentNotifierProvider)->reColorInstruments(classes->instruments);
    if (rebuild) {
        // Runs last, once list and tracks agree. It may delete the grid that was clicked; `needs`
        // and `rebuild` stay valid because they belong to the callback copy that pressSegment
        // holds.
        rebuild();
    }
}

void setInstrumentColorQuietly(const SettingsNeeds &needs, int classIndex, quint32 color,
                               const std::function<void()> &rebuild) {
    InstrumentClass *current = classAt(needs, classIndex);
    if (current == nullptr) {
        return;
    }
    // Written in place, so the view's subscription hears nothing; the new colour and the folded
    // palette show only through `rebuild`.
    current->color = color;
    current->expanded = false;
    if (rebuild) {
        rebuild();
    }
}

InstrumentColorPickerView::InstrumentColorPickerView(Daw daw, const SettingsNeeds &needs, int classIndex,
                                                     std::function<void()> rebuild, QWidget *parent)
    : QWidget(parent), daw_(daw), needs_(needs), classIndex_(classIndex), rebuild_(std::move(rebuild)) {
    setObjectName(daw == Daw::protools ? u"InstrumentColorPicker"_s : u"InstrumentColorPickerLogic"_s);
    // Any DAW other than Pro Tools gets the Logic palette, width and alignment.
    const bool proTools = daw == Daw::protools;
    // Actions capture a copy of the needs, never this view: a pick may rebuild the view away.
    const SettingsNeeds store = needs;
    const auto rebuildFn = rebuild_;
    grid_ = new ColorSwatchGrid(proTools ? inRowOrder(proToolsPickerPalette) : inRowOrder(logicPickerPalette),
                                proTools ? kProToolsBoxWidth : kLogicBoxWidth,
                                [store, classIndex, rebuildFn](quint32 color) {
                                    pickInstrumentColor(store, classIndex, color, rebuildFn);
                                },
                                this);
    // Makes a click handler for a fixed colour. The handler owns copies of all it needs, so it
    // does not depend on this view.
    const auto quietly = [store, classIndex, rebuildFn](quint32 color) {
        return [store, classIndex, rebuildFn, color] {
            setInstrumentColorQuietly(store, classIndex, color, rebuildFn);
        };
    };
    auto *buttons = new QVBoxLayout;
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(kButtonGap);
    if (proTools) {
        none_ = new ZeltaTextButton(u"None"_s, ZeltaTextButtonVariant::secondary, Sizes::sm,
                                    quietly(kNoClassColor), this);
        none_->setObjectName(u"noneColor"_s);
        buttons->addWidget(none_);
    }
    default_ = new ZeltaTextButton(u"Default"_s, ZeltaTextButtonVariant::secondary, Sizes::sm,
                                   quietly(kDefaultClassColor), this);
    default_->setObjectName(u"defaultColor"_s);
    buttons->addWidget(default_);
    buttons->addStretch();

    auto *line = new QHBoxLayout(this);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(0);
    // Stretches on both sides centre the palette for Pro Tools; with only the trailing one,
    // Logic's sits at the left.
    if (proTools) {
        line->addStretch();
    }
    line->addWidget(grid_, 0, Qt::AlignTop);
    line->addLayout(buttons);
    line->addStretch();

    // The subscription covers later notifications only, so the first state is applied by the
    // direct call below it.
    subscriptions_.listen(needs.providers.read(instrumentProvider), [this] { refresh(); });
    refresh();
}

void InstrumentColorPickerView::refresh() {
    const InstrumentClass *instrumentClass = classAt(needs_, classIndex_);
    const bool shown = instrumentClass != nullptr && instrumentClass->expanded;
    // Comes before the null check so that the view also hides when its class has gone from the
    // list.
    setVisible(shown);
    if (instrumentClass == nullptr) {
        return;
    }
    const quint32 color = instrumentClass->color;
    grid_->setCurrent(color);
    // The button whose colour the class has now is drawn as primary. A palette colour that equals
    // neither button's leaves both secondary.
    const auto look = [color](quint32 own) {
        return color == own ? ZeltaTextButtonVariant::primary : ZeltaTextButtonVariant::secondary;
    };
    if (none_ != nullptr) {
        none_->setVariant(look(kNoClassColor));
    }
    default_->setVariant(look(kDefaultClassColor));
}

InstrumentColorPicker::InstrumentColorPicker(const SettingsNeeds &needs, int classIndex, std::function<void()> rebuild,
                                             QWidget *parent)
    : InstrumentColorPickerView(Daw::protools, needs, classIndex, std::move(rebuild), parent) {}

InstrumentColorPickerLogic::InstrumentColorPickerLogic(const SettingsNeeds &needs, int classIndex,
                                                       std::function<void()> rebuild, QWidget *parent)
    : InstrumentColorPickerView(Daw::logicpro, needs, classIndex, std::move(rebuild), parent) {}

} // namespace kavrin

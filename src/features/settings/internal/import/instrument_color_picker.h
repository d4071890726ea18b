#pragma once

#include "features/settings/settings_needs.h"
#include "models/change_notifier.h"
#include "models/daw.h"
#include "ui/controls/pressable.h"

#include <QWidget>

#include <functional>
#include <vector>

namespace kavrin {

class ZeltaTextButton;

// The cells of a class colour picker: the colours flow in order and wrap to the box's width. A
// click on a cell picks its colour at once; the current colour's cell carries a check mark. Tab
// reaches the grid on the current colour, the arrow keys move over the cells, Space or Enter pick
// the cell; assistive technology hears a list of colours named by their codes.
class ColorSwatchGrid : public SegmentedPressable {
    Q_OBJECT
public:
    static constexpr int kCell = 15;
    static constexpr int kRadius = 2;
    static constexpr int kGap = 4;
    static constexpr int kMargin = 16;

    ColorSwatchGrid(std::vector<quint32> colors, int boxWidth, std::function<void(quint32)> onPick,
                    QWidget *parent = nullptr);

    void setCurrent(quint32 color);
    const std::vector<quint32> &colors() const { return colors_; }
    // The cell that carries the check mark; -1 when the current colour is none of them.
    int checkedIndex() const;
    int columns() const;
    QRect cellRect(int index) const;

    QSize sizeHint() const override;

    int selectedIndex() const override { return checkedIndex(); }
    QRectF segmentRect(int index) const override { return cellRect(index); }
    void pressSegment(int index) override;
    int segmentsPerLine() const override { return columns(); }
    QAccessible::Role listRole() const override { return QAccessible::List; }
    QAccessible::Role segmentRole() const override { return QAccessible::ListItem; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::vector<quint32> colors_;
    int boxWidth_;
    std::function<void(quint32)> onPick_;
    quint32 current_ = 0;
};

// A palette click: the class takes the colour, folds its palette and replaces itself in the working
// list (which notifies); the import list's tracks are recoloured by class; then `rebuild`.
void pickInstrumentColor(const SettingsNeeds &needs, int classIndex, quint32 color,
                         const std::function<void()> &rebuild);
// "None" and "Default": the colour is set and the palette folded in place, telling no store and
// recolouring nothing (Confirm recolours); then `rebuild`.
void setInstrumentColorQuietly(const SettingsNeeds &needs, int classIndex, quint32 color,
                               const std::function<void()> &rebuild);

// The palette under a category row while its class is expanded; nothing otherwise. The two DAWs
// differ in their swatches, the box width, the alignment and whether "None" is offered.
class InstrumentColorPickerView : public QWidget {
    Q_OBJECT
public:
    InstrumentColorPickerView(Daw daw, const SettingsNeeds &needs, int classIndex, std::function<void()> rebuild,
                              QWidget *parent);

    Daw daw() const { return daw_; }
    ColorSwatchGrid *grid() const { return grid_; }
    // Null on Logic Pro.
    ZeltaTextButton *noneButton() const { return none_; }
    ZeltaTextButton *defaultButton() const { return default_; }

    // Follows the class at the index: shown while expanded, current colour, button looks.
    void refresh();

private:
    Daw daw_;
    SettingsNeeds needs_;
    int classIndex_;
    std::function<void()> rebuild_;
    ColorSwatchGrid *grid_ = nullptr;
    ZeltaTextButton *none_ = nullptr;
    ZeltaTextButton *default_ = nullptr;
    Subscriptions subscriptions_;
};

class InstrumentColorPicker : public InstrumentColorPickerView {
    Q_OBJECT
public:
    InstrumentColorPicker(const SettingsNeeds &needs, int classIndex, std::function<void()> rebuild,
                          QWidget *parent = nullptr);
};

class InstrumentColorPickerLogic : public InstrumentColorPickerView {
    Q_OBJECT
public:
    InstrumentColorPickerLogic(const SettingsNeeds &needs, int classIndex, std::function<void()> rebuild,
                               QWidget *parent = nullptr);
};

} // namespace kavrin

#pragma once

#include "base/async/task_scope.h"
#include "features/settings/settings_needs.h"
#include "models/change_notifier.h"
#include "models/daw.h"
#include "state/instrument_notifier.h"
#include "ui/shell/popup_backdrop.h"

#include <QCoroTask>
#include <QString>

#include <array>
#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QSlider;

namespace kavrin {

class ProviderContainer;

// One row of a strip-silence dialog: where its value lives, its bounds and how it is shown.
struct StripSilenceRow {
    const char *key;
    QString label;
    QString unit;
    double lower;
    double upper;
    // Slider positions per unit: a fine scale where the value is continuous, 100 where it moves in
    // steps of 0.01.
    int sliderScale;
    // The field shows a decimal; else the whole number cut toward zero.
    bool decimal;
    double restoreValue;
    double InstrumentNotifier::*field;
    void (InstrumentNotifier::*setter)(double);
};

struct StripSilenceLayout {
    QString title;
    std::array<StripSilenceRow, 4> rows;
    // Names the dialog in the log line of a failed restore.
    QString logName;
};

const StripSilenceLayout &stripSilenceLayout(Daw daw);

// How a number field shows a value: the whole number cut toward zero ("-47", never "-0"), or the
// shortest decimal that reads back as the same number, always with a point ("1.5", "4.0").
QString stripSilenceFieldText(double value, bool decimal);

// What Enter in a row's field sets: none for text that is no number (or not-a-number); else the
// number kept within the row's bounds, fractions kept and never snapped to the slider's steps.
std::optional<double> stripSilenceTypedValue(const StripSilenceRow &row, const QString &text);

// Edits the four strip-silence values of one DAW live in the Import store. Cancel puts back the
// values of this opening; Save writes them to the preferences; a click outside (or Escape) leaves
// the edited values in the store unsaved.
class StripSilenceDialog : public PopupBackdrop {
    Q_OBJECT
public:
    static constexpr int kWidth = 550;
    static constexpr int kHeight = 390;
    static constexpr int kFieldWidth = 50;
    static constexpr int kRowGap = 10;

    StripSilenceDialog(Daw daw, const SettingsNeeds &needs, QWidget *parent = nullptr);

    Daw daw() const { return daw_; }
    QSlider *slider(int row) const { return rows_[row].slider; }
    QLineEdit *field(int row) const { return rows_[row].field; }
    // Still a route: not closed by a button, a click outside or Escape.
    bool isOpen() const { return open_; }

    void done(int result) override;

private:
    struct RowWidgets {
        QSlider *slider = nullptr;
        QLineEdit *field = nullptr;
    };

    // Sliders follow the store with their signals held, so a redraw never writes a rounded or
    // clamped value back.
    void redraw();
    void applySlider(int row, int position);
    void applyTyped(int row);
    void restoreDefaults();
    void cancel();
    QCoro::Task<> save();

    Daw daw_;
    const StripSilenceLayout &layout_;
    ProviderContainer &providers_;
    SettingsNeeds needs_;
    std::shared_ptr<InstrumentNotifier> store_;
    // The values at this opening, in row order, for Cancel.
    std::array<double, 4> backup_{};
    std::array<RowWidgets, 4> rows_{};
    Subscriptions subscriptions_;
    bool open_ = true;
    // The save started here: it goes with the dialog.
    TaskScope scope_;
};

} // namespace kavrin

/*
 * Edits four strip-silence values per DAW straight in the shared store, with one dialog class
 * driven by a table of rows. Each row holds member pointers to its store field and setter, so the
 * same loops serve both DAWs. A slider move or Enter in a field goes through the row's setter, and
 * the watch on the store then calls redraw(), which refills both widgets from the stored value.
 * Save copies the store to the preferences, while Cancel sends the values read at opening back
 * through the setters.
 */
#include "features/settings/internal/import/strip_silence_dialog.h"

#include "base/async/errors.h"
#include "base/async/task_scope.h"
#include "base/utils/log.h"
#include "features/settings/internal/import/settings_dialogs.h"
#include "features/settings/settings_needs.h"
#include "state/instrument_notifier.h"
#include "state/provider_container.h"
#include "state/providers.h"
#include "ui/controls/zelta_text_button.h"
#include "ui/shell/dialog_builder.h"
#include "ui/shell/navigator.h"
#include "ui/theme/zelta_font.h"
#include "ui/theme/zelta_theme.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace kavrin {

namespace {

// Positions per unit of the continuous sliders: fine enough that a drag leaves fractions.
constexpr int kFineScale = 10;
// With a range of 0 to 4 this gives positions 0 to 400, so position 150 stands for 1.5.
constexpr int kHundredths = 100;

// Row order matters: the dialog uses the same index for the row, its widgets and its backup value.
StripSilenceLayout makeLayout(Daw daw) {
    namespace key = importSettingKey;
    // The number before the two member pointers is what "Restore to default" sets. It is given
    // apart from the bounds, though it may equal one of them, as -96 does for the Pro Tools
    // threshold.
    if (daw == Daw::protools) {
        return {u"Strip silence settings - Pro Tools"_s,
                {{
                    {key::stripTreshold, u"Strip threshold"_s, u"db"_s, -96, 0, kFineScale, false,
                     -96, &InstrumentNotifier::stripTreshold, &InstrumentNotifier::setStripTreshold},
                    {key::stripDuration, u"Min strip duration"_s, u"ms"_s, 0, 4000, kFineScale, false,
                     4000, &InstrumentNotifier::stripDuration, &InstrumentNotifier::setStripDuration},
                    {key::clipStart, u"Clip start pad"_s, u"ms"_s, 0, 4000, kFineScale, false, 336,
                     &InstrumentNotifier::clipStart, &InstrumentNotifier::setClipStart},
                    {key::clipEnd, u"Clip end pad"_s, u"ms"_s, 0, 4000, kFineScale, false, 336,
                     &InstrumentNotifier::clipEnd, &InstrumentNotifier::setClipEnd},
                }},
                u"PT"_s};
    }
    return {u"Strip silence settings - Logic Pro"_s,
            {{
                {key::stripTresholdLogic, u"Threshold"_s, u"db"_s, -80, 0, kFineScale, false, -80,
                 &InstrumentNotifier::stripTresholdLogic, &InstrumentNotifier::setStripTresholdLogic},
                {key::minimunTime, u"Minimum time"_s, u"s"_s, 0, 4, kHundredths, true, 1.5,
                 &InstrumentNotifier::minimunTime, &InstrumentNotifier::setMinimunTime},
                {key::preAttack, u"Pre attack"_s, u"s"_s, 0, 4, kHundredths, true, 0.25,
                 &InstrumentNotifier::preAttack, &InstrumentNotifier::setPreAttack},
                {key::postRelease, u"Post release"_s, u"s"_s, 0, 4, kHundredths, true, 0.5,
                 &InstrumentNotifier::postRelease, &InstrumentNotifier::setPostRelease},
            }},
            u"Logic"_s};
}

// A value from elsewhere may lie outside the range or be no number at all; the slider then
// rests at the nearest end and the field still shows it.
int sliderPosition(const StripSilenceRow &row, double value) {
    // Bounds are scaled like the value, so the clamp works in slider positions. At scale 10 a
    // threshold of -47.26 becomes -472.6 and rounds to -473, and -200 stops at -960. Clamping
    // before rounding keeps infinities and huge numbers away from the integer conversion.
    const double lowest = row.lower * row.sliderScale;
    const double highest = row.upper * row.sliderScale;
    if (std::isnan(value)) {
        // NaN has to leave before the clamp, which would pass it through because every comparison
        // with it is false.
        return int(lowest);
    }
    return int(std::lround(std::clamp(value * row.sliderScale, lowest, highest)));
}

// The shared pointers are taken by value, so the task keeps the preferences and the store alive
// itself. The dialog is a plain pointer and relies on the task being owned by the dialog's scope.
QCoro::Task<> writeStripSilence(std::shared_ptr<Preferences> preferences, std::shared_ptr<InstrumentNotifier> store,
                                Daw daw, StripSilenceDialog *dialog, SettingsNeeds needs) {
    const StripSilenceLayout &layout = stripSilenceLayout(daw);
    try {
        // The on/off flag is saved along with the four values, although this dialog has no control
        // for it.
        preferences->setValue(QString::fromLatin1(importSettingKey::isStripSilenceActive), store->isStripSilenceActive);
        for (const StripSilenceRow &row : layout.rows) {
            // The value comes from the store and not from the widgets, so a typed fraction finer
            // than the slider's steps is saved unrounded.
            preferences->setValue(QString::fromLatin1(row.key), double((*store).*row.field));
        }
    } catch (const std::exception &error) {
        // A failed write ends the save here, before accept(), so this task does not close the
        // dialog.
        showSaveFailure(dialog, error, needs);
        co_return;
    }
    // A dialog that has already been closed must not be closed a second time with another result.
    if (dialog->isOpen()) {
        dialog->accept();
    }
}

// Finishes only when the dialog's route has been left, so a caller can await the whole visit.
// Without a root navigator or an anchor nothing opens and the task ends at once.
QCoro::Task<> showStripSilence(QWidget *anchor, SettingsNeeds needs, Daw daw) {
    Navigator *root = needs.navigatorKey.currentState();
    if (root == nullptr || anchor == nullptr) {
        co_return;
    }
    auto *dialog = new StripSilenceDialog(daw, needs, root);
    root->showPopup(dialog);
    co_await waitForRouteLeft(dialog);
}

} // namespace

// Both layouts are built once, on the first call, and live until the program ends. The dialog
// relies on this, as it keeps a reference to its layout and not a copy.
const StripSilenceLayout &stripSilenceLayout(Daw daw) {
    static const StripSilenceLayout proTools = makeLayout(Daw::protools);
    static const StripSilenceLayout logicPro = makeLayout(Daw::logicpro);
    return daw == Daw::protools ? proTools : logicPro;
}

QString stripSilenceFieldText(double value, bool decimal) {
    if (!std::isfinite(value)) {
        // Infinities and NaN are shown as words such as "inf", since they have no whole part to
        // cut.
        return QString::number(value);
    }
    if (decimal) {
        // The 'f' format never uses an exponent, so a text without a point is a whole number and
        // ".0" can be appended: 4 gives "4" and then "4.0".
        QString text = QString::number(value, 'f', QLocale::FloatingPointShortest);
        if (!text.contains(u'.')) {
            text += u".0"_s;
        }
        return text;
    }
    // Adding zero turns the -0 of a cut negative fraction into 0.
    return QString::number(std::trunc(value) + 0.0, 'f', 0);
}

// On the Pro Tools threshold row "-200" gives -96 and "-47.26" stays as typed. The conversion
// expects a point whatever the system's language, so "1,5" gives none.
std::optional<double> stripSilenceTypedValue(const StripSilenceRow &row, const QString &text) {
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    // "nan" parses successfully and would also survive the clamp, so it is refused here. "inf" is
    // let through and ends at the upper bound.
    if (!ok || std::isnan(value)) {
        return std::nullopt;
    }
    return std::clamp(value, row.lower, row.upper);
}

// The store is read through providers_, so providers_ must stay declared before store_ in the
// class.
StripSilenceDialog::StripSilenceDialog(Daw daw, const SettingsNeeds &needs, QWidget *parent)
    : PopupBackdrop(new DialogCard(12), parent), daw_(daw), layout_(stripSilenceLayout(daw)),
      providers_(needs.providers), needs_(needs), store_(providers_.read(instrumentNotifierProvider)) {
    setWindowTitle(layout_.title);
    // The backup is taken from the store before any control exists, so Cancel returns the exact
    // numbers, even ones the sliders cannot show.
    for (int i = 0; i < 4; ++i) {
        backup_[i] = (*store_).*layout_.rows[i].field;
    }

    content()->setObjectName(u"card"_s);
    DialogBuilder build(*this, {.spacing = 0, .size = QSize(kWidth, kHeight)});
    const ZeltaTheme &theme = build.theme();
    QWidget *card = build.card();
    QVBoxLayout *column = build.column();
    auto *title = new QLabel(layout_.title, card);
    title->setObjectName(u"title"_s);
    title->setTextFormat(Qt::PlainText);
    title->setFont(zeltaFont(20, QFont::DemiBold));
    column->addWidget(title);
    column->addStretch();

    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(kRowGap);
    for (int i = 0; i < 4; ++i) {
        const StripSilenceRow &row = layout_.rows[i];
        auto *label = new QLabel(row.label, card);
        label->setObjectName(u"label"_s + QString::number(i));
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        label->setFont(zeltaFont(13));
        auto *slider = new QSlider(Qt::Horizontal, card);
        slider->setObjectName(QString::fromLatin1(row.key));
        // The range is set before valueChanged is connected, so adjusting it cannot write to the
        // store. For the Pro Tools threshold it runs from -960 to 0.
        slider->setRange(sliderPosition(row, row.lower), sliderPosition(row, row.upper));
        // Keys move whole units where the slider is continuous, one step of 0.01 otherwise.
        slider->setSingleStep(row.decimal ? 1 : row.sliderScale);
        // A page step is ten key steps: 10 whole units on a continuous row, 0.1 on a decimal one.
        slider->setPageStep(10 * slider->singleStep());
        auto *field = new QLineEdit(card);
        field->setObjectName(QString::fromLatin1(row.key) + u"Field"_s);
        field->setFixedWidth(kFieldWidth);
        field->setAlignment(Qt::AlignCenter);
        auto *unit = new QLabel(row.unit, card);
        unit->setObjectName(u"unit"_s + QString::number(i));
        unit->setFont(zeltaFont(13));
        unit->setStyleSheet(u"color: %1"_s.arg(cssColor(theme.colorScheme.onSurfaceVariant)));
        grid->addWidget(label, i, 0);
        grid->addWidget(slider, i, 1);
        grid->addWidget(field, i, 2);
        grid->addWidget(unit, i, 3);
        rows_[i] = {slider, field};
        connect(slider, &QSlider::valueChanged, this, [this, i](int position) { applySlider(i, position); });
        // Only Enter applies typed text; until then the store does not know of it, and a redraw
        // replaces it.
        connect(field, &QLineEdit::returnPressed, this, [this, i] { applyTyped(i); });
    }
    grid->setColumnStretch(1, 1);
    column->addLayout(grid);
    column->addStretch();

    ZeltaTextButton *restore = build.button(u"restore"_s, u"Restore to default"_s, ZeltaTextButtonVariant::ghost,
                                            Sizes::sm, [this] { restoreDefaults(); });
    ZeltaTextButton *cancelButton =
        build.button(u"cancel"_s, u"Cancel"_s, ZeltaTextButtonVariant::secondary, Sizes::sm, [this] { cancel(); }, 100);
    ZeltaTextButton *saveButton = build.button(u"save"_s, u"Save"_s, ZeltaTextButtonVariant::primary, Sizes::sm,
                                               [this] { scope_.start(save()); }, 100);
    // Restoring is no answer to the dialog: it stands apart, at the left.
    build.addButtonRow({cancelButton, saveButton})->insertWidget(0, restore);

    providers_.watch(instrumentNotifierProvider, subscriptions_, [this] { redraw(); });
    // The controls were created without values, so this first call fills them from the store.
    redraw();
}

// The flag drops before the base class closes the dialog, so code running during the closing
// already sees isOpen() as false.
void StripSilenceDialog::done(int result) {
    open_ = false;
    PopupBackdrop::done(result);
}

void StripSilenceDialog::redraw() {
    for (int i = 0; i < 4; ++i) {
        const StripSilenceRow &row = layout_.rows[i];
        const double value = (*store_).*row.field;
        // With -47.26 stored the slider moves to -473; unblocked, that move would store -47.3.
        const QSignalBlocker hold(rows_[i].slider);
        rows_[i].slider->setValue(sliderPosition(row, value));
        rows_[i].field->setText(stripSilenceFieldText(value, row.decimal));
    }
}

// Position -473 at scale 10 stores -47.3, while the field shows "-47". The cast keeps the division
// from dropping the fraction.
void StripSilenceDialog::applySlider(int row, int position) {
    const StripSilenceRow &shown = layout_.rows[row];
    ((*store_).*shown.setter)(double(position) / shown.sliderScale);
}

void StripSilenceDialog::applyTyped(int row) {
    const StripSilenceRow &shown = layout_.rows[row];
    // Text that is no number leaves the store alone and stays in the field until the next redraw.
    if (const std::optional<double> value = stripSilenceTypedValue(shown, rows_[row].field->text())) {
        ((*store_).*shown.setter)(*value);
    }
}

// Changes only the store, so Cancel can still undo it and only Save makes it last.
void StripSilenceDialog::restoreDefaults() {
    for (const StripSilenceRow &row : layout_.rows) {
        ((*store_).*row.setter)(row.restoreValue);
    }
}

// An exception while putting values back is logged and not passed on, so the dialog closes either
// way.
void StripSilenceDialog::cancel() {
    try {
        for (int i = 0; i < 4; ++i) {
            ((*store_).*layout_.rows[i].setter)(backup_[i]);
        }
    } catch (const std::exception &error) {
        logDebug(u"Error in strip silence values restore from backup (%1): %2"_s.arg(layout_.logName, errorText(error)),
                 LogLevel::error);
    }
    reject();
}

QCoro::Task<> StripSilenceDialog::save() {
    return writeStripSilence(providers_.preferences(), store_, daw_, this, needs_);
}

QCoro::Task<> showStripSilenceOverlay(QWidget *anchor, SettingsNeeds needs) {
    return showStripSilence(anchor, needs, Daw::protools);
}

QCoro::Task<> showStripSilenceLogicOverlay(QWidget *anchor, SettingsNeeds needs) {
    return showStripSilence(anchor, needs, Daw::logicpro);
}

} // namespace kavrin

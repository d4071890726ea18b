/*
 * Builds the audio format card for the selected format, with the controls that the current DAW,
 * the format's type and the includeMaster setting call for. rebuild() reads the stores, makes a
 * whole new card and swaps it for the old one; the controls write straight into the format model
 * or the export data and then call the owner's refresh_. The card's body reports its width, and a
 * new width queues another rebuild, as the pickers get their width when made.
 */
#include "features/export/internal/multiple_buttons_row.h"
#include "features/export/internal/print_format_rules.h"
#include "features/export/internal/print_settings_card.h"
#include "features/kit/settings_card.h"
#include "features/kit/settings_picker.h"
#include "features/kit/settings_toggle.h"
#include "state/providers.h"
#include "ui/controls/zelta_checkbox.h"
#include "ui/shell/app_context.h"
#include "ui/theme/zelta_font.h"
#include "ui/theme/zelta_theme.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMetaObject>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace kavrin {

namespace {

// The dialog's card body before it has been laid out once.
constexpr int kNominalBodyWidth = 720;
constexpr int kPickerGap = 16;
constexpr int kPickersPerRow = 3;

// Every DAW but Pro Tools takes the other branch in rebuild(), with Normalize and the option check
// boxes.
bool sessionIsProTools(AppContext &context) {
    return context.providers.read(utilityStatesProvider)->currentDaw == Daw::protools;
}

QFrame *divider(QWidget *parent) {
    auto *line = new QFrame(parent);
    line->setObjectName(u"divider"_s);
    line->setFixedHeight(1);
    line->setStyleSheet(u"background-color: %1;"_s.arg(cssColor(appTheme(parent).separatorLine)));
    return line;
}

// A Logic option: its check box, then its label.
QWidget *labelledCheckbox(const QString &label, bool value, std::function<void()> onToggle, QWidget *parent) {
    auto *item = new QWidget(parent);
    item->setObjectName(u"logicOption"_s);
    auto *row = new QHBoxLayout(item);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    // The new state the box reports is ignored: onToggle flips the model's own value, and the next
    // rebuild sets the box from that.
    auto *box = new ZeltaCheckbox(value, [onToggle](bool) { onToggle(); }, item);
    box->setAccessibleName(label);
    auto *text = new QLabel(label, item);
    text->setFont(zeltaFont(13));
    row->addWidget(box);
    row->addWidget(text);
    return item;
}

} // namespace

// The card's child: reports the width its card gives it, since the pickers are built for a width.
class PrintAudioFormatSection::Body : public QWidget {
public:
    Body(PrintAudioFormatSection *section, QWidget *parent) : QWidget(parent), section_(section) {}

protected:
    void resizeEvent(QResizeEvent *event) override {
        QWidget::resizeEvent(event);
        section_->bodyWidthChanged(width());
    }

private:
    PrintAudioFormatSection *section_;
};

PrintAudioFormatSection::PrintAudioFormatSection(AppContext &context, std::function<void()> refresh, QWidget *parent)
    : QWidget(parent), context_(context), refresh_(std::move(refresh)) {
    setObjectName(u"printAudioFormatSection"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    rebuild();
}

// Keeps resizing and rebuilding from chasing each other: the width is stored before the rebuild is
// queued, so when the new body is laid out at that same width, the call ends at the first check. A
// width of 0 or less is ignored and the last good one stays.
void PrintAudioFormatSection::bodyWidthChanged(int width) {
    if (width <= 0 || width == bodyWidth_) {
        return;
    }
    bodyWidth_ = width;
    // Not inside the layout pass that resized the body.
    QMetaObject::invokeMethod(this, &PrintAudioFormatSection::rebuild, Qt::QueuedConnection);
}

// Can run while a control of the old card is still handling its click, so the old card is replaced
// first and deleted later. With no formats the body stays empty, but the card and its button row
// are still made.
void PrintAudioFormatSection::rebuild() {
    ProviderContainer &providers = context_.providers;
    const auto list = providers.read(exportAudioFormatsProvider);
    const auto selected = providers.read(selectedAudioFormatIndexProvider);
    const auto data = providers.read(exportProvider);
    const int count = int(list->formats().size());
    // A recalled session may bring fewer formats than the index left by an earlier opening.
    if (count > 0) {
        // Must come before the list is indexed below and before the button row is built, as both
        // use this stored index.
        selected->setValue(clampedFormatIndex(selected->value(), count));
    }
    const int index = selected->value();
    const bool proTools = sessionIsProTools(context_);
    // Each control refreshes the dialog from inside its own handler; copies keep that call safe
    // while the rebuild replaces the control.
    const auto refresh = [section = QPointer<PrintAudioFormatSection>(this)] {
        if (section && section->refresh_) {
            const auto call = section->refresh_;
            call();
        }
    };

    auto *body = new Body(this, nullptr);
    body->setObjectName(u"audioFormatBody"_s);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    if (count > 0) {
        const std::shared_ptr<MultipleAudioFormatModel> format = list->formats()[std::size_t(index)];
        const int width = bodyWidth_ > 0 ? bodyWidth_ : kNominalBodyWidth;
        // Two gaps of 16 are taken off and the rest is split in three: 720 gives (720 - 32) / 3 =
        // 229, and 3 * 229 + 32 = 719 fits. Below a width of 392 the minimum of 120 holds instead,
        // and three pickers no longer fit side by side.
        const int pickerWidth = std::max(120, (width - (kPickersPerRow - 1) * kPickerGap) / kPickersPerRow);

        std::vector<QWidget *> pickers;
        // The callbacks hold the format itself, not its index, so a pick reaches the same model
        // even if the list has changed meanwhile.
        pickers.push_back(new SettingsPicker<AudioFormat>(
            u"Type"_s, format->audioFormat,
            {{AudioFormat::wav, u"WAV"_s}, {AudioFormat::aiff, u"AIF"_s}, {AudioFormat::mp3, u"MP3"_s}},
            [format, refresh](const AudioFormat &value) {
                format->audioFormat = value;
                // Assigning the field tells no one, so the listeners are notified by hand before
                // the refresh.
                format->notifyListeners();
                refresh();
            },
            pickerWidth));
        // An MP3 gets a quality picker in place of the bit depth. The two are separate fields and
        // the type picker writes neither, so each keeps its own value while the other is shown.
        if (format->audioFormat == AudioFormat::mp3) {
            pickers.push_back(new SettingsPicker<MP3Quality>(
                u"MP3 quality"_s, format->mp3Quality,
                {{MP3Quality::low, u"Low (128 kbps)"_s},
                 {MP3Quality::medium, u"Medium (192 kbps)"_s},
                 {MP3Quality::high, u"High (320 kbps)"_s}},
                [format, refresh](const MP3Quality &value) {
                    format->mp3Quality = value;
                    format->notifyListeners();
                    refresh();
                },
                pickerWidth));
        } else {
            auto *bitDepth = new SettingsPicker<int>(
                u"Bit depth"_s, format->bitDepth,
                {{16, bitDepthLabel(16)}, {24, bitDepthLabel(24)}, {32, bitDepthLabel(32)}},
                [format, refresh](const int &value) {
                    format->setBitDepth(value);
                    refresh();
                },
                pickerWidth);
            // A depth taken from the session that no entry offers stays as it is until a pick.
            if (bitDepth->currentIndex() < 0) {
                bitDepth->box()->setText(bitDepthLabel(format->bitDepth));
            }
            pickers.push_back(bitDepth);
        }
        if (!proTools) {
            pickers.push_back(new SettingsPicker<Normalize>(
                u"Normalize"_s, format->normalize,
                {{Normalize::off, u"Off"_s}, {Normalize::overload, u"Overload Protection"_s}, {Normalize::on, u"On"_s}},
                [format, refresh](const Normalize &value) {
                    format->normalize = value;
                    format->notifyListeners();
                    refresh();
                },
                pickerWidth));
        }
        // With Pro Tools this makes three pickers. Elsewhere there are three without the master
        // and four with it, and the fourth wraps onto a second line.
        if (proTools || data->includeMaster) {
            pickers.push_back(new SettingsPicker<int>(u"Sample rate"_s, shownSampleRate(format->sampleRate),
                                                      {{44100, u"44.1 kHz"_s},
                                                       {48000, u"48 kHz"_s},
                                                       {88200, u"88.2 kHz"_s},
                                                       {96000, u"96 kHz"_s},
                                                       {176400, u"176.4 kHz"_s},
                                                       {192000, u"192 kHz"_s}},
                                                      [format, refresh](const int &value) {
                                                          format->setSampleRate(value);
                                                          refresh();
                                                      },
                                                      pickerWidth));
        }
        auto *pickerRow = new QWidget(body);
        pickerRow->setObjectName(u"audioFormatPickers"_s);
        auto *wrap = new WrapLayout(pickerRow, kPickerGap, 12);
        wrap->setContentsMargins(0, 0, 0, 0);
        for (QWidget *picker : pickers) {
            wrap->addWidget(picker);
        }
        column->addWidget(pickerRow);

        const bool first = index == 0;
        // The line needs something below it: for a later format in Pro Tools neither the suffix
        // toggle nor the options are shown, so it is left out.
        if (first || !proTools) {
            column->addWidget(divider(body));
        }
        if (first) {
            // The suffix setting is kept in the export data, not in a format, so it appears with
            // the first format only.
            auto *suffix = new SettingsToggle(
                u"Add suffix format"_s, data->usePrefixSampleRate,
                [data, refresh](bool value) {
                    // Read when the run names its files; nothing watches it meanwhile.
                    data->usePrefixSampleRate = value;
                    refresh();
                },
                {}, pickerWidth, body);
            suffix->setObjectName(u"addSuffixFormat"_s);
            column->addWidget(suffix);
        }
        if (!proTools) {
            struct Option {
                QString label;
                bool value;
                void (MultipleAudioFormatModel::*toggle)();
                bool shown;
            };
            const bool master = data->includeMaster;
            // Without the master the first four are shown; with it, Include Audio Tail and Add to
            // Project remain, and 2nd Cycle Pass joins them when the method is online.
            const Option options[] = {
                {u"Include Audio Tail"_s, format->includeAudioTail, &MultipleAudioFormatModel::toggleIncludeTailLogic,
                 true},
                {u"Include Automations"_s, format->includeAutomations,
                 &MultipleAudioFormatModel::toggleIncludeAutomations, !master},
                {u"Add to Project"_s, format->addToProject, &MultipleAudioFormatModel::toggleAddToProject, true},
                {u"Bypass Effects"_s, format->bypassEffects, &MultipleAudioFormatModel::toggleBypassPlugins, !master},
                {u"2nd Cycle Pass"_s, format->bounceSecondCyclePass,
                 &MultipleAudioFormatModel::toggleBounceSecondCycleLogic, master && data->method == Method::online},
            };
            auto *optionRow = new QWidget(body);
            optionRow->setObjectName(u"logicOptions"_s);
            auto *optionWrap = new WrapLayout(optionRow, 16, 4);
            optionWrap->setContentsMargins(0, first ? 8 : 0, 0, 0);
            for (const Option &option : options) {
                if (!option.shown) {
                    continue;
                }
                // Copied out because options is a local array that is gone by the time the box is
                // clicked.
                const auto toggle = option.toggle;
                optionWrap->addWidget(labelledCheckbox(option.label, option.value,
                                                       [format, toggle, refresh] {
                                                           ((*format).*toggle)();
                                                           refresh();
                                                       },
                                                       optionRow));
            }
            column->addWidget(optionRow);
        }
    }

    // The button row reads the list and the selected index in its constructor, so it is made anew
    // with each card and shows the clamped index.
    auto *card = new PrintSettingsCard(u"Audio format"_s, body, new MultipleButtonsRow(context_, refresh), this);
    card->setObjectName(u"audioFormatCard"_s);
    if (card_ != nullptr) {
        // replaceWidget() hands back the old layout item, which the caller owns; deleting it does
        // not delete the old card itself.
        delete layout()->replaceWidget(card_, card);
        // Out of the layout but still a child of this widget, the old card would otherwise stay
        // visible until its deletion.
        card_->hide();
        // Later: the control whose handler asked for this rebuild is still on the stack.
        card_->deleteLater();
    } else {
        layout()->addWidget(card);
    }
    card_ = card;
}

} // namespace kavrin

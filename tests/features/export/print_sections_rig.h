#pragma once

// The two sections of the print settings dialog on a page of their own, with a refresh that
// rebuilds them the way the dialog does, counting its calls.

#include "../settings/settings_picker_input.h"
#include "features/export/internal/print_settings_card.h"
#include "features/kit/settings_picker.h"
#include "models/export/multiple_audio_format_model.h"
#include "prints_rig.h"
#include "ui/controls/zelta_checkbox.h"

#include <QVBoxLayout>

#include <algorithm>

namespace kavrin::test {

class PrintSectionsRig : public PrintsRig {
protected:
    // A format list of `rates.size()` formats told apart by their rate, with `selected` shown.
    void formats(const std::vector<int> &rates, int selected = 0) {
        formatList->clearQuietly();
        for (const int rate : rates) {
            formatList->addAudioF(MultipleAudioFormatModel::create({.sampleRate = rate}));
        }
        selectedIndex->setValue(selected);
    }

    void daw(Daw own) { utility->currentDaw = own; }

    PrintAudioFormatSection *openAudio() {
        audio = new PrintAudioFormatSection(context, [this] {
            ++refreshes;
            audio->rebuild();
        });
        return place(audio);
    }

    PrintFileSettingsSection *openFile(bool canChangeMaster = true, bool hasMutePrint = false) {
        file = new PrintFileSettingsSection(context, [this] {
            ++refreshes;
            file->rebuild();
        }, canChangeMaster, hasMutePrint);
        return place(file);
    }

    // The captions of the pickers shown now, in reading order.
    QStringList pickerCaptions(QWidget *section) const {
        std::vector<SettingsPickerWidget *> shown;
        for (auto *picker : section->findChildren<SettingsPickerWidget *>()) {
            if (picker->isVisibleTo(section)) {
                shown.push_back(picker);
            }
        }
        std::stable_sort(shown.begin(), shown.end(), [section](QWidget *a, QWidget *b) {
            const QPoint pa = a->mapTo(section, QPoint()), pb = b->mapTo(section, QPoint());
            return pa.y() != pb.y() ? pa.y() < pb.y() : pa.x() < pb.x();
        });
        QStringList captions;
        for (auto *picker : shown) {
            captions << picker->label();
        }
        return captions;
    }

    template <typename W>
    W *shown(QWidget *section, const QString &accessibleOrObjectName) const {
        for (auto *candidate : section->findChildren<W *>()) {
            if ((candidate->accessibleName() == accessibleOrObjectName ||
                 candidate->objectName() == accessibleOrObjectName) &&
                candidate->isVisibleTo(section)) {
                return candidate;
            }
        }
        return nullptr;
    }

    SettingsPickerWidget *picker(QWidget *section, const QString &caption) const {
        for (auto *candidate : section->findChildren<SettingsPickerWidget *>()) {
            if (candidate->label() == caption && candidate->isVisibleTo(section)) {
                return candidate;
            }
        }
        return nullptr;
    }

    // Opens the picker with a click and clicks the entry; then the page rebuilds.
    static void choose(SettingsPickerWidget *picker, const QString &entry) {
        test::clickPickerEntry(picker, entry);
        settle();
    }

    static QStringList entries(SettingsPickerWidget *picker) { return picker ? picker->itemLabels() : QStringList(); }

    std::shared_ptr<AudioFormatList> formatList = providers.read(exportAudioFormatsProvider);
    std::shared_ptr<ValueNotifier<int>> selectedIndex = providers.read(selectedAudioFormatIndexProvider);
    PrintAudioFormatSection *audio = nullptr;
    PrintFileSettingsSection *file = nullptr;
    int refreshes = 0;
};

} // namespace kavrin::test

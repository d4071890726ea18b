#pragma once

#include "base/async/task_scope.h"
#include "models/batch/zelta_session.h"
#include "models/export/location_model.h"
#include "state/provider_container.h"
#include "ui/shell/popup_backdrop.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class QLabel;

namespace kavrin {

class ExportDataModel;
class PrintAudioFormatSection;
class PrintFileSettingsSection;
class PrintSettingsCard;
class UtilityStates;
class ZeltaSpinner;
class ZeltaTextButton;
struct AppContext;

// Fixed for one opening of the print settings: whether Logic Pro's "Bounce in Master" may be
// changed, and whether some print of the session is in Mute mode.
struct PrintSettingsFlags {
    bool canChangeMaster = true;
    bool hasMutePrint = false;
};

// The steps before the dialog shows, on the stores: a first format when the list is empty, a
// location when the model has none, the session's depth and rate and the mix source for Pro Tools
// (the export outputs read started, not awaited, when none are known), then the master lock.
PrintSettingsFlags preparePrintSettings(AppContext &context, QWidget *anchor);

// The Location box's text, and whether it is the "no folder" text drawn dimmed.
struct LocationText {
    QString text;
    bool missing = false;
};
LocationText locationText(const std::optional<LocationModel> &location);

// The Samply button's label: "Open library" until a project is chosen, then its name.
QString samplyButtonText(const ExportDataModel &data);

// The DAW a session queued from the print settings belongs to. Both DAWs running follows the DAW
// the app works with, as every other reading of both does.
Daw printSessionDaw(const UtilityStates &utility);

// Queues the open session as the print settings leave it: the format list into the export model,
// a deep copy with the timeline recall and the formats, deep copies of the export outputs, the
// Logic Pro project path read after the copy, the entry replacing one with the same path.
// `logTag` begins the route-output log line.
QCoro::Task<> queueSessionForPrint(AppContext &context, QString logTag);

// The "Location" card: the output folder with "Choose", and the Samply project while Samply is on.
class LocationSettingsCard : public QWidget {
    Q_OBJECT
public:
    static constexpr int kBoxHeight = 40;
    static constexpr int kFolderLength = 48;
    static constexpr int kProjectLength = 32;

    LocationSettingsCard(AppContext &context, std::function<void()> refresh, QWidget *parent = nullptr);
    // Reads the export model and the link globals again.
    void rebuild();

    PrintSettingsCard *card() const { return card_; }

private:
    QCoro::Task<> chooseFolder();
    QCoro::Task<> openSamply();

    AppContext &context_;
    std::function<void()> refresh_;
    PrintSettingsCard *card_;
    QLabel *folder_;
    QLabel *samplyLabel_;
    ZeltaTextButton *samply_;
    // The folder and Samply choices: they go with the card.
    TaskScope scope_;
};

// "Print settings": the file, format and location cards over "Cancel", "Add to queue" and
// "Print". A click outside or Escape is "Cancel", which undoes nothing.
class PrintSettingsDialog : public PopupBackdrop {
    Q_OBJECT
public:
    static constexpr int kWidth = 800;
    static constexpr int kHeight = 800;
    static constexpr int kCardGap = 14;

    PrintSettingsDialog(QWidget *anchor, AppContext &context, PrintSettingsFlags flags, QWidget *parent = nullptr);

    PrintSettingsFlags flags() const { return flags_; }
    // The cards rebuild once the events in hand have run, however many changes asked for it.
    void refresh();
    // The format list into the export model without telling anyone, then every card.
    void rebuild();
    // "Print" or "Add to queue" is queuing the session; neither takes a press meanwhile.
    bool isWorking() const { return working_; }

private:
    QCoro::Task<> print();
    QCoro::Task<> addToQueue();
    void setWorking(ZeltaTextButton *pressed);
    void clearWorking();

    AppContext &context_;
    QPointer<QWidget> anchor_;
    PrintSettingsFlags flags_;
    Subscriptions watched_;
    bool rebuildPending_ = false;
    bool working_ = false;
    PrintFileSettingsSection *fileSection_;
    PrintAudioFormatSection *formatSection_;
    LocationSettingsCard *location_;
    ZeltaTextButton *cancel_;
    ZeltaTextButton *addToQueue_;
    ZeltaTextButton *print_;
    ZeltaSpinner *spinner_;
    // "Add to queue": it goes with the dialog. "Print" is not here: its run outlives the dialog.
    TaskScope scope_;
};

} // namespace kavrin

#pragma once

#include "base/async/task_scope.h"
#include "models/change_notifier.h"
#include "models/daw.h"
#include "state/app_module_controller.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class QHBoxLayout;
class QLabel;
class QVBoxLayout;

namespace kavrin {

struct AppContext;
class ZeltaSwitch;

// The session chooser a click on the session label opens.
enum class SessionChooser { none, proTools, logicPro, noDaw, all };
// The control at the right end of the session row.
enum class AppBarControl { none, routingSwitch, exportRefresh, moveTracks };
enum class SessionRow { opening, noSession, multiple, session };

// What the bar's rows depend on.
struct AppBarInputs {
    AppModule module = AppModule::import;
    bool ready = false;
    bool withoutRoutingSwitch = false;
    bool exportRefresh = false;
    QString sessionName;
    bool loading = false;
    double sessionSampleRateKHz = 0;
    QString sessionBitDepth;
    Daw currentDaw = Daw::protools;
    std::optional<RunningDaw> daw;
};

// What the bar shows for those inputs.
struct AppBarRows {
    // "Import settings" / "Export settings"; empty: an empty space of the same height.
    QString settingsLabel;
    SessionRow row = SessionRow::noSession;
    // The session row's text; empty when nothing shows.
    QString sessionText;
    bool labelClickable = false;
    SessionChooser chooser = SessionChooser::none;
    AppBarControl control = AppBarControl::none;
};

AppBarRows describeAppBar(const AppBarInputs &inputs);

// The top bar of the work pages: the current module's settings button, a divider, and the
// session row with the control the hosting page chose (the Routing switch with a refresh of the
// outputs, the Move-tracks switch, or a refresh that starts the Export module afresh).
class ZeltaAppBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kFirstRowHeight = 40;
    // Where the settings button's icon and the session label start, from the bar's left edge; the
    // pages start their content on the same line.
    static constexpr int kLeadingInset = 10;
    static const QString kMoveTracksTip;
    static const QString kMoveTracksLogicTip;

    explicit ZeltaAppBar(AppContext &context, bool ready = false, bool withoutRoutingSwitch = false,
                         bool exportRefresh = false, QWidget *parent = nullptr);

    // What the bar shows now.
    AppBarRows rows() const { return rows_; }
    // The actions behind the controls, as a click runs them; each completes when its stores and
    // preferences are written.
    void pressSettings();
    void clickSessionLabel();
    QCoro::Task<> turnRouting(bool value);
    QCoro::Task<> refreshOutputs();
    void refreshExport();
    QCoro::Task<> turnMoveTracks(bool value);

private:
    AppBarInputs inputs() const;
    void rebuild();
    void buildSessionRow(QHBoxLayout *row);
    QWidget *buildControl();

    AppContext &context_;
    bool ready_;
    bool withoutRoutingSwitch_;
    bool exportRefresh_;
    AppModule builtModule_ = AppModule::import;
    AppBarRows rows_;
    Subscriptions subscriptions_;
    QVBoxLayout *column_ = nullptr;
    QPointer<QWidget> content_;
    // What the bar's controls started (a read of the outputs, a settings screen): it goes with the bar.
    TaskScope scope_;
};

} // namespace kavrin

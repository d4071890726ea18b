/*
 * Assembles the export screen and connects it to its model. The constructor creates the model with
 * callbacks into the screen, stacks the app bar, the queued sessions and the main area in a
 * column, and leaves the model's start-up to the event loop. Once started, the model calls back,
 * and the screen rebuilds its app bar and begins watching the navigator for its own removal. The
 * utility state drives an overlay that comes and goes while export tracks are read. View, footer
 * and overlay overlap, so they are placed by hand on resize.
 */
#include "features/export/export_main.h"

#include "features/batch/batch_sessions.h"
#include "features/export/internal/bus_reading_overlay.h"
#include "features/export/internal/command_footer.h"
#include "features/export/internal/export_main_model.h"
#include "features/export/internal/export_main_view.h"
#include "features/export/internal/print_dialogs.h"
#include "features/export/internal/shortcut_prints.h"
#include "state/providers.h"
#include "ui/shell/app_context.h"
#include "ui/shell/navigator.h"
#include "ui/shell/widget_daw_view.h"
#include "ui/shell/zelta_app_bar.h"

#include <QTimer>
#include <QVBoxLayout>

namespace kavrin {

using namespace Qt::StringLiterals;

// The main area: the prints view, the footer on its bottom edge and the bus overlay over both.
class ExportMain::Area : public QWidget {
public:
    explicit Area(ExportMain &screen) : QWidget(&screen), screen_(screen) { setObjectName(u"exportArea"_s); }

protected:
    // The area has no layout of its own, so this is what keeps its children sized. It needs view_
    // and footer_ to exist, which the constructor sees to before the screen is shown.
    void resizeEvent(QResizeEvent *) override { screen_.layoutArea(); }

private:
    ExportMain &screen_;
};

ExportMain::ExportMain(AppContext &context, std::shared_ptr<ExportDataModel> data, bool openCreateCustomPrint,
                       std::optional<std::vector<RouteOutput>> routes, QWidget *parent)
    : QWidget(parent), context_(context) {
    // Has to be read before the next statement, which moves data away and leaves it null.
    const bool fromRecall = data != nullptr;
    model_ = ExportMainModel::create(context, std::move(data), openCreateCustomPrint, std::move(routes), {
        .dawView = [this] { return dawViewOf(context_, this); },
        .isReplaced = [this] { return isReplaced(); },
        .startedUp = [this] { startedUp(); },
        .addPrint = [this] { return showAddOrEditPrintDialog(this, context_, std::nullopt); },
        .shortcutPrint = [this](ShortcutPrintRequest request) -> QCoro::Task<> {
            // Two choices pick one of four dialogs: individual files or not, then Pro Tools or
            // Logic. The individual-files pair takes no solo setting, so isSetSoloExport counts
            // just for the other two. The lambda returns the dialog's task without awaiting it, so
            // it is no coroutine and its captures needn't outlive the call.
            if (request.individualFiles) {
                return request.proTools ? createCustomPrintFromShortcutMultipleFiles(this, context_)
                                        : createCustomPrintFromShortcutMultipleFilesLogic(this, context_);
            }
            return request.proTools ? createCustomPrintFromShortcut(this, context_, request.isSetSoloExport)
                                    : createCustomPrintFromShortcutLogic(this, context_, request.isSetSoloExport);
        },
    });
    setObjectName(u"ExportMain"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The queued sessions sit between the app bar and the print list.
    column->addWidget(new BatchSessions(batchNeeds(context_), this));
    area_ = new Area(*this);
    column->addWidget(area_, 1);
    view_ = new ExportMainView(context_, fromRecall, area_);
    footer_ = new CommandFooter(context_, u" "_s, area_);
    buildAppBar();

    subscriptions_.listen(context_.providers.read(utilityStatesProvider), [this] { updateBusOverlay(); });
    // Covers a reading already under way when the screen is built, for which no change need
    // follow.
    updateBusOverlay();
    // After the first frame, and only while the screen is still there.
    QTimer::singleShot(0, this, [this] { model_->startUp(); });
    // Runs before startUp(), which waits for the event loop.
    model_->sendModule();
    // The hook is optional and is skipped when unset.
    if (context_.perpetualCheckProtools) {
        context_.perpetualCheckProtools(this);
    }
}

ExportMain::~ExportMain() = default;

const std::shared_ptr<ExportDataModel> &ExportMain::data() const { return model_->data(); }
bool ExportMain::openCreateCustomPrint() const { return model_->openCreateCustomPrint(); }
const std::optional<std::vector<RouteOutput>> &ExportMain::routes() const { return model_->routes(); }
bool ExportMain::isReady() const { return model_->isReady(); }

// Looks for this screen among the navigator's routes; being covered by another route doesn't count
// as replaced, since its own is still listed. A screen outside a navigator counts as not replaced.
bool ExportMain::isReplaced() const {
    Navigator *navigator = navigatorOf(const_cast<ExportMain *>(this));
    if (navigator == nullptr) {
        return false;
    }
    const auto routes = navigator->routes();
    return std::none_of(routes.begin(), routes.end(), [this](const Navigator::Route &route) { return route.widget == this; });
}

void ExportMain::startedUp() {
    // Replaced screens are deleted later: their keys go at once, so a successor that starts up
    // meanwhile never finds more than its own three.
    if (Navigator *navigator = navigatorOf(this)) {
        // With this screen as the context object, the connection ends when the screen is
        // destroyed.
        connect(navigator, &Navigator::routesChanged, this, [this] {
            if (isReplaced()) {
                model_->unregisterHotkeys();
            }
        });
    }
    // The bar receives the model's readiness as a constructor argument, so a new one is built to
    // pick up the current value.
    buildAppBar();
}

// Serves both the first build and later replacements. The old bar is hidden at once because
// deleteLater() keeps it alive until the event loop runs, and index 0 keeps the new one above the
// queue. The cast relies on the constructor having installed a QVBoxLayout.
void ExportMain::buildAppBar() {
    if (!appBar_.isNull()) {
        appBar_->hide();
        appBar_->deleteLater();
    }
    appBar_ = new ZeltaAppBar(context_, model_->isReady(), true, true, this);
    static_cast<QVBoxLayout *>(layout())->insertWidget(0, appBar_);
}

// Called on every utility change, so it has to cope with repeats: the first call during a reading
// creates the overlay, later ones update its count, and the first after the reading removes it.
// Further calls then do nothing.
void ExportMain::updateBusOverlay() {
    const auto utility = context_.providers.read(utilityStatesProvider);
    if (utility->gettingExportTracks && busOverlay_.isNull()) {
        busOverlay_ = new BusReadingOverlay(clockOf(context_), utility->exportTrackCount, area_);
        busOverlay_->show();
        // A new overlay has no geometry yet and the area may not be resized soon, so it is placed
        // right away.
        layoutArea();
    } else if (utility->gettingExportTracks) {
        busOverlay_->setTrackCount(utility->exportTrackCount);
    } else if (!busOverlay_.isNull()) {
        busOverlay_->hide();
        busOverlay_->deleteLater();
        // The pointer would stay set until the deferred deletion happens. Clearing it now lets a
        // reading that starts in between get a fresh overlay instead of the one about to go.
        busOverlay_.clear();
    }
}

void ExportMain::layoutArea() {
    const QRect area = area_->rect();
    view_->setGeometry(area);
    // An invalid size hint has height -1, which is raised to 0. With a hint of 48 in an area 600
    // tall, the footer starts at 552.
    const int footerHeight = std::max(0, footer_->sizeHint().height());
    footer_->setGeometry(0, area.height() - footerHeight, area.width(), footerHeight);
    // The order of the raises sets the stacking: the footer goes above the view, then the overlay
    // above both.
    footer_->raise();
    if (busOverlay_) {
        busOverlay_->setGeometry(area);
        busOverlay_->raise();
    }
}

} // namespace kavrin

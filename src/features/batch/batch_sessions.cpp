/*
 * Supplies the export queue to the generic queue panel: what a row shows and what printing,
 * recalling and deleting do. The driver keeps no copy of the queue but reads the export session
 * store on each call, and the panel hears of changes through the driver's watch. Printing and
 * recalling are coroutines started in the driver's task scope, whose token ends their waits when
 * the panel goes. A recall reopens the session first and only then hands copied export data and
 * its routes to the Export screen.
 */
#include "features/batch/batch_sessions.h"

#include "base/utils/count_text.h"
#include "base/utils/log.h"
#include "features/batch/internal/queue_recall.h"
#include "features/batch/print_queue.h"
#include "models/batch/zelta_session.h"
#include "state/provider_container.h"
#include "state/providers.h"
#include "ui/controls/wrap_layout.h"
#include "ui/shell/error_presenter.h"
#include "ui/shell/session_services.h"
#include "ui/theme/line_icons.h"
#include "ui/theme/zelta_font.h"
#include "ui/theme/zelta_theme.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QPainter>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace kavrin {

namespace {

constexpr int kChipGap = 8;
// What the session name keeps when the chips wrap.
constexpr int kNameMinWidth = 120;

// An icon and one line of text, at most kChipWidth wide.
class ExportChip : public QWidget {
public:
    ExportChip(LineIcon icon, const QString &text, const QString &name, QWidget *parent)
        : QWidget(parent), icon_(icon) {
        setObjectName(name);
        setMaximumWidth(BatchSessions::kChipWidth);
        auto *line = new QHBoxLayout(this);
        // 8 of padding, the 14 wide icon and a gap of 4 come before the text. sizeHint and
        // paintEvent use the same numbers, so a change here has to be made there too.
        line->setContentsMargins(8 + 14 + 4, 3, 8, 3);
        label_ = new ElidedLabel(text, this);
        label_->setObjectName(u"chipText"_s);
        label_->setFont(zeltaFont(11));
        line->addWidget(label_);
    }
    QString text() const { return label_->fullText(); }
    // The text plus 34 of icon and padding, capped at kChipWidth: a 100 wide text gives 134, while
    // one of 180 would need 214, gets 200 and is elided. The 6 in the height are the top and
    // bottom margins.
    QSize sizeHint() const override {
        const QSize text = label_->sizeHint();
        return {std::min(BatchSessions::kChipWidth, text.width() + 8 + 14 + 4 + 8), text.height() + 6};
    }
    // Whole up to its widest: a row short of room wraps its chips rather than cutting them.
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const AppleHigTheme colors = appTheme(this);
        painter.setPen(Qt::NoPen);
        painter.setBrush(colors.controlFill);
        painter.drawRoundedRect(QRectF(rect()), 6, 6);
        // Centred by hand, as the icon is painted and not part of the layout: in a 20 high chip it
        // starts at 3.
        paintLineIcon(painter, icon_, QRectF(8, (height() - 14) / 2.0, 14, 14), colors.secondaryLabel);
    }

private:
    LineIcon icon_;
    ElidedLabel *label_;
};

// `owned` is the panel's: once it went, nothing goes on into it.
QCoro::Task<> printQueue(QWidget *panel, BatchNeeds needs, CancellationToken owned) {
    const Daw daw = currentQueueDaw(needs.providers);
    if (daw == Daw::logicpro) {
        // The returned value isn't used; the wait is there so that the project has been read
        // before the open session is queued below.
        co_await whileOwned(owned, requireService(needs.sessions.getLogicProjectPath, "getLogicProjectPath")());
    }
    // Queued before the print page opens, so that the open session is printed along with the rest.
    queueOpenExportSession(needs.providers, daw);
    co_await whileOwned(owned, showPrintQueue(panel, needs));
}

// `owned` is the panel's: once it went, the recall stops at its next wait and touches nothing of it.
QCoro::Task<> recallSession(QWidget *panel, BatchNeeds needs, ZeltaSessionExport entry, CancellationToken owned) {
    ProviderContainer &providers = needs.providers;
    // Outputs left from the session shown before are dropped first, so they can't mix with the
    // recalled ones.
    providers.read(routeOutputProvider)->routeOutputsExport.clear();
    startRecalling(needs);
    std::exception_ptr failure;
    // An exception is kept instead of leaving the coroutine, so success and failure both run
    // through the two calls at the end.
    try {
        co_await whileOwned(owned, openQueuedSession(needs.sessions, entry.sessionPath, entry.sessionName, entry.daw,
                                                     WhenShown::openAgain));
        // Copying the entry copies only the pointer to its data. The deep copy keeps later changes
        // on the Export screen out of the queued session; an entry without data opens an empty
        // model.
        const auto data = entry.data ? copyExportData(*entry.data) : ExportDataModel::create();
        std::vector<RouteOutput> routes;
        // The entry's own list of outputs wins. Failing that, the single output in the export data
        // becomes a list of one; with neither, the screen opens with an empty list and the recall
        // still counts as done.
        if (!entry.routeOutputs.empty()) {
            routes = entry.routeOutputs;
        } else if (data->routeOutput) {
            routes.push_back(*data->routeOutput);
        } else {
            logDebug(u"No route outputs to recall for "_s + entry.sessionName, LogLevel::info);
        }
        needs.openExportSession(data, std::move(routes));
    } catch (...) {
        failure = std::current_exception();
    }
    // The flag goes down however the recall ended, or the session poll would stop reporting
    // changed sessions; a failure is reported as the import twin's is.
    clearRecallingLater(needs);
    finishRecall(panel, needs, u"DEBUG EXPORT RECALL ERROR: "_s, failure);
}

} // namespace

ExportChips exportChips(const ZeltaSessionExport &session) {
    // These stay for whatever the session lacks; without export data all three are shown as they
    // are here.
    ExportChips chips{u"0 prints"_s, u"N/A"_s, u"N/A"_s};
    const ExportDataModel *data = session.data.get();
    if (data == nullptr) {
        return chips;
    }
    const auto &prints = data->prints();
    // Counts the selected prints, not all of them: 12 prints with 3 selected count as 3.
    const auto selected = std::count_if(prints.begin(), prints.end(), [](const auto &print) { return print->selected; });
    chips.prints = countText(selected, u"print"_s, u"prints"_s);
    if (data->location) {
        // The part after the last slash: "/Volumes/Audio/Stems" becomes "Stems".
        chips.location = data->location->isSessionFolder ? u"Session Folder"_s
                                                         : data->location->customDirectory.section(u'/', -1);
    }
    if (data->routeOutput) {
        chips.route = data->routeOutput->getDisplayName();
    }
    return chips;
}

namespace {

// The export queue: the export session store, "Print queue", a recall into the Export screen.
class ExportQueueDriver : public QueuePanelDriver {
public:
    explicit ExportQueueDriver(BatchNeeds needs) : needs_(std::move(needs)) {}

    QString actionLabel() const override { return u"Print queue"_s; }

    void watch(Subscriptions &subscriptions, std::function<void()> changed) override {
        needs_.providers.watch(exportSessionStateProvider, subscriptions, std::move(changed));
    }

    int queueLength() const override { return int(queue()->sessions.size()); }

    // The content is returned without a parent, so the caller has to take it over. `index` must be
    // below queueLength().
    QWidget *rowContent(int index, const AppleHigTheme &colors) override {
        const ZeltaSessionExport &session = queue()->sessions.at(index);
        auto *content = new QWidget;
        auto *line = new QHBoxLayout(content);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(8);
        auto *name = new ElidedLabel(session.sessionName, content);
        name->setObjectName(u"sessionName"_s);
        name->setFont(zeltaFont(13));
        name->setMinimumWidth(kNameMinWidth);
        // The name has the only stretch: it takes spare width and gives way first, down to
        // kNameMinWidth, after which the chips wrap.
        line->addWidget(name, 1);
        auto *separator = new QFrame(content);
        separator->setFixedSize(1, 16);
        // The line is nothing but the widget's background, which is painted in the palette's
        // colour only with this set.
        separator->setAutoFillBackground(true);
        QPalette palette = separator->palette();
        palette.setColor(QPalette::Window, colors.separatorLine);
        separator->setPalette(palette);
        line->addWidget(separator);
        // The chips take the room they need and go onto further lines when the row has too little.
        const ExportChips chips = exportChips(session);
        auto *chipBox = new QWidget(content);
        chipBox->setObjectName(u"chips"_s);
        auto *chipLines = new WrapLayout(chipBox, kChipGap, kChipGap);
        chipLines->addWidget(new ExportChip(LineIcon::printer, chips.prints, u"printsChip"_s, chipBox));
        chipLines->addWidget(new ExportChip(LineIcon::queueFolder, chips.location, u"locationChip"_s, chipBox));
        chipLines->addWidget(new ExportChip(LineIcon::route, chips.route, u"routeChip"_s, chipBox));
        line->addWidget(chipBox, 0, Qt::AlignVCenter);
        return content;
    }

    // The scope runs the task and its token goes into the coroutine, so destroying the driver with
    // its panel also ends the waits inside.
    void act(QueuePanel &panel) override { startOwned(scope_, needs_.errorPresenter, printQueue(&panel, needs_, scope_.token())); }

    void deleteAll(QueuePanel &) override { queue()->clearSessions(); }

    void recall(QueuePanel &panel, int index) override {
        const auto &sessions = queue()->sessions;
        // The queue may have shrunk since the row was built, so an index past its end is ignored.
        if (index < 0 || index >= int(sessions.size())) {
            return;
        }
        // The session is passed by value: deleting its row during the recall doesn't disturb it.
        startOwned(scope_, needs_.errorPresenter, recallSession(&panel, needs_, sessions[index], scope_.token()));
    }

    void deleteAt(QueuePanel &, int index) override { queue()->removeAt(index); }

private:
    // Read anew on each call, so the driver always works on the container's current store.
    std::shared_ptr<ExportSessionStateNotifier> queue() const {
        return needs_.providers.read(exportSessionStateProvider);
    }

    BatchNeeds needs_;
    // Declared after needs_ and so destroyed before it.
    TaskScope scope_;
};

} // namespace

BatchSessions::BatchSessions(BatchNeeds needs, QWidget *parent)
    : QueuePanel(std::make_unique<ExportQueueDriver>(needs), needs.clock, parent) {
    setObjectName(u"batchSessions"_s);
}

} // namespace kavrin

#pragma once

#include "base/async/errors.h"
#include "base/async/process_runner.h"
#include "engines/daw/automations/automations.h"
#include "engines/daw/daw_services.h"
#include "engines/services/system_info.h"
#include "fake_clock.h"
#include "fake_process_runner.h"
#include "features/export/exported_prints.h"
#include "features/export/internal/print_run.h"
#include "log_capture.h"
#include "models/export/export_data_model.h"
#include "models/export/print_model.h"
#include "platform/secret_store.h"
#include "run_task.h"
#include "state/preferences.h"
#include "state/providers.h"
#include "ui/controls/zelta_text_button.h"
#include "ui/shell/app_context.h"
#include "ui/shell/navigator.h"
#include "ui/shell/snack_bar.h"
#include "ui/shell/widget_daw_view.h"
#include "widget_harness.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace kavrin::test {

// Answers the serial number's pipeline, or fails it when `serial` is empty.
class SerialRunner final : public ProcessRunner {
public:
    QCoro::Task<std::optional<ProcessResult>> run(ProcessRequest) override {
        if (serial.isEmpty()) {
            co_return ProcessResult{1, {}, QStringLiteral("ioreg: no such device")};
        }
        co_return ProcessResult{0, serial + QStringLiteral("\n"), {}};
    }
    QString serial = QStringLiteral("C02TEST42");
};

// How the fake DAW treats a print, by its name.
enum class Play {
    writes,        // writes its file at once
    fails,         // throws "Pro Tools refused <name>"
    waitsForStop,  // bounces in real time until the stop arrives, then returns early
    failsOnStop,   // as waitsForStop, but the early end is a failure
    held,          // bounces in real time until the test releases it, then writes its file
    losesItsFile,  // reports a file that is not on disk
    writesNothing, // returns as done without a file, as a bounce that was never sent
};

struct Bounced {
    QString print;
    ExportDataModel *data;
    bool busy;
};

// The DAW's printing as far as the page sees it: each bounce is recorded with the data it was
// given and the busy flag at that moment; a real-time print polls the clock once a second.
struct FakeDaw {
    std::map<QString, Play> plays;
    std::vector<Bounced> bounces;
    bool released = false;
    QString folder;
    Clock *clock = nullptr;
    ProviderContainer *providers = nullptr;
};

class FakeAutomations final : public Automations {
public:
    explicit FakeAutomations(std::shared_ptr<FakeDaw> daw) : daw_(std::move(daw)) {}

    QCoro::Task<std::vector<TrackModel>> getSelectedTracks() override { co_return {}; }

    QCoro::Task<PrintResult> bounceMix(const PrintJob &job, CancellationToken stop) override {
        const std::shared_ptr<FakeDaw> daw = daw_;
        const QString name = job.name;
        const QString baseFileName = job.baseFileName;
        daw->bounces.push_back({name, dataOf(job), daw->providers->read(utilityStatesProvider)->busy});
        const Play play = daw->plays.contains(name) ? daw->plays.at(name) : Play::writes;
        if (play == Play::fails) {
            co_return PrintResult{.failure = QStringLiteral("Pro Tools refused ") + name};
        }
        // Without a mix source Pro Tools is sent no ExportMix at all.
        const bool noMixSource =
            !job.mixSource && daw->providers->read(utilityStatesProvider)->currentDaw == Daw::protools;
        if (play == Play::writesNothing || noMixSource) {
            co_return PrintResult{};
        }
        if (play == Play::waitsForStop || play == Play::failsOnStop) {
            while (!stop.isCancellationRequested()) {
                co_await daw->clock->delay(std::chrono::seconds(1));
            }
            if (play == Play::failsOnStop) {
                co_return PrintResult{.failure = QStringLiteral("Pro Tools stopped ") + name + QStringLiteral(" half-way")};
            }
            co_return PrintResult{};
        }
        if (play == Play::held) {
            while (!daw->released) {
                co_await daw->clock->delay(std::chrono::seconds(1));
            }
        }
        const QString path = daw->folder + QStringLiteral("/") + baseFileName + QStringLiteral("_") + name + QStringLiteral(".wav");
        QFile file(path);
        if (play == Play::losesItsFile) {
            file.remove();
        } else if (file.open(QIODevice::WriteOnly)) {
            file.write(QByteArray(64, 'a'));
        }
        co_return PrintResult{.paths = {path}};
    }

private:
    // The queued session's settings the job was made from, told by its base file name: each
    // queued session's is its own name.
    ExportDataModel *dataOf(const PrintJob &job) const {
        for (const ZeltaSessionExport &session : daw_->providers->read(exportSessionStateProvider)->sessions) {
            if (session.data && session.data->baseFileName == job.baseFileName) {
                return session.data.get();
            }
        }
        return nullptr;
    }

    std::shared_ptr<FakeDaw> daw_;
};

// The printing page's world: the queue in the container, a fake DAW that bounces each print as its
// name says, the DAW's output reads through the real readers over scripted answers, time on a
// manual fake clock, and the page on the export navigator.
struct PrintingPageRig {
    PrintingPageRig() {
        context.clock = &clock;
        context.systemInfo = &systemInfo;
        context.secrets = &secrets;
        daw->folder = folder.path();
        daw->clock = &clock;
        daw->providers = &container;
        context.automations = [this] { return std::make_unique<FakeAutomations>(daw); };
        SessionServices &sessions = context.sessions;
        sessions.openSession = [this](QString path, Daw) -> QCoro::Task<> {
            opened << path;
            shown = path;
            // The session poll then reports the session by its file's name.
            container.read(sessionInfoProvider)->setSessionName(QFileInfo(path).completeBaseName());
            co_return;
        };
        // A copy: a member named in co_return is moved from, and the fake would forget it.
        sessions.shownSession = [this](Daw) -> QCoro::Task<QString> { co_return QString(shown); };
        sessions.focusZelta = [this]() -> QCoro::Task<> {
            ++focuses;
            co_return;
        };
        sessions.sendBrevoEvent = [](QString, QString) -> QCoro::Task<> { co_return; };
        // The DAW's outputs come through the real readers, as the app wires them: the export read
        // answers "Main" and "Bus 3-4", the import pages nothing, so a run that reads the wrong
        // list is left without a mix source.
        dawScripts.onContaining(QStringLiteral("osascript"), QStringLiteral("kavrin:ioSetupExport")).result.stdErr =
            QStringLiteral("Checked.\nActive. Main\nStereo\n@@@Zelta@@@\nChecked.\nActive. Bus 3-4\nStereo\n");
        dawScripts.on(QStringLiteral("osascript"));
        dawScripts.on(QStringLiteral("pgrep"));
        context.getOutputs = [this](QWidget *view) { return readDawOutputs(context, view); };
        container.read(routeOutputProvider)->routeOutputsExport = {RouteOutput{QStringLiteral("Out 1-2"), QStringLiteral("out")}};
        navigator.push(new QWidget);
        navigator.resize(980, 640);
    }

    ~PrintingPageRig() {
        // A run still waiting on the clock ends with its page's world.
        container.read(printCancelledProvider)->setValue(true);
        for (int i = 0; i < 50 && clock.nextDueIn(); ++i) {
            clock.advance(*clock.nextDueIn());
            QCoreApplication::processEvents();
        }
    }

    // `selected`: the ticked prints; none: every print.
    std::shared_ptr<ExportDataModel> queue(const QString &session, const QStringList &prints,
                                           const std::optional<QStringList> &selected = std::nullopt) {
        auto data = ExportDataModel::create();
        data->baseFileName = session;
        for (const QString &name : prints) {
            PrintModel::Args args;
            args.name = name;
            args.selected = !selected || selected->contains(name);
            data->addPrint(PrintModel::create(args));
        }
        const auto queue = container.read(exportSessionStateProvider);
        queue->addSession(ZeltaSessionExport({.daw = Daw::protools,
                                              .data = data,
                                              .sessionName = session,
                                              .sessionPath = QStringLiteral("/Sessions/") + session + QStringLiteral(".ptx")}));
        return queue->sessions.back().data;
    }

    // The DAW's scripts, unless a test put its own in place before.
    void useDawScripts(ProcessRunner &scripts) {
        if (!container.isCreated(dawServicesProvider)) {
            container.overrideWith(dawServicesProvider,
                                   std::make_shared<DawServices>(DawServices{
                                       .clock = clock, .processes = scripts, .applications = applications.path()}));
        }
    }

    ExportedPrints *open() {
        useDawScripts(dawScripts);
        container.read(utilityStatesProvider)->setBusy(true);
        page = new ExportedPrints(context, true);
        navigator.push(page);
        showForInput(navigator);
        run = page->state();
        return page;
    }

    // Turns the event loop until `condition` holds, passing each short pause (the settle wait, a
    // real-time print's poll, a snack bar's time) as soon as nothing else moves, while longer
    // limits (PTSL's, Samply's) stay far off.
    bool runUntil(const std::function<bool()> &condition) {
        const auto pauseAsked = [&] {
            const auto next = clock.nextDueIn();
            return next && *next < std::chrono::seconds(5);
        };
        while (!condition()) {
            if (!spinUntil([&] { return condition() || pauseAsked(); })) {
                return false;
            }
            // A moment for answers on real sockets first: virtual time never outruns them, so
            // PTSL's limits pass no sooner than they would for real.
            QTest::qWait(20);
            if (!condition() && pauseAsked()) {
                clock.advance(*clock.nextDueIn());
            }
        }
        return true;
    }
    bool runToEnd() {
        const bool ended = runUntil([&] { return !run->runLive(); });
        QCoreApplication::processEvents();
        return ended;
    }
    bool bouncing(const QString &print) {
        return runUntil([&] { return !daw->bounces.empty() && daw->bounces.back().print == print; });
    }

    QWidget *footer() const { return page->findChild<QWidget *>(QStringLiteral("exportedPrintsFooter")); }
    QString footerStatus() const { return footer()->findChild<QLabel *>(QStringLiteral("footerStatus"))->text(); }
    QStringList footerButtons() const {
        QStringList labels;
        for (auto *button : footer()->findChildren<ZeltaTextButton *>()) {
            labels << button->label();
        }
        return labels;
    }
    void click(const QString &label) {
        QCoreApplication::processEvents();
        ZeltaTextButton *button = footer()->findChild<ZeltaTextButton *>(label);
        ASSERT_NE(button, nullptr) << label.toStdString();
        QTest::mouseClick(button, Qt::LeftButton);
        QCoreApplication::processEvents();
    }
    QString snackText() const {
        const QLabel *bar = shownSnackBar(&navigator);
        return bar ? bar->text() : QString();
    }
    QStringList bounced() const {
        QStringList names;
        for (const Bounced &call : daw->bounces) {
            names << call.print;
        }
        return names;
    }
    bool busy() { return container.read(utilityStatesProvider)->busy; }
    // Pro Tools shows the queued session of that name.
    void showing(const QString &session) {
        shown = QStringLiteral("/Sessions/") + session + QStringLiteral(".ptx");
        container.read(sessionInfoProvider)->setSessionName(session);
    }
    // Each session card's status chip, in queue order.
    QStringList sessionChips() const {
        QStringList chips;
        for (const QWidget *card : page->findChildren<QWidget *>(QStringLiteral("batchSessionCard"))) {
            const auto *chip = card->findChild<QLabel *>(QStringLiteral("sessionStatusChip"));
            chips << (chip ? chip->text() : QString());
        }
        return chips;
    }
    QString sessionFailure(int index) const {
        const auto cards = page->findChildren<QWidget *>(QStringLiteral("batchSessionCard"));
        const auto *reason = index < cards.size() ? cards[index]->findChild<QLabel *>(QStringLiteral("sessionFailure")) : nullptr;
        return reason ? reason->text() : QString();
    }

    QTemporaryDir folder;
    QTemporaryDir applications;
    FakeProcessRunner dawScripts;
    ProviderContainer container{std::make_shared<MemoryPreferences>()};
    AppContext context{container};
    FakeClock clock{FakeClock::Mode::manual};
    SerialRunner serials;
    SystemInfo systemInfo{serials, Paths{}};
    MemorySecretStore secrets;
    std::shared_ptr<FakeDaw> daw = std::make_shared<FakeDaw>();
    QStringList opened;
    // The session file Pro Tools shows.
    QString shown;
    int focuses = 0;
    // The export reads of I/O Setup so far.
    int outputReads() const {
        return int(std::count_if(dawScripts.calls().begin(), dawScripts.calls().end(), [](const ProcessRequest &call) {
            return call.args.join(QStringLiteral(" ")).contains(QStringLiteral("kavrin:ioSetupExport"));
        }));
    }
    LogCapture log;
    Navigator navigator{&context.exportNavigatorKey};
    ExportedPrints *page = nullptr;
    std::shared_ptr<ExportedPrintsState> run;
};

} // namespace kavrin::test

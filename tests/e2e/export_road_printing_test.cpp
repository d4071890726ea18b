#include "app/app_screens.h"
#include "app/session_services_wiring.h"
#include "engines/daw/automations/automations_factory.h"
#include "engines/daw/daw_services.h"
#include "models/export/export_data_model.h"
#include "models/export/print_model.h"
#include "engines/repositories/local_server_repository.h"
#include "engines/repositories/manager_client.h"
#include "engines/services/posthog_client.h"
#include "engines/services/samply_client.h"
#include "fake_file_dialogs.h"
#include "fake_tools.h"
#include "features/export/internal/add_or_edit_print_dialog.h"
#include "features/export/internal/batch_session_card.h"
#include "features/export/export_main.h"
#include "features/export/exported_prints.h"
#include "features/export/internal/print_picker.h"
#include "features/export/internal/print_settings_dialog.h"
#include "features/session/session_dialogs.h"
#include "features/kit/settings_picker.h"
#include "local_server_child.h"
#include "log_capture.h"
#include "platform/secret_store.h"
#include "ptsl_sim.h"
#include "recording_global_hotkeys.h"
#include "recording_notifications.h"
#include "run_task.h"
#include "services_sim.h"
#include "ui/controls/zelta_text_button.h"
#include "ui/shell/app_context.h"
#include "ui/shell/app_shell.h"
#include "ui/shell/navigator.h"
#include "ui/shell/widget_daw_view.h"
#include "ui/theme/zelta_tile.h"
#include "short_waits_clock.h"
#include "state/preferences.h"
#include "state/providers.h"
#include "state/samply_token.h"
#include "printing_road.h"
#include "widget_harness.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using test::PrintingRoad;

// Two prints made on session Alpha (one in the print dialog, one by hot key), two audio formats, a
// folder of the user's and a Samply project; Alpha queued with "Add to queue", Beta opened from the
// chooser that follows, printed with "Print". The printing page opens and bounces both sessions:
// the files land in the folder under the names the app gave them, Samply holds the same bytes, the
// cards end Completed and the app is no longer busy; the log never holds the token or the signed
// upload address.
TEST(ExportRoad, PrintsAQueuedAndAnOpenSessionIntoAFolderAndSamply) {
    PrintingRoad road;
    ASSERT_NE(road.waitForExportScreen(u"Alpha"_s), nullptr);

    ASSERT_NO_FATAL_FAILURE(road.createPrintInTheDialog(u"Low"_s, {u"Bass"_s, u"Vox"_s}));
    ASSERT_NO_FATAL_FAILURE(road.createPrintByHotKey(u"Drums"_s));

    PrintSettingsDialog *settings = road.openPrintSettings();
    ASSERT_NE(settings, nullptr);
    // A second format, an AIFF, beside the session's WAV.
    PrintingRoad::clickNamed(settings, u"addFormatButton"_s);
    PrintingRoad::clickNamed(settings, u"formatButton2"_s);
    ASSERT_TRUE(test::spinUntil([&] { return road.providers.read(selectedAudioFormatIndexProvider)->value() == 1; }));
    QPointer<SettingsPickerWidget> type;
    ASSERT_TRUE(test::spinUntil([&] {
        QWidget *pickers = PrintingRoad::child(settings, u"audioFormatPickers"_s);
        type = pickers == nullptr ? nullptr : pickers->findChildren<SettingsPickerWidget *>().value(0);
        return type && type->isVisible();
    }));
    type->choose(1);
    ASSERT_NO_FATAL_FAILURE(road.chooseOutputFolder(settings));
    // The Samply project, picked in the library.
    PrintingRoad::clickNamed(settings, u"samplyButton"_s);
    QWidget *library = nullptr;
    ASSERT_TRUE(test::spinUntil([&] {
        library = road.window.findChild<QWidget *>(u"samplyLibraryDialog"_s);
        return library != nullptr && library->isVisible() &&
               !library->findChildren<QWidget *>(u"samplyProject"_s).isEmpty();
    }));
    for (QWidget *project : library->findChildren<QWidget *>(u"samplyProject"_s)) {
        if (project->accessibleName() == u"First Album"_s) {
            PrintingRoad::click(project);
        }
    }
    PrintingRoad::click(PrintingRoad::child(library, u"confirm"_s));
    ASSERT_TRUE(test::spinUntil([&] {
        return road.providers.read(exportProvider)->samplyProjectID == test::ServicesSim::samplyProjectId();
    }));

    // "Add to queue", then the next session from the chooser it opens.
    road.files.answers.push_back(QStringList{road.betaPath});
    PrintingRoad::clickNamed(settings, u"addToQueue"_s);
    SessionChooserDialog *chooser = nullptr;
    ASSERT_TRUE(test::spinUntil([&] {
        chooser = road.window.findChild<SessionChooserDialog *>();
        return chooser != nullptr && chooser->isVisible();
    }));
    ASSERT_EQ(road.providers.read(exportSessionStateProvider)->sessions.size(), 1u);
    for (ZeltaTile *tile : chooser->tiles()) {
        if (tile->title().startsWith(u"Open existing session"_s)) {
            QTest::mouseClick(tile, Qt::LeftButton, {}, tile->rowRect().center());
        }
    }
    ASSERT_NE(road.waitForExportScreen(u"Beta"_s), nullptr);

    ASSERT_NO_FATAL_FAILURE(road.createPrintByHotKey(u"Guitars"_s));
    // Alpha's prints stay listed; only the new one is printed on Beta.
    ASSERT_NO_FATAL_FAILURE(road.untickPrints({u"Low"_s, u"Drums"_s}));
    settings = road.openPrintSettings();
    ASSERT_NE(settings, nullptr);
    ASSERT_NO_FATAL_FAILURE(road.chooseOutputFolder(settings));
    PrintingRoad::clickNamed(settings, u"print"_s);

    ExportedPrints *page = nullptr;
    ASSERT_TRUE(test::spinUntil([&] {
        Navigator *navigator = road.context.exportNavigatorKey.currentState();
        page = navigator == nullptr ? nullptr : qobject_cast<ExportedPrints *>(navigator->top().widget);
        return page != nullptr;
    }));
    const auto utility = road.providers.read(utilityStatesProvider);
    ASSERT_TRUE(test::spinUntil(
        [&] {
            const auto *status = page->findChild<QLabel *>(u"footerStatus"_s);
            return status != nullptr && status->text() == u"Bounce completed"_s && !utility->busy;
        },
        120s))
        << road.log.messages().mid(std::max<qsizetype>(0, road.log.messages().size() - 40)).join(u"\n"_s).toStdString();

    // Both sessions bounced into the folder, each print once per format.
    const auto &queue = road.providers.read(exportSessionStateProvider)->sessions;
    ASSERT_EQ(queue.size(), 2u);
    QStringList predicted;
    for (const ZeltaSessionExport &session : queue) {
        for (const auto &print : session.data->prints()) {
            if (print->selected) {
                for (const QString &path : print->paths) {
                    predicted << path;
                }
            }
        }
    }
    predicted.sort();
    QStringList onDisk;
    for (const QString &name : QDir(road.outputFolder).entryList(QDir::Files, QDir::Name)) {
        onDisk << road.outputFolder + u"/"_s + name;
    }
    EXPECT_EQ(onDisk, predicted);
    EXPECT_EQ(onDisk.size(), 6) << onDisk.join(u", "_s).toStdString() << "\n"
                                << road.log.messages().join(u"\n"_s).toStdString();

    // Samply holds each file's bytes.
    for (const QString &path : onDisk) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(road.services.samplyFile(test::ServicesSim::samplyProjectId(), QFileInfo(path).fileName()), file.readAll())
            << path.toStdString();
    }

    // Each card reads Completed once the page has drawn the run's end.
    const auto completedCards = [&] {
        int completed = 0;
        for (BatchSessionCard *card : page->findChildren<BatchSessionCard *>()) {
            for (QLabel *label : card->findChildren<QLabel *>()) {
                if (label->text() == u"Completed"_s) {
                    ++completed;
                    break;
                }
            }
        }
        return completed;
    };
    EXPECT_TRUE(test::spinUntil([&] { return completedCards() == 2; })) << completedCards();

    for (const QString &line : road.log.lines()) {
        EXPECT_FALSE(line.contains(test::ServicesSim::samplyToken())) << line.toStdString();
        EXPECT_FALSE(line.contains(u"signature="_s)) << line.toStdString();
    }
}

} // namespace
} // namespace kavrin

/*
 * Writes export categories and favourite prints to a preset file the user picks, and reads such a
 * file back. Both directions are coroutines that wait on a file dialog and then do their file work
 * without a further suspension. Problems travel as Failure: the two file helpers throw it, and the
 * loading side catches it once to put the file's name in front. The categories read go to the
 * caller, while the preset name and the favourite prints are set directly in shared state.
 */
#include "features/export/internal/export_presets.h"

#include "base/async/errors.h"
#include "base/utils/log.h"
#include "engines/daw/protools_data_ops/export_settings_local.h"
#include "state/providers.h"
#include "ui/platform/file_dialogs.h"
#include "ui/shell/app_context.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSaveFile>

using namespace Qt::StringLiterals;

namespace kavrin {

namespace {

QStringList presetExtensions() { return {QString::fromLatin1(exportPresetExtension)}; }

QString readPresetFile(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw Failure(u"it can't be read ("_s + file.errorString() + u")"_s);
    }
    return QString::fromUtf8(file.readAll());
}

// QSaveFile writes to a temporary file and replaces the target only in commit(), so a failure at
// any of the three steps leaves an existing preset as it was. The first step that fails stops the
// rest.
void writePresetFile(const QString &path, const QString &text) {
    QSaveFile file(path);
    const QByteArray bytes = text.toUtf8();
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        throw Failure(u"The export preset \"%1\" could not be saved: %2"_s.arg(QFileInfo(path).fileName(),
                                                                              file.errorString()));
    }
}

} // namespace

QCoro::Task<> saveExportSettingsTemplate(QWidget *over, AppContext &context) {
    ProviderContainer &providers = context.providers;
    const auto categories = providers.read(exportCategoriesProvider);
    const auto model = providers.read(exportProvider);
    const auto notifier = providers.read(instrumentNotifierProvider);
    // What is saved is what was confirmed when the user asked, whatever changes while the dialog is up.
    const QString text = exportPresetText(categories->categories(), *model);
    FileDialogs &dialogs = fileDialogsOf(context);
    const QPointer<QWidget> anchor(over);
    const std::optional<QString> chosen =
        co_await dialogs.saveFile(anchor.data(), notifier->exportPresetName.value_or(QString()), presetExtensions());
    if (!chosen) {
        co_return;
    }
    const QString path = exportPresetPath(*chosen);
    // Throws when the file can't be written, so the preset name below changes only once the file
    // is in place.
    writePresetFile(path, text);
    notifier->setExportPresetName(exportPresetName(*chosen));
    logDebug(u"Export preset saved: "_s + path);
}

QCoro::Task<ExportCategoryList> getExportSettingsTemplate(QWidget *over, AppContext &context) {
    ProviderContainer &providers = context.providers;
    FileDialogs &dialogs = fileDialogsOf(context);
    const QPointer<QWidget> anchor(over);
    const std::optional<QString> chosen = co_await dialogs.openFile(anchor.data(), presetExtensions());
    if (!chosen) {
        co_return ExportCategoryList{};
    }
    const QString fileName = QFileInfo(*chosen).fileName();
    std::optional<ExportPreset> preset;
    try {
        preset = readExportPreset(readPresetFile(*chosen));
    } catch (const Failure &failure) {
        throw Failure(u"\"%1\" could not be opened as an export preset: %2"_s.arg(fileName, failure.message()));
    }
    if (!preset) {
        logDebug(u"\"%1\" has no version: it is no export preset, nothing was loaded"_s.arg(fileName));
        co_return ExportCategoryList{};
    }
    providers.read(instrumentNotifierProvider)->setExportPresetName(exportPresetName(*chosen));
    if (preset->favoritePrints) {
        // The favourites were parsed along with the rest of the file; dump() turns them back into
        // JSON text, the form this call is given.
        getFavoritePrintsLocal(*providers.preferences(), *providers.read(utilityStatesProvider),
                               *providers.read(exportProvider), QString::fromStdString(preset->favoritePrints->dump()));
    }
    co_return std::move(preset->categories);
}

} // namespace kavrin

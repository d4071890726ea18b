/*
 * Opens Qt's file dialogs and hands back the user's choice as a coroutine result. The four
 * requests differ in file mode, name filter and a few settings; ask() does the shared work of
 * building the dialog, showing it, waiting for it to close and reading the choice. A dialog is
 * shown as a popup of the nearest navigator around the given widget, or opened by itself when
 * there is none. Cancelling and an empty choice both come back as nullopt.
 */
#include "ui/platform/file_dialogs.h"

#include "ui/shell/navigator.h"

#include <QDialog>
#include <QFileDialog>

#include <functional>

namespace kavrin {

namespace {

using namespace Qt::StringLiterals;

// The navigator the dialog becomes a route of: the nearest one around `over`.
Navigator *navigatorAround(QWidget *over) {
    // The walk starts at `over` itself, and a null `over` simply finds no navigator.
    for (QWidget *widget = over; widget != nullptr; widget = widget->parentWidget()) {
        if (auto *navigator = qobject_cast<Navigator *>(widget)) {
            return navigator;
        }
    }
    return nullptr;
}

// "Audio (*.wav *.WAV …)": both cases, for the file systems that tell them apart.
QString nameFilter(const QString &kind, const QStringList &extensions) {
    // For "Audio" with wav and flac the result is "Audio (*.wav *.WAV *.flac *.FLAC)".
    QStringList patterns;
    for (const QString &extension : extensions) {
        patterns << u"*."_s + extension.toLower() << u"*."_s + extension.toUpper();
    }
    return kind + u" ("_s + patterns.join(u' ') + u')';
}

class QtFileDialogs final : public FileDialogs {
public:
    QCoro::Task<std::optional<QStringList>> openFiles(QWidget *over, QStringList extensions) override {
        co_return co_await ask(over, QFileDialog::ExistingFiles, nameFilter(u"Audio"_s, extensions));
    }

    QCoro::Task<std::optional<QString>> openFile(QWidget *over, QStringList extensions) override {
        const std::optional<QStringList> chosen =
            co_await ask(over, QFileDialog::ExistingFile, nameFilter(u"Sessions"_s, extensions));
        if (!chosen) {
            co_return std::nullopt;
        }
        // ask() returns nullopt rather than an empty list, so there is a first element here and in
        // the other single-path requests.
        co_return chosen->first();
    }

    QCoro::Task<std::optional<QString>> saveFile(QWidget *over, QString proposedName, QStringList extensions) override {
        const QString suffix = extensions.isEmpty() ? QString() : extensions.first();
        const std::optional<QStringList> chosen = co_await ask(
            over, QFileDialog::AnyFile, nameFilter(u"Presets"_s, extensions), QFileDialog::AcceptSave,
            [&](QFileDialog &dialog) {
                // The suffix is the first extension listed; with an empty list it is empty and no
                // extension is added to the typed name.
                dialog.setDefaultSuffix(suffix);
                if (!proposedName.isEmpty()) {
                    dialog.selectFile(proposedName);
                }
            });
        if (!chosen) {
            co_return std::nullopt;
        }
        co_return chosen->first();
    }

    QCoro::Task<std::optional<QString>> chooseFolder(QWidget *over, QString startFolder) override {
        const std::optional<QStringList> chosen =
            co_await ask(over, QFileDialog::Directory, QString(), QFileDialog::AcceptOpen, [&](QFileDialog &dialog) {
                dialog.setOption(QFileDialog::ShowDirsOnly);
                if (!startFolder.isEmpty()) {
                    dialog.setDirectory(startFolder);
                }
            });
        if (!chosen) {
            co_return std::nullopt;
        }
        co_return chosen->first();
    }

private:
    // `prepare` is held by reference and is used before the first co_await, so the settings are in
    // place when the dialog appears.
    static QCoro::Task<std::optional<QStringList>> ask(QWidget *over, QFileDialog::FileMode mode, QString filter,
                                                        QFileDialog::AcceptMode acceptMode = QFileDialog::AcceptOpen,
                                                        const std::function<void(QFileDialog &)> &prepare = {}) {
        auto *dialog = new QFileDialog(over != nullptr ? over->window() : nullptr);
        dialog->setFileMode(mode);
        dialog->setAcceptMode(acceptMode);
        if (!filter.isEmpty()) {
            dialog->setNameFilter(filter);
        }
        if (prepare) {
            prepare(*dialog);
        }
        // The navigator deletes the dialog as it closes, so the choice is taken on the way out.
        auto chosen = std::make_shared<std::optional<QStringList>>();
        // The slot shares ownership of the result, which therefore outlives the dialog and can be
        // read after it has been deleted.
        QObject::connect(dialog, &QFileDialog::filesSelected, dialog,
                         [chosen](const QStringList &files) { *chosen = files; });
        if (Navigator *navigator = navigatorAround(over)) {
            navigator->showPopup(dialog);
        } else {
            // Accept and reject only hide a dialog, so it goes once it has finished.
            QObject::connect(dialog, &QDialog::finished, dialog, &QObject::deleteLater);
            dialog->open();
        }
        // From here on the dialog pointer must not be used; only the result code and the shared
        // choice are read.
        const int result = co_await waitForRouteLeft(dialog);
        // An accepted dialog that reported no files counts as cancelled.
        if (result != QDialog::Accepted || !chosen->has_value() || (*chosen)->isEmpty()) {
            co_return std::nullopt;
        }
        co_return std::optional<QStringList>(**chosen);
    }
};

} // namespace

// Fallback for implementations without a single-file dialog: it asks for several files and keeps
// the first, dropping the rest. The empty check is needed because an implementation of openFiles
// may complete with an empty list. QtFileDialogs overrides this with a dialog that allows one
// file.
QCoro::Task<std::optional<QString>> FileDialogs::openFile(QWidget *over, QStringList extensions) {
    const std::optional<QStringList> chosen = co_await openFiles(over, std::move(extensions));
    if (!chosen || chosen->isEmpty()) {
        co_return std::nullopt;
    }
    co_return chosen->first();
}

std::unique_ptr<FileDialogs> makeNativeFileDialogs() {
    return std::make_unique<QtFileDialogs>();
}

} // namespace kavrin

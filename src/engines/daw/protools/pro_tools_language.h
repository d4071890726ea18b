#pragma once

#include "base/async/process_runner.h"
#include "engines/daw/daw_view.h"
#include "state/provider_container.h"

#include <QCoroTask>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace kavrin {

// Which language Pro Tools will use, decided from macOS preferences (`defaults`) and the language
// folders of the installed Pro Tools, and the warning when that isn't English. One per run: the
// "warned once" flag lives here.
class ProToolsLanguageCheck : public std::enable_shared_from_this<ProToolsLanguageCheck> {
    struct Made {
        explicit Made() = default;
    };

public:
    // `applications` is where Pro Tools.app is looked for ("/Applications").
    static std::shared_ptr<ProToolsLanguageCheck> create(ProcessRunner &processes, QString applications);
    ProToolsLanguageCheck(Made, ProcessRunner &processes, QString applications);

    QCoro::Task<bool> isProToolsEnglish();
    QCoro::Task<bool> isProToolsRunning();
    // False when Pro Tools doesn't run; otherwise whether it isn't English.
    QCoro::Task<bool> shouldWarnProToolsNotEnglish();
    // At most one warning per run.
    QCoro::Task<> warnProToolsEnglishOnce(std::shared_ptr<DawView> context);
    // The gate of the Pro Tools import: warns on every call; true without a check unless the
    // running DAW (UtilityStates::daw) is Pro Tools alone.
    QCoro::Task<bool> ensureProToolsEnglish(std::shared_ptr<DawView> context, ProviderContainer &providers);
    QCoro::Task<bool> checkAndWarnProToolsEnglish(std::shared_ptr<DawView> context);

    QCoro::Task<std::optional<int>> readProToolsPreferredLanguage();
    QSet<QString> readProToolsAvailablePrimaries() const;
    QCoro::Task<QStringList> readPreferredLanguages();
    QCoro::Task<QString> readProToolsDevelopmentRegion();

    bool proToolsEnglishWarned() const { return proToolsEnglishWarned_; }

private:
    // "<applications>/Pro Tools.app"
    QString proToolsApp() const;

    ProcessRunner &processes_;
    QString applications_;
    bool proToolsEnglishWarned_ = false;
};

// The array `defaults` prints, as its entries in order.
QStringList languagesFromDefaults(const QString &text);
QString resolveEffectiveLanguage(const QStringList &preferred, const QSet<QString> &available,
                                 const QString &fallback);
bool isEnglishLangCode(const QString &code);
// Trimmed, lower case, cut at the first "-" or "_".
QString primarySubtag(const QString &code);

// Made from dawServicesProvider on first read.
extern const Provider<ProToolsLanguageCheck> proToolsLanguageProvider;

} // namespace kavrin

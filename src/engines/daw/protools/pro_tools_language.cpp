/*
 * Decides whether Pro Tools will come up in English and warns through the view if not. The sources
 * are asked in order: Pro Tools' own language preference, then the user's preferred languages
 * matched against the app's language folders, and last the app's development region. A source that
 * can't be read is logged or skipped and the next one decides. The coroutines hold a shared
 * pointer to the check, so it outlives their waits; the one thing they change in it is the
 * "warned" flag.
 */
#include "engines/daw/protools/pro_tools_language.h"

#include "base/async/errors.h"
#include "base/utils/log.h"
#include "engines/daw/daw_services.h"
#include "state/providers.h"
#include "state/utility_states.h"

#include <QFileInfo>

#include <exception>
#include <filesystem>
#include <system_error>

namespace kavrin {

using namespace Qt::StringLiterals;

namespace {

const QString defaultsProgram = u"defaults"_s;
const QString proToolsDomain = u"com.avid.ProTools"_s;

// A run with nothing to answer (no limit is set, so only a runner's own kill) counts as failed.
QCoro::Task<ProcessResult> runOrFail(ProcessRunner &processes, QString program, QStringList args) {
    // The program name is copied, not moved, because the failure text below still needs it.
    std::optional<ProcessResult> result =
        co_await processes.run(ProcessRequest{.program = program, .args = std::move(args)});
    if (!result) {
        throw Failure(program + u" gave no result"_s);
    }
    co_return *result;
}

QString argumentList(const QStringList &args) {
    return u"["_s + args.join(u", "_s) + u"]"_s;
}

} // namespace

// The constructor is public so that make_shared can reach it, but its private Made tag keeps
// others out. Each check is thus owned by a shared_ptr, without which shared_from_this would
// throw.
std::shared_ptr<ProToolsLanguageCheck> ProToolsLanguageCheck::create(ProcessRunner &processes, QString applications) {
    return std::make_shared<ProToolsLanguageCheck>(Made{}, processes, std::move(applications));
}

// The runner is kept by reference and has to outlive the check.
ProToolsLanguageCheck::ProToolsLanguageCheck(Made, ProcessRunner &processes, QString applications)
    : processes_(processes), applications_(std::move(applications)) {}

QString ProToolsLanguageCheck::proToolsApp() const {
    return applications_ + u"/Pro Tools.app"_s;
}

QCoro::Task<bool> ProToolsLanguageCheck::isProToolsEnglish() {
    const auto self = shared_from_this();
    // A stored number settles the matter without looking at the folders: 0 counts as English,
    // every other number as not English.
    if (const std::optional<int> preferred = co_await readProToolsPreferredLanguage()) {
        co_return *preferred == 0;
    }
    const QSet<QString> available = readProToolsAvailablePrimaries();
    // Nothing to choose from: an install we can't read never blocks the user.
    if (available.isEmpty()) {
        co_return true;
    }
    const QStringList preferred = co_await readPreferredLanguages();
    const QString fallback = co_await readProToolsDevelopmentRegion();
    // With preferred "de-DE", "en-US" and folders for en and fr, German is skipped and "en-US"
    // gives true. With "fr-FR" first the answer is false.
    co_return isEnglishLangCode(resolveEffectiveLanguage(preferred, available, fallback));
}

QCoro::Task<bool> ProToolsLanguageCheck::isProToolsRunning() {
    const auto self = shared_from_this();
    try {
        const ProcessResult result = co_await runOrFail(processes_, u"pgrep"_s, {u"Pro Tools"_s});
        // Only the output counts, not the exit code: no printed process id means not running. A
        // failed call is also taken as not running, so no warning follows from it.
        co_return !result.stdOut.trimmed().isEmpty();
    } catch (const std::exception &error) {
        logDebug(u"isProToolsRunning failed: "_s + errorText(error));
    }
    co_return false;
}

QCoro::Task<bool> ProToolsLanguageCheck::shouldWarnProToolsNotEnglish() {
    const auto self = shared_from_this();
    if (!co_await isProToolsRunning()) {
        co_return false;
    }
    co_return !co_await isProToolsEnglish();
}

QCoro::Task<> ProToolsLanguageCheck::warnProToolsEnglishOnce(std::shared_ptr<DawView> context) {
    const auto self = shared_from_this();
    if (proToolsEnglishWarned_) {
        co_return;
    }
    // The flag is set only after a check that didn't find English. While Pro Tools is in English,
    // each call checks again and can still warn later.
    if (!co_await checkAndWarnProToolsEnglish(std::move(context))) {
        proToolsEnglishWarned_ = true;
    }
}

QCoro::Task<bool> ProToolsLanguageCheck::ensureProToolsEnglish(std::shared_ptr<DawView> context,
                                                               ProviderContainer &providers) {
    const auto self = shared_from_this();
    if (providers.read(utilityStatesProvider)->daw != RunningDaw::proTools) {
        co_return true;
    }
    co_return co_await checkAndWarnProToolsEnglish(std::move(context));
}

QCoro::Task<bool> ProToolsLanguageCheck::checkAndWarnProToolsEnglish(std::shared_ptr<DawView> context) {
    const auto self = shared_from_this();
    if (co_await isProToolsEnglish()) {
        co_return true;
    }
    // Looked at after the wait, during which the view may have gone. Without a view there is no
    // dialog, but the answer stays false, so an import gated by it doesn't go ahead.
    if (!context || !context->mounted()) {
        co_return false;
    }
    co_await context->showProToolsEnglishDialog();
    co_return false;
}

QCoro::Task<std::optional<int>> ProToolsLanguageCheck::readProToolsPreferredLanguage() {
    const auto self = shared_from_this();
    try {
        const ProcessResult result = co_await runOrFail(
            processes_, defaultsProgram, {u"read"_s, proToolsDomain, u"ProToolsPreferredLanguage"_s});
        // `defaults` exits with an error when the key isn't set, so this is the ordinary case of
        // no stored preference.
        if (result.exitCode != 0) {
            co_return std::nullopt;
        }
        bool isInteger = false;
        const int value = result.stdOut.trimmed().toInt(&isInteger, 10);
        if (isInteger) {
            co_return value;
        }
    } catch (const std::exception &error) {
        logDebug(u"readProToolsPreferredLanguage failed: "_s + errorText(error));
    }
    co_return std::nullopt;
}

QSet<QString> ProToolsLanguageCheck::readProToolsAvailablePrimaries() const {
    const QString resources = proToolsApp() + u"/Contents/Resources"_s;
    QSet<QString> primaries;
    if (!QFileInfo(resources).isDir()) {
        return primaries;
    }
    const std::filesystem::path folder(resources.toStdString());
    std::error_code failed;
    // Entries only, links among them taken as they are (never followed into).
    std::filesystem::directory_iterator entry(folder, failed);
    // The error_code forms keep the walk from throwing, which a range-based for would do on a
    // failed step. After an error the names read so far are still returned.
    for (; !failed && entry != std::filesystem::directory_iterator(); entry.increment(failed)) {
        const QString name = QString::fromStdString(entry->path().filename().string());
        if (name.endsWith(u".lproj"_s)) {
            primaries.insert(primarySubtag(name.chopped(6)));
        }
    }
    if (failed) {
        logDebug(u"readProToolsAvailablePrimaries failed: "_s + QString::fromStdString(failed.message()));
    }
    return primaries;
}

QCoro::Task<QStringList> ProToolsLanguageCheck::readPreferredLanguages() {
    const auto self = shared_from_this();
    // Pro Tools' own language list comes before the global one (-g). The first list with an entry
    // wins; a failed or empty read moves on to the next.
    const QList<QStringList> sources{{u"read"_s, proToolsDomain, u"AppleLanguages"_s},
                                     {u"read"_s, u"-g"_s, u"AppleLanguages"_s}};
    for (const QStringList &args : sources) {
        try {
            const ProcessResult result = co_await runOrFail(processes_, defaultsProgram, args);
            if (result.exitCode != 0) {
                continue;
            }
            QStringList languages = languagesFromDefaults(result.stdOut);
            if (!languages.isEmpty()) {
                co_return languages;
            }
        } catch (const std::exception &error) {
            logDebug(u"readPreferredLanguages: "_s + argumentList(args) + u" failed: "_s + errorText(error));
        }
    }
    co_return QStringList{};
}

QCoro::Task<QString> ProToolsLanguageCheck::readProToolsDevelopmentRegion() {
    const auto self = shared_from_this();
    const QString english = u"en"_s;
    try {
        const ProcessResult result =
            co_await runOrFail(processes_, defaultsProgram,
                               {u"read"_s, proToolsApp() + u"/Contents/Info.plist"_s, u"CFBundleDevelopmentRegion"_s});
        if (result.exitCode == 0) {
            QString region = result.stdOut.trimmed();
            // An old-style region "English" must become "en": primarySubtag would give "english",
            // which isEnglishLangCode doesn't accept. An empty or unreadable region ends as "en"
            // too.
            if (!region.isEmpty() && region.compare(u"english"_s, Qt::CaseInsensitive) != 0) {
                co_return region;
            }
        }
    } catch (const std::exception &error) {
        logDebug(u"readProToolsDevelopmentRegion failed: "_s + errorText(error));
    }
    co_return english;
}

QStringList languagesFromDefaults(const QString &text) {
    QStringList languages;
    for (const QString &rawLine : text.split(u'\n')) {
        QString line = rawLine.trimmed();
        if (line.isEmpty() || line == u"("_s || line == u")"_s) {
            continue;
        }
        // The comma has to go before the quotes are tested, since `"en-US",` doesn't end with a
        // quote. Unquoted entries such as `de,` pass as well.
        line.remove(u',');
        line = line.trimmed();
        if (line.size() >= 2 && line.startsWith(u'"') && line.endsWith(u'"')) {
            line = line.mid(1, line.size() - 2);
        }
        if (!line.isEmpty()) {
            languages.append(line);
        }
    }
    return languages;
}

QString resolveEffectiveLanguage(const QStringList &preferred, const QSet<QString> &available,
                                 const QString &fallback) {
    for (const QString &code : preferred) {
        // `available` must hold primarySubtag forms. The whole preferred code is returned, so
        // "pt-BR" stays "pt-BR" when "pt" is there.
        if (available.contains(primarySubtag(code))) {
            return code;
        }
    }
    return fallback;
}

bool isEnglishLangCode(const QString &code) {
    const QString trimmed = code.trimmed();
    // An empty code counts as English, so an unknown language causes no warning.
    return trimmed.isEmpty() || primarySubtag(trimmed) == u"en"_s;
}

// "zh-Hans-CN" gives "zh", "pt_BR" gives "pt", and a code without a separator comes back whole.
QString primarySubtag(const QString &code) {
    const QString lower = code.trimmed().toLower();
    for (qsizetype i = 0; i < lower.size(); ++i) {
        if (lower[i] == u'-' || lower[i] == u'_') {
            return lower.left(i);
        }
    }
    return lower;
}

const Provider<ProToolsLanguageCheck> proToolsLanguageProvider(
    "proToolsLanguageProvider", [](ProviderContainer &container) {
        const std::shared_ptr<DawServices> services = container.read(dawServicesProvider);
        return ProToolsLanguageCheck::create(services->processes, services->applications);
    });

} // namespace kavrin

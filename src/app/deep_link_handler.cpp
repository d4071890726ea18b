/*
 * Takes a link apart and turns it into calls on a DeepLinkActions. Parsing comes first and throws
 * on a text without "://", even while the app is busy; only then is the busy state asked, once for
 * the whole link. The action words are then tried in a fixed order, and since they are matched by
 * containment, one link can set off several actions. Each awaited action ends before the next word
 * is tried.
 */
#include "app/deep_link_handler.h"

#include "base/async/errors.h"
#include "platform/secret_store.h"

#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>

namespace kavrin {

using namespace Qt::StringLiterals;

namespace {

const QString separator = u"://"_s;

} // namespace

DeepLink parseDeepLink(const QString &link) {
    const qsizetype start = link.indexOf(separator);
    if (start < 0) {
        throw Failure(u"A link without \"://\" can't be handled"_s);
    }
    DeepLink parsed;
    const qsizetype from = start + separator.size();
    const qsizetype second = link.indexOf(separator, from);
    parsed.remainder = second < 0 ? link.mid(from) : link.mid(from, second - from);
    const qsizetype queryOrFragment = parsed.remainder.indexOf(QRegularExpression(u"[?#]"_s));
    parsed.target = queryOrFragment < 0 ? parsed.remainder : parsed.remainder.left(queryOrFragment);

    // The query is split while still encoded and each value decoded afterwards, so "title=A%26B"
    // gives "A&B" instead of breaking at the ampersand.
    const QUrlQuery query(QUrl(link).query(QUrl::FullyEncoded));
    const auto value = [&query](const QString &key) {
        return query.queryItemValue(key, QUrl::FullyDecoded);
    };
    parsed.token = value(u"token"_s);
    parsed.name = value(u"name"_s);
    parsed.title = value(u"title"_s);
    parsed.message = value(u"message"_s);
    return parsed;
}

QString signInConfirmation() { return u"Sign in with the account of this link"_s; }
QString samplyTokenConfirmation() { return u"Connect the Samply account of this link"_s; }
QString logoutConfirmation() { return u"Log out of Kavrin"_s; }
QString stripSilenceConfirmation() { return u"Strip silence on the tracks selected in the DAW"_s; }

QCoro::Task<> handleDeepLink(DeepLinkActions &actions, QString link) {
    const DeepLink parsed = parseDeepLink(link);
    if (actions.isBusy()) {
        co_return;
    }
    const auto asks = [&parsed](const char *word) { return parsed.target.contains(QLatin1String(word)); };

    if (asks("samply") && co_await actions.confirm(samplyTokenConfirmation())) {
        co_await actions.storeSamplyToken(parsed.token);
        actions.invalidateSamplyProjects();
    }
    // The token is checked before the question, so a link without one never asks the user. A
    // refusal skips this action alone; the words below are still tried.
    if (asks("signin") && !parsed.token.isEmpty() && co_await actions.confirm(signInConfirmation())) {
        co_await actions.signInWithToken(parsed.token);
    }
    // Asked after the sign-in above has completed, so a link holding both words can sign in and
    // then open its module.
    if (asks("route") && actions.isSignedIn()) {
        if (parsed.name == u"import"_s) {
            co_await actions.showWindow();
            actions.showImportModule();
        } else if (parsed.name == u"export"_s) {
            co_await actions.showWindow();
            actions.showExportModule();
        }
    }
    if (asks("functions")) {
        if (parsed.name == u"stripSilence"_s) {
            if (co_await actions.confirm(stripSilenceConfirmation())) {
                if (actions.currentDaw() == Daw::protools) {
                    co_await actions.stripSilenceProTools();
                } else {
                    co_await actions.stripSilenceLogicPro();
                }
            }
        } else if (parsed.name == u"settings"_s) {
            if (actions.isMounted()) {
                co_await actions.showSettings();
            }
        } else if (parsed.name == u"onboarding"_s) {
            actions.showOnboarding();
        } else if (parsed.name == u"quit"_s) {
            actions.quit();
            // Ends the run here, so a target that also holds "dialog" opens nothing after the
            // quit.
            co_return;
        } else if (parsed.name == u"logout"_s) {
            if (co_await actions.confirm(logoutConfirmation())) {
                // Signed out all the same: the sign-in screen shows, then what was left behind.
                std::exception_ptr notRemoved;
                // Only SecretNotRemoved is held back until the sign-in page shows; another failure
                // leaves at once and showLogin is not reached.
                try {
                    co_await actions.signOut();
                } catch (const SecretNotRemoved &) {
                    notRemoved = std::current_exception();
                }
                actions.showLogin();
                if (notRemoved) {
                    std::rethrow_exception(notRemoved);
                }
            }
        }
    }
    if (asks("dialog")) {
        co_await actions.showDialog(parsed.title, parsed.message);
    }
}

} // namespace kavrin

/*
 * Holds the state behind the Samply library and performs its actions. updateList derives the list
 * area and the rows from the projects cache, the query, the choice and the creating flag; the
 * methods that change one of these call it and then notify the listeners. Creating a project,
 * removing the token, login and refresh move a shared token revision, which makes the project list
 * load again. The choice stays local until confirm() writes it to the export model. Longer work
 * runs in scope_, which close() cancels.
 */
#include "features/export/internal/samply_library_model.h"

#include "base/async/errors.h"
#include "base/utils/log.h"
#include "engines/services/samply_client.h"
#include "models/export/export_data_model.h"
#include "platform/secret_store.h"
#include "platform/url_opener.h"
#include "state/providers.h"
#include "state/samply_token.h"
#include "ui/controls/network_image.h"
#include "ui/shell/app_context.h"
#include "ui/shell/error_presenter.h"

#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace kavrin {

namespace {

void moveTokenRevision(AppContext &context) {
    const auto revision = context.providers.read(samplyTokenRevisionProvider);
    revision->setValue(revision->value() + 1);
}

// Asks the service for the project; a made one moves the token revision, so the list that holds it
// is fetched again, whether or not a library still shows it. `settled` runs first, once the service
// has answered, so a library still open leaves its creating state before the list refreshes. False
// when the service refused.
QCoro::Task<bool> createSamplyProject(AppContext &context, QString name, QString token, std::function<void()> settled) {
    // Name and token were taken by value, so the frame keeps them even if the library that asked
    // has gone. The context is only a reference and must outlive the request.
    try {
        if (context.samply == nullptr) {
            throw StateError(u"This run has no Samply client."_s);
        }
        co_await context.samply->createProject(name, token);
    } catch (const CancelledError &) {
        // Passed on ahead of the general handler, so a cancelled request is not taken for a
        // refusal and settled does not run.
        throw;
    } catch (const std::exception &error) {
        logDebug(errorText(error));
        // A refusal ends the creating state as well, but leaves the revision alone, since no
        // project was added.
        settled();
        co_return false;
    }
    settled();
    moveTokenRevision(context);
    co_return true;
}

// The list is fetched again only once the token is gone, or forgotten where the keychain kept it.
QCoro::Task<> removeSamplyToken(AppContext &context) {
    if (context.secrets == nullptr) {
        throw StateError(u"This run has no secret store; the Samply token is not removed."_s);
    }
    try {
        co_await context.secrets->remove(samplyTokenKey());
    } catch (const SecretNotRemoved &error) {
        moveTokenRevision(context);
        // Thrown on after the revision has moved, so the caller still learns that the token was
        // not removed. Other errors pass through without moving the revision.
        throw SecretNotRemoved(error, u"You are logged out from Samply"_s, u"your Samply account"_s);
    }
    moveTokenRevision(context);
}

} // namespace

SamplyProjectRow SamplyProjectRow::fromJson(const QJsonObject &project) {
    SamplyProjectRow row;
    row.id = project.value(u"id"_s).toString();
    const QJsonValue name = project.value(u"name"_s);
    // Kept apart from the shown name and empty when there is none, so searching for "unnamed" does
    // not find projects that merely show the placeholder.
    row.searchName = name.toString();
    row.name = name.isString() ? name.toString() : u"Unnamed Project"_s;
    row.artwork = project.value(u"artwork"_s).toString();
    // A missing creator reads as an empty object and then as an undefined value, so both a missing
    // creator and a missing name end in the placeholder.
    const QJsonValue creator = project.value(u"creator"_s).toObject().value(u"displayName"_s);
    row.creator = creator.isString() ? creator.toString() : u"Unknown creator"_s;
    return row;
}

std::shared_ptr<SamplyLibraryModel> SamplyLibraryModel::create(AppContext &context, QString token) {
    return std::shared_ptr<SamplyLibraryModel>(new SamplyLibraryModel(context, std::move(token)));
}

SamplyLibraryModel::SamplyLibraryModel(AppContext &context, QString token)
    : context_(context), token_(std::move(token)) {
    const std::shared_ptr<ExportDataModel> model = context_.providers.read(exportProvider);
    // Starts from the export model's present target, so the library opens with that project
    // highlighted.
    chosenId_ = model->samplyProjectID;
    chosenName_ = model->samplyProjectName;
    if (context_.samplyProjects != nullptr) {
        // Queued: a watcher must not ask for an entry inside the cache's own notification.
        QObject::connect(context_.samplyProjects, &SamplyProjects::changed, listening_.get(), [this] {
            updateList();
            notifyListeners();
        }, Qt::QueuedConnection);
    }
    if (token_.isEmpty()) {
        logDebug(u"Token is empty."_s);
    }
    updateList();
}

SamplyLibraryModel::~SamplyLibraryModel() = default;

void SamplyLibraryModel::updateList() {
    // Outside the library panel the list is not touched and no entry is asked for.
    if (panel() != Panel::library) {
        return;
    }
    SamplyProjects::Entry entry;
    if (context_.samplyProjects != nullptr) {
        entry = context_.samplyProjects->entry(token_);
    } else {
        entry = {SamplyProjects::Entry::Status::failed, {}, u"This run has no Samply client."_s};
    }
    // Creating comes first, so its page stays up even if the cache reports loading or a failure
    // meanwhile. A failed load and an empty list share one page.
    if (isCreating_) {
        listArea_ = ListArea::creating;
    } else if (entry.status == SamplyProjects::Entry::Status::loading) {
        listArea_ = ListArea::loading;
    } else if (entry.status == SamplyProjects::Entry::Status::failed || entry.projects.isEmpty()) {
        listArea_ = ListArea::noProjects;
    } else {
        listArea_ = ListArea::projects;
    }
    rows_.clear();
    if (listArea_ != ListArea::projects) {
        return;
    }
    // Trimmed and lowercased on both sides of the match: " Beat " finds "My Beats". A query that
    // matches nothing leaves the projects area with no rows.
    const QString query = query_.trimmed().toLower();
    for (const QJsonValue &value : std::as_const(entry.projects)) {
        ShownRow shown{.row = SamplyProjectRow::fromJson(value.toObject())};
        if (!query.isEmpty() && !shown.row.searchName.toLower().contains(query)) {
            continue;
        }
        shown.chosen = chosenId_.has_value() && *chosenId_ == shown.row.id;
        if (!shown.row.artwork.isEmpty()) {
            // A stored null image counts as known too, so a failed download is not tried again by
            // this model.
            if (const auto known = artwork_.constFind(shown.row.artwork); known != artwork_.constEnd()) {
                shown.artwork = *known;
            } else {
                loadArtwork(shown.row.artwork);
            }
        }
        rows_.append(std::move(shown));
    }
}

void SamplyLibraryModel::search(const QString &text) {
    query_ = text;
    updateList();
    notifyListeners();
}

void SamplyLibraryModel::toggleChoice(const SamplyProjectRow &row) {
    // At most one project is chosen. With "a" chosen, a click on "a" leaves none and a click on
    // "b" replaces it.
    if (chosenId_.has_value() && *chosenId_ == row.id) {
        chosenId_.reset();
        chosenName_.reset();
    } else {
        chosenId_ = row.id;
        chosenName_ = row.name;
    }
    updateList();
    notifyListeners();
}

void SamplyLibraryModel::confirm() {
    const std::shared_ptr<ExportDataModel> model = context_.providers.read(exportProvider);
    // No choice is written as well: it empties the selection the export model had.
    if (!chosenId_.has_value()) {
        model->emptySamplyProjectSelection();
    } else {
        model->setSamplyProjectID(chosenId_);
        model->setSamplyProjectName(chosenName_);
    }
}

void SamplyLibraryModel::login() {
    if (context_.urlOpener == nullptr) {
        logDebug(u"This run has no URL opener; the Samply sign-in page is not opened"_s);
    } else {
        startOwned(scope_, context_, launchUrl(*context_.urlOpener, context_.linkGlobals.samplyLoginUrl));
    }
    // Moved at once, without waiting for the sign-in page, and also when there is no opener.
    moveTokenRevision(context_);
}

void SamplyLibraryModel::refresh() { moveTokenRevision(context_); }

void SamplyLibraryModel::logout() {
    // Takes effect immediately, without Confirm, so cancelling the library afterwards does not
    // bring the target back.
    context_.providers.read(exportProvider)->emptySamplyProjectSelection();
    token_.clear();
    rows_.clear();
    logDebug(u"Logged out from Samply."_s);
    notifyListeners();
    // Started last: the listeners have already seen the cleared token while the stored one is
    // still being removed.
    startOwned(scope_, context_, removeSamplyToken(context_));
}

void SamplyLibraryModel::close() {
    scope_.cancel();
    // This object is the receiver of the cache's changed signal, so destroying it ends the
    // connection and drops calls still queued for it.
    listening_.reset();
}

void SamplyLibraryModel::setCreating(bool creating) {
    isCreating_ = creating;
    updateList();
    notifyListeners();
}

void SamplyLibraryModel::addNew() { startOwned(scope_, context_, runAddNew()); }

QCoro::Task<> SamplyLibraryModel::runAddNew() {
    if (!screen_.askProjectName) {
        co_return;
    }
    const std::optional<QString> name = co_await scope_.guard(screen_.askProjectName());
    // A cancelled prompt and an empty name both end here, before the creating state begins.
    if (!name.has_value() || name->isEmpty()) {
        co_return;
    }
    setCreating(true);
    // The creation runs to its end if the library goes meanwhile; only what follows is the
    // library's, and the settling is bound to it.
    auto settled = scope_.bind(std::function<void()>([this] { setCreating(false); }));
    const bool created = co_await scope_.guard(createSamplyProject(context_, *name, token_, std::move(settled)));
    // The alert is left out if the user logged out while the request ran.
    if (!created && panel() == Panel::library && screen_.showCreationFailure) {
        co_await screen_.showCreationFailure();
    }
}

void SamplyLibraryModel::loadArtwork(const QString &address) {
    if (artworkLoading_.contains(address)) {
        return;
    }
    // Marked before the download starts, because updateList runs on every keystroke and would
    // otherwise ask for the same address again.
    artworkLoading_.insert(address);
    if (!network_) {
        network_ = std::make_shared<QNetworkAccessManager>();
    }
    scope_.start(fetchArtwork(network_, address));
}

// The manager is held by the frame: the download it runs may end after the model went.
QCoro::Task<> SamplyLibraryModel::fetchArtwork(std::shared_ptr<QNetworkAccessManager> network, QString address) {
    QPixmap image;
    try {
        // On failure the image stays null and is stored below like any other result.
        image = co_await scope_.guard(downloadImage(*network, clockOf(context_), QUrl(address), kArtworkLimit,
                                                    u"A Samply artwork"_s, scope_.token()));
    } catch (const std::exception &error) {
        logDebug(errorText(error));
    }
    artworkLoading_.remove(address);
    artwork_.insert(address, image);
    // Rows are patched in place and the screen is told directly, without notifying listeners, so
    // an arriving image does not rebuild the whole list.
    for (ShownRow &shown : rows_) {
        if (shown.row.artwork == address) {
            shown.artwork = image;
        }
    }
    if (screen_.showArtwork) {
        screen_.showArtwork(address, image);
    }
}

} // namespace kavrin

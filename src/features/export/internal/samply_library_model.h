#pragma once

#include "base/async/task_scope.h"
#include "models/change_notifier.h"

#include <QCoroTask>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPixmap>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace kavrin {

struct AppContext;

// One project as the library lists it, with the service's gaps filled in.
struct SamplyProjectRow {
    QString id;
    QString name;
    // Empty when the service gave none (or not a text): the fallback image stands in.
    QString artwork;
    QString creator;
    // What the search matches: the service's name, or "" when it gave none.
    QString searchName;

    static SamplyProjectRow fromJson(const QJsonObject &project);
};

// What the library's flows ask of the dialog that shows them, where only a widget can act. A part
// left empty does what a dialog that went would leave: no name asked (nothing is created), a
// refused creation only logged, an artwork kept for the rows shown next.
struct SamplyLibraryScreen {
    // The prompt for a new project's name; none when it was cancelled.
    std::function<QCoro::Task<std::optional<QString>>()> askProjectName;
    // The alert for a creation the service refused.
    std::function<QCoro::Task<>()> showCreationFailure;
    // An artwork arrived (a null image when it could not be loaded): the rows showing it take it.
    std::function<void(const QString &address, const QPixmap &artwork)> showArtwork;
};

// The Samply library without its widgets: the token it was opened with, the project list of that
// token searched and the choice made in it, "+ Add new" up to the project created, the artwork of
// the rows shown, sign-in and log-out. It notifies when the panel or the list is to be shown
// again; the dialog lays them out and asks the user through its SamplyLibraryScreen. Its work
// goes with it, or with close().
class SamplyLibraryModel : public ChangeNotifier {
public:
    enum class Panel { login, library };
    enum class ListArea { creating, loading, noProjects, projects };

    // Artwork larger than this is not shown.
    static constexpr qint64 kArtworkLimit = 8 * 1024 * 1024;

    // The choice starts as the export model holds it; an empty token opens the login panel.
    static std::shared_ptr<SamplyLibraryModel> create(AppContext &context, QString token);
    ~SamplyLibraryModel() override;

    void setScreen(SamplyLibraryScreen screen) { screen_ = std::move(screen); }

    Panel panel() const { return token_.isEmpty() ? Panel::login : Panel::library; }
    ListArea listArea() const { return listArea_; }
    bool isCreating() const { return isCreating_; }
    bool isLoadingArtwork() const { return !artworkLoading_.isEmpty(); }
    const std::optional<QString> &chosenId() const { return chosenId_; }

    struct ShownRow {
        SamplyProjectRow row;
        bool chosen = false;
        // Null while the fallback image stands in (none, still loading, or failed).
        QPixmap artwork;
    };
    // The rows of the list area, in the service's order; none unless it shows projects.
    const QList<ShownRow> &rows() const { return rows_; }

    // The search field's text: names matching it trimmed and lowercased are shown.
    void search(const QString &text);
    // A click on a row: it becomes the choice, or the choice is cleared when it was it.
    void toggleChoice(const SamplyProjectRow &row);
    // "Confirm": the choice reaches the export model.
    void confirm();
    // "Login": the sign-in page opens in the browser; the panel stays until the next opening.
    void login();
    // The refresh icon: every token's list is fetched again.
    void refresh();
    // "Logout": the choice is cleared in the export model, the stored token removed, and the login
    // panel shows.
    void logout();
    // "+ Add new": asks for a name and creates the project. The creation runs to its end if the
    // library goes meanwhile, and the list that holds it is fetched again.
    void addNew();
    // The dialog closed: its work here ends, and the list is not followed any more, as if the model
    // went.
    void close();

private:
    SamplyLibraryModel(AppContext &context, QString token);

    void updateList();
    void setCreating(bool creating);
    void loadArtwork(const QString &address);
    QCoro::Task<> fetchArtwork(std::shared_ptr<QNetworkAccessManager> network, QString address);
    QCoro::Task<> runAddNew();

    AppContext &context_;
    QString token_;
    QString query_;
    std::optional<QString> chosenId_;
    std::optional<QString> chosenName_;
    bool isCreating_ = false;
    ListArea listArea_ = ListArea::loading;
    QList<ShownRow> rows_;
    SamplyLibraryScreen screen_;

    // Artwork by address for as long as the library is open; a failed address maps to a null image.
    QHash<QString, QPixmap> artwork_;
    QSet<QString> artworkLoading_;
    std::shared_ptr<QNetworkAccessManager> network_;
    // Receives the project cache's changes; its going disconnects them.
    std::unique_ptr<QObject> listening_ = std::make_unique<QObject>();
    // Last, so it is called off first when the model goes.
    TaskScope scope_;
};

} // namespace kavrin

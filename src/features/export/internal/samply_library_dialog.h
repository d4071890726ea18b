#pragma once

#include "base/async/task_scope.h"
#include "ui/controls/pressable.h"
#include "ui/shell/popup_backdrop.h"

#include <QCoroTask>
#include <QHash>
#include <QJsonObject>
#include <QPixmap>
#include <QPointer>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QNetworkAccessManager;
class QStackedLayout;
class QVBoxLayout;

namespace kavrin {

struct AppContext;
class ZeltaMenuSearchField;

// The Samply library: a login panel without a stored token, otherwise the user's projects to pick
// the print run's upload target from. Opens on the root navigator and completes when it closes;
// the choice reaches the export model only on "Confirm".
QCoro::Task<> showSamplyFilesystem(AppContext &context);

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

// A project's line in the library: artwork, name over creator, highlighted while chosen. A click
// (or Space) picks it.
class SamplyProjectRowView : public Pressable {
    Q_OBJECT
public:
    static constexpr int kArtworkSize = 40;
    static constexpr int kHeight = 56;

    SamplyProjectRowView(SamplyProjectRow row, bool chosen, QWidget *parent = nullptr);

    const SamplyProjectRow &row() const { return row_; }
    bool isChosen() const { return chosen_; }
    // Null while the fallback image stands in.
    const QPixmap &artwork() const { return artwork_; }
    void setArtwork(const QPixmap &artwork);

    QSize sizeHint() const override { return {0, kHeight}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    SamplyProjectRow row_;
    bool chosen_;
    QPixmap artwork_;
};

class SamplyLibraryDialog : public PopupBackdrop {
    Q_OBJECT
public:
    enum class Panel { login, library };
    enum class ListArea { creating, loading, noProjects, projects };

    static constexpr QSize kLoginSize{400, 150};
    static constexpr QSize kLibrarySize{500, 600};
    // Artwork larger than this is not shown.
    static constexpr qint64 kArtworkLimit = 8 * 1024 * 1024;

    SamplyLibraryDialog(AppContext &context, QString token, QWidget *parent = nullptr);
    ~SamplyLibraryDialog() override;

    Panel panel() const;
    ListArea listArea() const { return listArea_; }
    bool isCreating() const { return isCreating_; }
    bool isLoadingArtwork() const { return !artworkLoading_.isEmpty(); }
    const std::optional<QString> &chosenId() const { return chosenId_; }
    const std::optional<QString> &chosenName() const { return chosenName_; }
    // The rows shown now, in the service's order.
    QList<SamplyProjectRowView *> rows() const;

private:
    QWidget *buildLoginPanel();
    QWidget *buildLibraryPanel();
    void showPanel(Panel panel);
    void rebuildList();
    void toggleChoice(const SamplyProjectRow &row);
    void confirm();
    void logout();
    void login();
    void moveTokenRevision();
    QCoro::Task<> addNew();
    void loadArtwork(const QString &address);

    AppContext &context_;
    QString token_;
    std::optional<QString> chosenId_;
    std::optional<QString> chosenName_;
    bool isCreating_ = false;
    ListArea listArea_ = ListArea::loading;

    QStackedLayout *panels_ = nullptr;
    QWidget *loginPanel_ = nullptr;
    QWidget *libraryPanel_ = nullptr;
    ZeltaMenuSearchField *search_ = nullptr;
    QStackedLayout *listPages_ = nullptr;
    QWidget *creatingPage_ = nullptr;
    QWidget *loadingPage_ = nullptr;
    QWidget *noProjectsPage_ = nullptr;
    QWidget *rowsPage_ = nullptr;
    QVBoxLayout *rowsLayout_ = nullptr;

    // Artwork by address for as long as the dialog is open; a failed address maps to a null image.
    QHash<QString, QPixmap> artwork_;
    QSet<QString> artworkLoading_;
    std::shared_ptr<QNetworkAccessManager> network_;
    // The dialog's own work (artwork, a new project's name): it goes with the dialog.
    TaskScope scope_;
};

// The prompt for a new project's name: the field starts with `initial`, takes at most 50
// characters, and Enter or "Confirm" answers its text; "Cancel" or a click outside answers none.
class SamplyProjectNamePrompt : public PopupBackdrop {
    Q_OBJECT
public:
    static constexpr int kMaxLength = 50;

    SamplyProjectNamePrompt(const QString &initial, QWidget *parent = nullptr);
    QLineEdit *field() const { return field_; }

private:
    QLineEdit *field_;
};

// Shows the name prompt on the root navigator; none when it was cancelled.
QCoro::Task<std::optional<QString>> showSamplyProjectNameDialog(AppContext &context);

// The creation failure alert on the root navigator, closed by "Dismiss".
QCoro::Task<> showSamplyErrorDialog(AppContext &context);

} // namespace kavrin

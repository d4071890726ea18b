#pragma once

#include "base/async/task_scope.h"
#include "models/change_notifier.h"
#include "state/app_module_controller.h"
#include "ui/controls/pressable.h"

#include <QCoroTask>
#include <QWidget>

class QMenu;
class QToolButton;

namespace kavrin {

struct AppContext;
struct LinkGlobals;
class SidebarModuleButton;

// The narrow bar at the window's left edge: the Import and Export buttons, and a menu with the
// account page, the manual, the feedback forms, the first-run tour and "Log out". Inside the
// shell's module area it draws nothing, so a page there never shows a second sidebar.
class Sidebar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 80;

    explicit Sidebar(AppContext &context, QWidget *parent = nullptr);

    // The module buttons: switch module (remembering it under "currentModule" only on a change)
    // and close full pages over the shell.
    void pressModule(AppModule module);
    SidebarModuleButton *moduleButton(AppModule module) const;
    // The menu as the menu button opens it.
    QMenu *menu() const { return menu_; }

protected:
    bool event(QEvent *event) override;

private:
    void updateInShell();

    AppContext &context_;
    Subscriptions subscriptions_;
    QWidget *content_ = nullptr;
    SidebarModuleButton *importButton_ = nullptr;
    SidebarModuleButton *exportButton_ = nullptr;
    QToolButton *menuButton_ = nullptr;
    QMenu *menu_ = nullptr;
    TaskScope scope_;
};

// A 55-point square module button with its icon and its label below; `clicked` reports a tap.
class SidebarModuleButton : public Pressable {
    Q_OBJECT
public:
    static constexpr int kSquare = 55;

    SidebarModuleButton(const QString &label, bool exportIcon, QWidget *parent = nullptr);
    void setCurrent(bool current);
    bool isCurrent() const { return current_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString label_;
    bool exportIcon_;
    bool current_ = false;
};

// The addresses the menu opens, from the link globals of the moment (the maker's web address can
// change while the app runs).
QString accountAddress(const LinkGlobals &links);
QString manualAddress(const LinkGlobals &links);
QString featureRequestAddress(const LinkGlobals &links);
QString reportIssueAddress(const LinkGlobals &links);

// "Log out": backend sign-out, the import track list, its undo log and the dropped files
// emptied, Import as the module, the manager told, and the sign-in screen as the root's only
// page, in that order. A failing backend sign-out stops it before anything is cleared; a kept
// sign-in the keychain could not remove stops nothing and fails it at the end, for the user to see.
QCoro::Task<> logOut(AppContext &context);

} // namespace kavrin

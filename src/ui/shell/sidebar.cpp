/*
 * Builds the strip that switches between Import and Export and holds the menu with links,
 * onboarding and log-out. The current module lives in appModuleProvider: pressModule changes it
 * there, and the watch set up in the constructor marks the matching button. Links open as tasks in
 * scope_ whose errors are only logged, while logOut clears the shared state and replaces the root
 * navigator's pages. Inside the module area the sidebar empties itself and shrinks to no width.
 */
#include "ui/shell/sidebar.h"

#include "base/config/app_info.h"
#include "base/utils/log.h"
#include "engines/repositories/manager_client.h"
#include "engines/services/supabase_client.h"
#include "platform/secret_store.h"
#include "platform/url_opener.h"
#include "state/providers.h"
#include "ui/controls/picker_menu.h"
#include "ui/shell/app_context.h"
#include "ui/shell/error_presenter.h"
#include "ui/shell/in_shell.h"
#include "ui/shell/navigator.h"
#include "ui/theme/line_icons.h"
#include "ui/theme/zelta_font.h"
#include "ui/theme/zelta_theme.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>

using namespace Qt::StringLiterals;

namespace kavrin {

namespace {

// How strongly keyboard focus lights up a sidebar button.
constexpr qreal kFocusFillAlpha = 0.16;

// This text is stored under "currentModule", so changing it changes what is found there later.
QString moduleKeyValue(AppModule module) {
    return module == AppModule::export_ ? u"Export"_s : u"Import"_s;
}

// A failing opening is not reported to the user; the log still has it.
void openQuietly(const TaskScope &scope, AppContext &context, const QString &address) {
    if (context.urlOpener == nullptr) {
        logDebug(u"No URL opener in this run for "_s + address);
        return;
    }
    // The lambda captures nothing on purpose: it is a temporary, gone once this statement ends,
    // while the coroutine may still be waiting. Parameters live in the coroutine's own frame, so
    // the address is copied there. The opener is passed by reference and must outlive the task.
    scope.start([](UrlOpener &opener, QString address) -> QCoro::Task<> {
        try {
            co_await launchUrl(opener, address);
        } catch (const std::exception &error) {
            logDebug(errorText(error));
        }
    }(*context.urlOpener, address));
}

} // namespace

// The path is simply appended, here and in the three functions below, so a domainName ending in
// "/" would give "//account".
QString accountAddress(const LinkGlobals &links) {
    return links.domainName + u"/account"_s;
}

QString manualAddress(const LinkGlobals &links) {
    return links.domainName + u"/manual"_s;
}

QString featureRequestAddress(const LinkGlobals &links) {
    return links.domainName + u"/feedback/feature-request"_s;
}

QString reportIssueAddress(const LinkGlobals &links) {
    return links.domainName + u"/feedback/report-issue"_s;
}

// Signs out first and clears local state afterwards. An error from signOut other than
// SecretNotRemoved leaves at once, with the instruments, files and pages untouched.
QCoro::Task<> logOut(AppContext &context) {
    // A kept sign-in the keychain could not remove doesn't keep the user in: the rest runs and
    // they are told at the end.
    std::exception_ptr notRemoved;
    try {
        co_await backendOf(context).signOut();
    } catch (const SecretNotRemoved &) {
        // Kept for later, since a coroutine can't co_await inside a catch block and the remaining
        // steps do.
        notRemoved = std::current_exception();
    }
    auto instruments = context.providers.read(instrumentNotifierProvider);
    instruments->setInstruments({});
    instruments->setChanges({});
    context.providers.read(fileProvider)->setFiles({});
    switchModule(context.providers, AppModule::import);
    co_await managerOf(context).logoutIgnoringAnswer();
    // Without a root navigator the login factory isn't asked for; with one, an empty factory
    // throws here.
    if (Navigator *root = context.navigatorKey.currentState()) {
        root->replaceAll(requireScreen(context.screens.login, "login")(context, std::nullopt));
    }
    // Thrown last, so that the caller's error handling meets a log-out that is otherwise complete.
    if (notRemoved) {
        std::rethrow_exception(notRemoved);
    }
}

Sidebar::Sidebar(AppContext &context, QWidget *parent) : QWidget(parent), context_(context) {
    setObjectName(u"Sidebar"_s);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // A separate child holds everything visible, so it can be hidden while the Sidebar itself
    // stays and keeps receiving events.
    content_ = new QWidget(this);
    content_->setFixedWidth(kWidth);
    outer->addWidget(content_);

    auto *column = new QVBoxLayout(content_);
    column->setContentsMargins(0, 44, 0, 20);
    column->setSpacing(16);
    importButton_ = new SidebarModuleButton(u"Import"_s, false, content_);
    exportButton_ = new SidebarModuleButton(u"Export"_s, true, content_);
    connect(importButton_, &SidebarModuleButton::clicked, this,
            [this] { pressModule(AppModule::import); });
    connect(exportButton_, &SidebarModuleButton::clicked, this,
            [this] { pressModule(AppModule::export_); });
    column->addWidget(importButton_, 0, Qt::AlignHCenter);
    column->addWidget(exportButton_, 0, Qt::AlignHCenter);
    // Pushes the menu button to the bottom.
    column->addStretch(1);

    const AppleHigTheme colors = appTheme(this);
    auto *menu = new PickerMenu(QString(), this,
                                {.style = u" QMenu::item { min-height: 40px; padding: 0 16px 0 8px; }"
                                          u" QMenu::icon { padding-left: 10px; }"_s});
    menu_ = menu;
    const auto entry = [menu, colors](LineIcon icon, const QString &label, std::function<void()> action) {
        menu->addCommand(lineIcon(icon, 20, colors.primaryLabel), label, std::move(action));
    };
    // Links are read from the context at the click, so a later change to linkGlobals takes effect.
    entry(LineIcon::account, u"Account"_s, [this] { openQuietly(scope_, context_, accountAddress(context_.linkGlobals)); });
    entry(LineIcon::manual, u"Manual"_s, [this] { openQuietly(scope_, context_, manualAddress(context_.linkGlobals)); });
    entry(LineIcon::lightbulb, u"Feature request"_s,
          [this] { openQuietly(scope_, context_, featureRequestAddress(context_.linkGlobals)); });
    entry(LineIcon::bug, u"Report issue"_s, [this] { openQuietly(scope_, context_, reportIssueAddress(context_.linkGlobals)); });
    entry(LineIcon::tour, u"Onboarding"_s, [this] {
        if (Navigator *root = context_.navigatorKey.currentState()) {
            root->push(requireScreen(context_.screens.onboarding, "onboarding")(context_));
        }
    });
    // logOut can end by throwing, and that is left to startOwned; the link entries catch their
    // errors in openQuietly.
    entry(LineIcon::logOut, u"Log out"_s, [this] { startOwned(scope_, context_, logOut(context_)); });

    menuButton_ = new QToolButton(content_);
    menuButton_->setObjectName(u"sidebarMenuButton"_s);
    menuButton_->setAccessibleName(u"More"_s);
    menuButton_->setIcon(lineIcon(LineIcon::moreVertical, 24, colors.secondaryLabel));
    menuButton_->setIconSize(QSize(24, 24));
    menuButton_->setAutoRaise(true);
    menuButton_->setCursor(Qt::PointingHandCursor);
    menuButton_->setMenu(menu_);
    // The menu opens on the press itself; the button has no action of its own.
    menuButton_->setPopupMode(QToolButton::InstantPopup);
    // Keyboard focus fills the button: a border would shrink the icon's box.
    QColor focusFill = colors.primaryLabel;
    focusFill.setAlphaF(kFocusFillAlpha);
    menuButton_->setStyleSheet(u"QToolButton { border: none; background: transparent; }"
                               u" QToolButton:focus { background: %1; border-radius: 8px; }"
                               u" QToolButton::menu-indicator { image: none; }"_s
                                   .arg(cssColor(focusFill)));
    column->addWidget(menuButton_, 0, Qt::AlignHCenter);

    // Reads the module afresh instead of taking it as an argument, so the same function serves the
    // watch and the first call below.
    const auto showModule = [this] {
        const AppModule module = context_.providers.read(appModuleProvider)->module;
        importButton_->setCurrent(module == AppModule::import);
        exportButton_->setCurrent(module == AppModule::export_);
    };
    context_.providers.watch(appModuleProvider, subscriptions_, showModule);
    // Marks the right button from the start, without waiting for a change.
    showModule();
    updateInShell();
}

// Pressing the current module's button neither switches nor stores anything, but the root
// navigator is still told to go back.
void Sidebar::pressModule(AppModule module) {
    if (context_.providers.read(appModuleProvider)->module != module) {
        switchModule(context_.providers, module);
        context_.providers.preferences()->setValue(u"currentModule"_s, moduleKeyValue(module));
    }
    if (Navigator *root = context_.navigatorKey.currentState()) {
        root->popToFirstOrPopup();
    }
}

SidebarModuleButton *Sidebar::moduleButton(AppModule module) const {
    return module == AppModule::export_ ? exportButton_ : importButton_;
}

// The answer found in the constructor can go stale. ParentChange covers a move of this widget, but
// Qt doesn't send it when an ancestor is moved, so the check is repeated on Show.
bool Sidebar::event(QEvent *event) {
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show) {
        updateInShell();
    }
    return QWidget::event(event);
}

void Sidebar::updateInShell() {
    // Inside the module area: an empty box.
    const bool inShell = InShell::of(this);
    content_->setVisible(!inShell);
    // Fixing the width at 0 releases the space in the surrounding layout without hiding the
    // Sidebar.
    setFixedWidth(inShell ? 0 : kWidth);
}

SidebarModuleButton::SidebarModuleButton(const QString &label, bool exportIcon, QWidget *parent)
    : Pressable(parent), label_(label), exportIcon_(exportIcon) {
    // "Import" gives the object name "ImportModuleButton".
    setObjectName(label + u"ModuleButton"_s);
    setAccessibleName(label);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(sizeHint());
}

// Repaints only on a real change, as showModule calls this on both buttons every time.
void SidebarModuleButton::setCurrent(bool current) {
    if (current_ != current) {
        current_ = current;
        update();
    }
}

// The extra 6 is a margin of 3 on either side of the tile. The extra 24 holds the top margin of 3,
// a gap of 4 and the label's 16, with 1 to spare; keep it in step with paintEvent.
QSize SidebarModuleButton::sizeHint() const {
    return {kSquare + 6, kSquare + 24};
}

void SidebarModuleButton::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF square(3, 3, kSquare, kSquare);
    p.setPen(Qt::NoPen);
    // An alpha of 51 out of 255 is 20 percent black.
    p.setBrush(QColor(0, 0, 0, 51));
    p.drawRoundedRect(square, 12, 12);
    // Keyboard focus lights the tile up, as it does the menu button: the current module's outline
    // is the sidebar's only ring, so two tiles never both look ringed.
    if (focusRingShown()) {
        QColor focusFill = appTheme(this).primaryLabel;
        focusFill.setAlphaF(kFocusFillAlpha);
        p.setBrush(focusFill);
        p.drawRoundedRect(square, 12, 12);
    }
    if (current_) {
        // The pen is centred on the tile's edge, so 1.5 of its 3 falls outside, within the margin
        // of 3, and is not cut off.
        p.setPen(QPen(themeOf(this).primary, 3));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(square, 12, 12);
    }
    QColor iconColor(Qt::white);
    iconColor.setAlphaF(0.75);
    // Half of 35 is 17.5, which centres the icon on the tile.
    const QRectF iconBox(square.center().x() - 17.5, square.center().y() - 17.5, 35, 35);
    paintLineIcon(p, exportIcon_ ? LineIcon::share : LineIcon::importTray, iconBox, iconColor);
    p.setPen(appTheme(this).primaryLabel);
    p.setFont(zeltaFont(11));
    // The label may use the full width of the button, a little more than the tile's.
    p.drawText(QRectF(0, square.bottom() + 4, width(), 16), Qt::AlignCenter, label_);
}

} // namespace kavrin

#include "ui/shell/app_shell.h"

#include "models/export/export_data_model.h"
#include "screenshot.h"
#include "shell_fixture.h"
#include "state/providers.h"
#include "ui/shell/in_shell.h"
#include "ui/shell/navigator.h"
#include "ui/shell/placeholder_page.h"
#include "ui/shell/sidebar.h"
#include "ui/theme/zelta_theme.h"
#include "widget_harness.h"

#include <QDialog>
#include <QMenu>
#include <QPointer>
#include <QStackedWidget>

#include <gtest/gtest.h>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;

// The name can be read back as the widget's objectName, which is how the tests tell pages apart.
QWidget *namedPage(const QString &name) {
    return new PlaceholderPage(name);
}

// The root navigator with the shell as its first page, as the sign-in screen leaves it.
class AppShellTest : public ::testing::Test, public test::ShellFixture {
protected:
    // The key lives in the fixture base, which is constructed before this member and destroyed
    // after it.
    Navigator root{&context.navigatorKey};
    // Does not own the shell; it turns null if the shell is deleted.
    QPointer<AppShell> shell = new AppShell(context);

    AppShellTest() {
        root.push(shell);
        root.resize(771, 823);
    }

    // Null until the module has been shown once.
    Navigator *module(AppModule which) const { return shell->moduleNavigator(which); }
    // Dereferences the navigator unchecked, so call it only for a module that has been shown.
    QString topName(AppModule which) const { return module(which)->top().widget->objectName(); }
};

TEST_F(AppShellTest, EachModuleNavigatorIsBuiltOnceOnFirstShowAndKeepsItsPages) {
    ASSERT_NE(module(AppModule::import), nullptr);
    EXPECT_EQ(module(AppModule::export_), nullptr);
    EXPECT_EQ(context.exportNavigatorKey.currentState(), nullptr);
    Navigator *import = module(AppModule::import);
    EXPECT_EQ(context.importNavigatorKey.currentState(), import);
    auto *home = test::StandInScreen::named(import->top().widget, u"Home"_s);
    ASSERT_NE(home, nullptr);
    EXPECT_FALSE(home->needImportDialog);
    import->push(namedPage(u"settings"_s));

    showExportModule(context);
    Navigator *exportNavigator = module(AppModule::export_);
    ASSERT_NE(exportNavigator, nullptr);
    // Import is index 0 of the stack and Export index 1.
    EXPECT_EQ(shell->moduleStack()->currentIndex(), 1);
    EXPECT_EQ(shell->visited(), (std::set{AppModule::import, AppModule::export_}));
    auto *main = test::StandInScreen::named(exportNavigator->top().widget, u"ExportMain"_s);
    ASSERT_NE(main, nullptr);
    EXPECT_FALSE(main->openCreateCustomPrint);
    EXPECT_EQ(main->data, nullptr);

    // Two round trips, so a navigator rebuilt on any return would show up as a changed pointer
    // below.
    for (int round = 0; round < 2; ++round) {
        showImportModule(context);
        EXPECT_EQ(shell->moduleStack()->currentIndex(), 0);
        showExportModule(context);
    }
    EXPECT_EQ(module(AppModule::import), import);
    EXPECT_EQ(module(AppModule::export_), exportNavigator);
    // Home plus the settings page pushed before the first switch.
    EXPECT_EQ(import->depth(), 2);
    EXPECT_EQ(topName(AppModule::import), u"settings"_s);
}

TEST_F(AppShellTest, ShowingAModuleClosesPagesOverTheShellButNotADialog) {
    module(AppModule::import)->push(namedPage(u"settings"_s));
    auto *dialog = new QDialog;
    dialog->setObjectName(u"alert"_s);
    root.showPopup(dialog);
    // The root now holds three entries: shell, dialog and Onboarding. The switch takes off only
    // the last, which leaves depth 2 with the dialog on top.
    root.push(namedPage(u"Onboarding"_s));

    showExportModule(context);
    test::flushDeletes();
    ASSERT_EQ(root.depth(), 2);
    EXPECT_EQ(root.top().widget->objectName(), u"alert"_s);
    showImportModule(context);
    EXPECT_EQ(root.depth(), 2);
    // The page inside the Import module is still there on return.
    EXPECT_EQ(topName(AppModule::import), u"settings"_s);
}

TEST_F(AppShellTest, OpeningASessionStartsTheModuleAfreshAndClosesDialogs) {
    module(AppModule::import)->push(namedPage(u"settings"_s));
    root.showPopup(new QDialog);

    // Unlike a plain module switch, this drops the dialog, taking the root from 2 to 1. It also
    // replaces the module's pages with a single new Home that carries the flag.
    openImportSession(context, true);
    test::flushDeletes();
    EXPECT_EQ(root.depth(), 1);
    ASSERT_EQ(module(AppModule::import)->depth(), 1);
    auto *home = test::StandInScreen::named(module(AppModule::import)->top().widget, u"Home"_s);
    ASSERT_NE(home, nullptr);
    EXPECT_TRUE(home->needImportDialog);
}

TEST_F(AppShellTest, OpeningAnExportSessionBeforeExportWasShownOnlySwitches) {
    auto data = std::make_shared<ExportDataModel>();
    // Export has no navigator yet, so this call only shows the module. Its first page is built
    // with the defaults, and the data, the print flag and the routes passed here do not reach it.
    openExportSession(context, data, true, std::vector<RouteOutput>{});
    auto *main = test::StandInScreen::named(module(AppModule::export_)->top().widget, u"ExportMain"_s);
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(main->data, nullptr);
    EXPECT_FALSE(main->openCreateCustomPrint);
    EXPECT_FALSE(main->routes.has_value());

    // The same call again now finds a navigator, so the page is replaced by one built from these
    // arguments.
    openExportSession(context, data, true, std::vector<RouteOutput>{});
    test::flushDeletes();
    ASSERT_EQ(module(AppModule::export_)->depth(), 1);
    // Looked up again because the page found earlier has been replaced and its pointer must not be
    // used.
    main = test::StandInScreen::named(module(AppModule::export_)->top().widget, u"ExportMain"_s);
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(main->data, data);
    EXPECT_TRUE(main->openCreateCustomPrint);
}

TEST_F(AppShellTest, PagesOnTheRootAreOutsideTheShell) {
    QWidget *inside = module(AppModule::import)->top().widget;
    EXPECT_TRUE(InShell::of(inside));
    QWidget *over = namedPage(u"Onboarding"_s);
    root.push(over);
    EXPECT_FALSE(InShell::of(over));
    // The shell's own sidebar does not count as inside either: the test is for the module area,
    // not for being a child of the shell.
    EXPECT_FALSE(InShell::of(shell->sidebar()));
}

TEST_F(AppShellTest, ASidebarInsideTheModuleAreaDrawsNothing) {
    auto *nested = new Sidebar(context);
    module(AppModule::import)->push(nested);
    test::showForInput(root);
    // Width 0 means a page can carry its own sidebar without showing a second one beside the
    // shell's.
    EXPECT_EQ(nested->width(), 0);
    EXPECT_EQ(shell->sidebar()->width(), Sidebar::kWidth);
}

TEST_F(AppShellTest, CurrentModuleIsStoredOnlyWhenTheButtonChangesIt) {
    Sidebar *sidebar = shell->sidebar();
    root.push(namedPage(u"Onboarding"_s));
    sidebar->pressModule(AppModule::import);
    test::flushDeletes();
    // Import was already the current module, so the press stores nothing.
    EXPECT_EQ(preferences->writes.value(u"currentModule"_s), 0);
    // Already shown, yet the page over the shell closes.
    EXPECT_EQ(root.depth(), 1);

    // The second press finds Export already current, so the two presses make one write.
    sidebar->pressModule(AppModule::export_);
    sidebar->pressModule(AppModule::export_);
    EXPECT_EQ(preferences->writes.value(u"currentModule"_s), 1);
    EXPECT_EQ(preferences->getString(u"currentModule"_s), u"Export"_s);
    EXPECT_TRUE(sidebar->moduleButton(AppModule::export_)->isCurrent());
    EXPECT_FALSE(sidebar->moduleButton(AppModule::import)->isCurrent());

    sidebar->pressModule(AppModule::import);
    EXPECT_EQ(preferences->writes.value(u"currentModule"_s), 2);
    EXPECT_EQ(preferences->getString(u"currentModule"_s), u"Import"_s);
    // A switch from elsewhere is not stored.
    switchModule(container, AppModule::export_);
    EXPECT_EQ(preferences->writes.value(u"currentModule"_s), 2);
}

// The current module's outline is the sidebar's only ring: the tile the keyboard is on lights up
// instead, so two tiles never both look ringed.
TEST_F(AppShellTest, OnlyTheCurrentModuleTileIsRingedWhereverTheKeyboardIs) {
    test::showForInput(root);
    Sidebar *sidebar = shell->sidebar();
    SidebarModuleButton *import = sidebar->moduleButton(AppModule::import);
    SidebarModuleButton *exportTile = sidebar->moduleButton(AppModule::export_);
    ASSERT_TRUE(import->isCurrent());
    const QColor ring = themeOf(import).primary;
    // Grabs the tile on each call, so a sample shows its state at that moment.
    const auto pixel = [](QWidget *tile, int x, int y) { return tile->grab().toImage().pixelColor(x, y); };
    // The outline's place on the top edge, the room around the tile where a ring would go, and the
    // tile's middle left of its icon.
    const auto outline = [&](QWidget *tile) { return pixel(tile, tile->width() / 2, 3); };
    const auto around = [&](QWidget *tile) { return pixel(tile, tile->width() / 2, 0); };
    const auto middle = [&](QWidget *tile) { return pixel(tile, 10, 30); };
    // Allows each channel to be off by up to 39, so a blended edge pixel still counts as the ring
    // colour.
    const auto near = [](const QColor &a, const QColor &b) {
        return std::abs(a.red() - b.red()) < 40 && std::abs(a.green() - b.green()) < 40 &&
               std::abs(a.blue() - b.blue()) < 40;
    };
    // Both references come from the tile that is not current, sampled before the loop moves the
    // focus onto it.
    const QColor background = around(exportTile);
    const QColor plainMiddle = middle(exportTile);

    for (SidebarModuleButton *focused : {exportTile, import}) {
        SCOPED_TRACE(focused->accessibleName().toStdString());
        // The Tab reason marks the focus as coming from the keyboard, and the assertion below
        // confirms that the tile treats it so.
        focused->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(focused->focusRingShown());
        // Holds in both rounds: the outline stays on Import even while the keyboard is on Export.
        EXPECT_TRUE(near(outline(import), ring));
        EXPECT_FALSE(near(outline(exportTile), ring));
        for (SidebarModuleButton *tile : {import, exportTile}) {
            EXPECT_EQ(around(tile), background) << "no second ring around " << tile->accessibleName().toStdString();
        }
        // The keyboard's tile is lit.
        EXPECT_GT(middle(focused).lightness(), plainMiddle.lightness());
    }
    // The loop ends with the focus on Import. Moving it to Export puts the outline and the lit
    // tile on different buttons in the picture.
    exportTile->setFocus(Qt::TabFocusReason);
    test::saveScreenshot(root, u"kavrin-shell.png"_s);
}

TEST_F(AppShellTest, SidebarMenuHoldsItsSixEntries) {
    QStringList labels;
    for (QAction *action : shell->sidebar()->menu()->actions()) {
        labels << action->text();
    }
    EXPECT_EQ(labels, (QStringList{u"Account"_s, u"Manual"_s, u"Feature request"_s,
                                   u"Report issue"_s, u"Onboarding"_s, u"Log out"_s}));
    // Index 4 is the fifth entry, Onboarding; reordering the menu would trigger something else
    // here.
    shell->sidebar()->menu()->actions()[4]->trigger();
    EXPECT_EQ(root.top().widget->objectName(), u"Onboarding"_s);
}

} // namespace
} // namespace kavrin

namespace kavrin {
namespace {

TEST(AppShellStart, StartsTheSessionPollAfterTheFirstFrameOnlyWhileStillThere) {
    test::ShellFixture fixture;
    // The Import screen starts the poll too; only the shell's own start is counted here.
    fixture.context.screens.home = [](AppContext &, bool) -> QWidget * { return namedPage(u"Home"_s); };
    int started = 0;
    fixture.context.perpetualCheckProtools = [&started](QWidget *) { ++started; };
    {
        // Destroyed before any events are processed. If its start still ran afterwards, the count
        // at the end would be 2.
        AppShell gone(fixture.context);
    }
    AppShell shell(fixture.context);
    // Building the shell starts nothing by itself; the start waits for the event loop.
    EXPECT_EQ(started, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(started, 1);
}

} // namespace
} // namespace kavrin

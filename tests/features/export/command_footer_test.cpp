/*
 * Drives the export footer over a live print model and checks what it shows, what its two buttons
 * open and what deletion leaves in the model and the preferences. Each test adds prints through
 * the rig, places the footer with open() and then clicks buttons found by object name. The model,
 * the stores and the footer live through a whole test, so each step starts from the state the one
 * before it left, and reordering steps changes the expected counts.
 */
#include "features/export/internal/command_footer.h"

#include "engines/daw/daw_services.h"
#include "fake_process_runner.h"
#include "features/export/internal/print_settings_dialog.h"
#include "log_capture.h"
#include "prints_rig.h"
#include "run_task.h"
#include "screenshot.h"
#include "ui/shell/placeholder_page.h"

#include <QPainter>
#include <QTemporaryDir>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;

class CommandFooterTest : public test::PrintsRig {
protected:
    // Sets footer, which count(), button() and openDelete() dereference without a check, so it has
    // to run before them.
    CommandFooter *open() { return footer = place(new CommandFooter(context, u" "_s)); }

    QString count() const { return footer->findChild<QLabel *>(u"selectedCount"_s)->text(); }
    ZeltaTextButton *button(const QString &name) const { return footer->findChild<ZeltaTextButton *>(name); }
    // Opens "Delete selected prints".
    DeleteSelectedPrintsDialog *openDelete() {
        click(button(u"clearSelected"_s));
        // Null when no such dialog is open, which the tests also use to see that one has closed.
        return popup<DeleteSelectedPrintsDialog>();
    }
    std::vector<QString> names() const {
        std::vector<QString> found;
        for (const auto &print : model->prints()) {
            found.push_back(print->name);
        }
        return found;
    }

    CommandFooter *footer = nullptr;
};

TEST_F(CommandFooterTest, CountsTheSelectedPrintsAndEnablesItsButtonsOnlyWithOne) {
    struct Case {
        int prints;
        int selected;
        QString text;
    };
    const Case cases[] = {{1, 1, u"1 of 1 prints selected"_s}, {3, 0, u"0 of 3 prints selected"_s},
                          {3, 2, u"2 of 3 prints selected"_s}};
    // One footer serves all the cases, so it has to follow the model as prints are cleared and
    // added; with no prints yet it starts hidden.
    open();
    EXPECT_FALSE(footer->isVisible());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        model->clearPrintsQuietly();
        // The first c.selected prints are ticked: 3 prints with 2 selected give P0 and P1 ticked
        // and P2 clear.
        for (int i = 0; i < c.prints; ++i) {
            add({.name = u"P%1"_s.arg(i), .selected = i < c.selected});
        }
        settle();
        ASSERT_TRUE(footer->isVisible());
        EXPECT_EQ(count(), c.text);
        const bool any = c.selected > 0;
        EXPECT_EQ(button(u"clearSelected"_s)->variant(),
                  any ? ZeltaTextButtonVariant::secondary : ZeltaTextButtonVariant::disabled);
        EXPECT_EQ(button(u"setParameters"_s)->variant(),
                  any ? ZeltaTextButtonVariant::primary : ZeltaTextButtonVariant::disabled);
        EXPECT_EQ(button(u"clearSelected"_s)->isActionable(), any);
        EXPECT_EQ(button(u"setParameters"_s)->isActionable(), any);
    }
    // A tick on a print moves the count at once.
    model->prints()[2]->selected = true;
    // The last case left P0 and P1 ticked, so P2 brings the count from 2 to 3. The field is
    // written directly, so the listeners have to be told by hand.
    model->prints()[2]->notifyListeners();
    EXPECT_EQ(count(), u"3 of 3 prints selected"_s);
    test::saveScreenshot(*footer, u"export-command-footer.png"_s);
}

TEST_F(CommandFooterTest, DeleteSelectedKeepsFavouritesUnlessTheFooterFlagIsTicked) {
    add({.name = u"Mix"_s, .selected = true});
    add({.name = u"Drums"_s, .selected = true, .favorite = true});
    add({.name = u"Bass"_s});
    add({.name = u"Keys"_s, .selected = true, .favorite = true});
    open();
    // Has to exist before the checkbox is clicked further down, as the line that click logs is
    // looked up here.
    test::LogCapture log;

    // Cancel removes nothing.
    DeleteSelectedPrintsDialog *dialog = openDelete();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->findChild<QLabel *>(u"title"_s)->text(), u"Delete selected prints"_s);
    EXPECT_EQ(dialog->findChild<QLabel *>(u"message"_s)->text(), u"Are you sure you want to delete the selected prints?"_s);
    EXPECT_EQ(dialog->findChild<QWidget *>(u"body"_s)->height(), DeleteSelectedPrintsDialog::kContentHeight);
    EXPECT_FALSE(dialog->findChild<ZeltaCheckbox *>(u"deleteFavorites"_s)->value());
    click(dialog->findChild<QWidget *>(u"cancel"_s));
    EXPECT_EQ(model->prints().size(), 4u);

    // The flag clear: only the custom print goes; the favourites stay selected.
    click(openDelete()->findChild<QWidget *>(u"Delete"_s));
    // Of the three ticked prints Mix alone is no favourite. The others keep their order, and Drums
    // and Keys still count as 2 of 3.
    EXPECT_EQ(names(), (std::vector<QString>{u"Drums"_s, u"Bass"_s, u"Keys"_s}));
    EXPECT_EQ(count(), u"2 of 3 prints selected"_s);
    EXPECT_EQ(popup<DeleteSelectedPrintsDialog>(), nullptr);
    EXPECT_FALSE(preferences->contains(u"favoritePrints"_s)) << "no favourite went, nothing to store";

    // Only favourites selected and the flag clear: nothing goes, the count stays.
    click(openDelete()->findChild<QWidget *>(u"Delete"_s));
    EXPECT_EQ(model->prints().size(), 3u);
    EXPECT_EQ(count(), u"2 of 3 prints selected"_s);

    // Ticked in one opening, still ticked in the next, which then deletes the favourites too.
    dialog = openDelete();
    click(dialog->findChild<ZeltaCheckbox *>(u"deleteFavorites"_s));
    EXPECT_TRUE(dialog->findChild<ZeltaCheckbox *>(u"deleteFavorites"_s)->value());
    EXPECT_TRUE(log.contains(u"Delete favorite prints: true"_s));
    click(dialog->findChild<QWidget *>(u"cancel"_s));
    // The tick outlives the cancelled dialog because the footer holds it; the next dialog starts
    // from the footer's value.
    EXPECT_TRUE(footer->deleteFavorites());
    dialog = openDelete();
    {
        // The alert is a window of its own over the page: both in one picture.
        QPixmap shot = root.grab();
        QPainter painter(&shot);
        // The difference of the two global positions is the dialog's offset within root: a dialog
        // at (300, 200) over a root at (100, 50) is drawn at (200, 150).
        painter.drawPixmap(dialog->mapToGlobal(QPoint()) - root.mapToGlobal(QPoint()), dialog->grab());
        // Painting has to end before the pixmap is handed on to be saved.
        painter.end();
        test::saveScreenshot(shot, u"export-delete-selected.png"_s);
    }
    EXPECT_TRUE(dialog->findChild<ZeltaCheckbox *>(u"deleteFavorites"_s)->value());
    click(dialog->findChild<QWidget *>(u"Delete"_s));
    // Drums and Keys go this time; Bass stays because it was never ticked, favourite or not.
    EXPECT_EQ(names(), std::vector<QString>{u"Bass"_s});
    // Stored at once: the deleted favourites don't come back with the next start of the screen.
    ASSERT_TRUE(preferences->contains(u"favoritePrints"_s));
    EXPECT_TRUE(storedFavoriteNames().empty());

    // Deleting every print hides the footer.
    model->prints()[0]->selected = true;
    // Bass is the one print left and is unticked, which leaves the delete button disabled; without
    // this tick the click below would open no dialog.
    model->prints()[0]->notifyListeners();
    click(openDelete()->findChild<QWidget *>(u"Delete"_s));
    EXPECT_TRUE(model->prints().empty());
    EXPECT_FALSE(footer->isVisible());
}

TEST_F(CommandFooterTest, SetParametersReadsProToolsOutputsOnlyWhenThereAreNone) {
    struct Case {
        const char *name;
        Daw currentDaw;
        bool outputsRead;
        bool expectRead;
    };
    // A read is expected just where both conditions hold: the current DAW is Pro Tools and the
    // export outputs are empty. The first two cases each break one of them.
    const Case cases[] = {{"ProToolsWithOutputs", Daw::protools, true, false},
                          {"LogicWithout", Daw::logicpro, false, false},
                          {"ProToolsWithout", Daw::protools, false, true}};
    QTemporaryDir applications;
    test::FakeProcessRunner processes;
    // Every I/O Setup script answered empty: the read finds nothing and the dialog still opens.
    processes.on(u"osascript"_s);
    processes.on(u"pgrep"_s);
    // Replaced before open(), so the footer never works with the real process runner. The
    // applications folder is an empty temporary one.
    providers.overrideWith(dawServicesProvider, std::make_shared<DawServices>(DawServices{
                                                    .clock = clock, .processes = processes,
                                                    .applications = applications.path()}));
    add({.name = u"Mix"_s, .selected = true});
    open();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        utility->setDawSession(c.currentDaw);
        // Set in each case, empty or not, because the store is shared and would otherwise carry
        // the outputs of the case before.
        routes->setRouteOutputsExport(c.outputsRead ? std::vector<RouteOutput>{RouteOutput{.name = u"Out"_s, .type = u"out"_s}}
                                                    : std::vector<RouteOutput>{});
        // The fake keeps its calls across cases, so a read shows as growth over this count, not as
        // a total above zero.
        const std::size_t before = processes.calls().size();
        click(button(u"setParameters"_s));
        // The dialog may come only after the asynchronous read, so the event loop has to turn
        // until it is there; by then a read has left its calls.
        ASSERT_TRUE(test::spinUntil([&] { return popup<PrintSettingsDialog>() != nullptr; }));
        EXPECT_EQ(processes.calls().size() > before, c.expectRead);
        // Closes the dialog so that the next case's wait can't be met by this one.
        popup<PrintSettingsDialog>()->reject();
        settle();
    }
}

} // namespace
} // namespace kavrin

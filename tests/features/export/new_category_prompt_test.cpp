/*
 * Drives the prompt that sits on top of an open print dialog and checks where each way out of it
 * leads. The fixture opens the dialog, starts the prompt as a pending call and keeps guarded
 * pointers to both. Leaving without adding a category must uncover the same print dialog, while
 * adding one must close both and move the export navigator to the categories page.
 */
#include "features/export/internal/new_category_prompt.h"

#include "export_categories_rig.h"
#include "features/export/internal/add_or_edit_print_dialog.h"
#include "features/export/internal/export_settings_page.h"
#include "features/export/internal/print_dialogs.h"
#include "run_task.h"
#include "ui/shell/placeholder_page.h"

#include <QLineEdit>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;

// The prompt over an open print dialog, as the dialog's category picker shows it.
class NewCategoryPromptTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::showForInput(rig.window);
        test::runTask(showAddOrEditPrintDialog(rig.exportScreen, rig.context));
        // The root stack's top is read right after each show call, so the dialog must be captured
        // before the prompt covers it.
        printDialog = qobject_cast<AddOrEditPrintDialog *>(rig.root->top().widget);
        ASSERT_NE(printDialog, nullptr);
        rig.calls.start(showDecisionDialog(printDialog, rig.context));
        prompt = qobject_cast<NewCategoryPrompt *>(rig.root->top().widget);
        ASSERT_NE(prompt, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(prompt));
    }

    test::ExportCategoriesRig rig;
    // QPointer turns null when its widget is destroyed, so the tests can still ask about a closed
    // dialog or prompt.
    QPointer<AddOrEditPrintDialog> printDialog;
    QPointer<NewCategoryPrompt> prompt;
};

TEST_F(NewCategoryPromptTest, EveryWayOutButAddCategoryLeavesThePrintDialogOpen) {
    // The outside click lands at (3, 3) in the prompt's own coordinates, near its top-left corner.
    const std::vector<std::pair<const char *, std::function<void(NewCategoryPrompt *)>>> ways{
        {"cancel", [](NewCategoryPrompt *p) { QTest::mouseClick(p->findChild<QWidget *>(u"cancel"_s), Qt::LeftButton); }},
        {"escape", [](NewCategoryPrompt *p) { QTest::keyClick(p, Qt::Key_Escape); }},
        {"outside", [](NewCategoryPrompt *p) { QTest::mouseClick(p, Qt::LeftButton, {}, QPoint(3, 3)); }},
    };
    bool first = true;
    for (const auto &[name, leave] : ways) {
        SCOPED_TRACE(name);
        // GoogleTest has already run SetUp for the first way; exchange returns true once, then
        // false, so later rounds rebuild the dialog and prompt.
        if (!std::exchange(first, false)) {
            SetUp();
        }
        leave(prompt);
        ASSERT_TRUE(test::spinUntil([&] { return rig.calls.finished(); }));
        EXPECT_TRUE(prompt.isNull() || !prompt->isVisible());
        EXPECT_EQ(rig.root->top().widget, printDialog.data());
        EXPECT_EQ(rig.exportNavigator->top().widget, rig.exportScreen);
        // The next way starts from a fresh prompt over the same dialog.
        printDialog->reject();
        // SetUp takes whatever is on top of the root stack, so the rejected dialog has to leave it
        // before the next round.
        ASSERT_TRUE(test::spinUntil([&] { return rig.root->depth() == 1; }));
    }
}

TEST_F(NewCategoryPromptTest, AddCategoryClosesBothAndOpensTheCategoriesPage) {
    QTest::mouseClick(prompt->findChild<QWidget *>(u"addCategory"_s), Qt::LeftButton);
    ASSERT_TRUE(test::spinUntil([&] {
        return qobject_cast<ExportSettingsRoutePage *>(rig.exportNavigator->top().widget) != nullptr;
    }));
    EXPECT_TRUE(rig.calls.finished());
    EXPECT_EQ(rig.root->depth(), 1);
    EXPECT_TRUE(printDialog.isNull() || !printDialog->isVisible());
    EXPECT_TRUE(rig.model()->prints().empty()) << "the dropped print dialog leaves no print";
    QStringList rows;
    for (auto *field : rig.exportNavigator->top().widget->findChildren<QLineEdit *>(u"categoryName"_s)) {
        rows << field->text();
    }
    // Compares the whole list, so a missing, extra or reordered row fails.
    EXPECT_EQ(rows, (QStringList{u"Drums"_s, u"Bass"_s}));
}

} // namespace
} // namespace kavrin

/*
 * Opens real link dialogs and checks their look, their size and what their buttons answer. Alerts
 * carry a single Close button, confirmations Cancel and Continue, and Continue is the one that
 * gives Accepted. Texts can come from a foreign link, so labels must show markup as plain
 * characters, and a fresh confirmation must not be accepted by a stray Enter. The theme is
 * installed before a dialog is built.
 */
#include "app/link_dialogs.h"

#include "ui/controls/zelta_text_button.h"
#include "widget_harness.h"

#include <QFontMetrics>
#include <QLabel>

#include <gtest/gtest.h>

#include <memory>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;

// The width a label's longest line takes unwrapped.
int lineWidth(const QLabel &label) {
    int width = 0;
    for (const QString &line : label.text().split(u'\n')) {
        // Uses the label's own font, so the result compares directly with its width; an empty text
        // gives 0.
        width = std::max(width, QFontMetrics(label.font()).horizontalAdvance(line));
    }
    return width;
}

TEST(LinkDialog, TakesTheAppsLookWithAWidthThatFitsItsText) {
    const QString longMessage = u"Kavrin was asked to do something by a link that came from another program. "_s
                                u"Only go on when you opened it yourself; a link from a page you don't know may "_s
                                u"try to change your settings."_s;
    // Cases hold functions, not dialogs, so that a dialog is built inside the loop, after the
    // theme below is in place.
    const struct {
        std::function<LinkDialog *()> make;
        QStringList buttons;
        bool wraps;
    } cases[] = {
        {[] { return LinkDialog::alert(u"Saved"_s, u"Done."_s); }, {u"Close"_s}, false},
        {[] { return LinkDialog::confirmation(u"Sign in with the account from this link"_s); },
         {u"Cancel"_s, u"Continue"_s}, false},
        {[&] { return LinkDialog::alert(u"A long one"_s, longMessage); }, {u"Close"_s}, true},
        // A link's markup stays the characters it is.
        {[] { return LinkDialog::alert(u"<b>Hi</b>"_s, u"<a href=\"https://x.example\">click</a><img src=x>"_s); },
         {u"Close"_s}, false},
    };
    test::InstalledTheme theme;
    for (const auto &c : cases) {
        std::unique_ptr<LinkDialog> dialog(c.make());
        SCOPED_TRACE(dialog->message().toStdString());
        dialog->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));

        QStringList buttons;
        for (auto *button : dialog->findChildren<QAbstractButton *>()) {
            // A plain Qt button fails here, so a standard button box cannot slip into the dialog.
            ASSERT_NE(qobject_cast<ZeltaTextButton *>(button), nullptr) << button->objectName().toStdString();
            buttons << button->objectName();
        }
        // Buttons are named after their captions, and the comparison fixes their order too: Cancel
        // comes before Continue.
        EXPECT_EQ(buttons, c.buttons);

        for (QLabel *label : dialog->findChildren<QLabel *>()) {
            // The width check below relies on this as well, because lineWidth() measures
            // "<b>Hi</b>" with its tags as visible characters.
            EXPECT_EQ(label->textFormat(), Qt::PlainText);
            // Every line is there in full: the label is as tall as its text at its width.
            EXPECT_GE(label->height(), label->heightForWidth(label->width()));
            // The long message is exempt: unwrapped, it is wider than the column may be.
            if (!c.wraps) {
                EXPECT_GE(label->width(), lineWidth(*label)) << label->text().toStdString();
            }
        }
        // Wider than Qt's default box where the text asks for it, never wider than the column.
        const int column = dialog->findChild<QLabel *>(u"message"_s)->width();
        EXPECT_GE(column, LinkDialog::kMinTextWidth);
        EXPECT_LE(column, LinkDialog::kMaxTextWidth);
        if (c.wraps) {
            EXPECT_EQ(column, LinkDialog::kMaxTextWidth);
        }
        // Text column plus padding on both sides is the limit, so neither the heading nor the
        // button row may push the dialog wider.
        EXPECT_LE(dialog->width(), LinkDialog::kMaxTextWidth + 2 * LinkDialog::kPadding);
    }
}

TEST(LinkDialog, TheLastButtonGoesOnAndAnAlertsButtonOnlyCloses) {
    const struct {
        std::function<LinkDialog *()> make;
        QString button;
        int result;
    } cases[] = {
        {[] { return LinkDialog::confirmation(u"Quit"_s); }, u"Continue"_s, QDialog::Accepted},
        {[] { return LinkDialog::confirmation(u"Quit"_s); }, u"Cancel"_s, QDialog::Rejected},
        {[] { return LinkDialog::alert(u"T"_s, u"M"_s); }, u"Close"_s, QDialog::Rejected},
    };
    test::InstalledTheme theme;
    for (const auto &c : cases) {
        std::unique_ptr<LinkDialog> dialog(c.make());
        test::showForInput(*dialog);
        // -1 is neither Rejected (0) nor Accepted (1), so a click that doesn't finish the dialog
        // fails the comparison.
        int result = -1;
        QObject::connect(dialog.get(), &QDialog::finished, [&](int value) { result = value; });
        // The dialog finishes within the click, so the result can be read without waiting.
        QTest::mouseClick(dialog->findChild<QAbstractButton *>(c.button), Qt::LeftButton);
        EXPECT_EQ(result, c.result) << c.button.toStdString();
    }
}

TEST(LinkDialog, EnterOnAFreshConsentDialogTurnsTheLinkDown) {
    test::InstalledTheme theme;
    std::unique_ptr<LinkDialog> dialog(LinkDialog::confirmation(u"Sign in with the account from this link"_s));
    test::showForInput(*dialog);
    dialog->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
    // Checks where the focus landed before any key is pressed, since that button is the one Enter
    // will trigger.
    auto *focused = qobject_cast<ZeltaTextButton *>(dialog->focusWidget());
    ASSERT_NE(focused, nullptr);
    EXPECT_EQ(focused->objectName(), u"Cancel"_s);
    // Focus given on opening carries no ring; the keyboard has not moved yet.
    EXPECT_FALSE(focused->focusRingShown());
    int result = -1;
    QObject::connect(dialog.get(), &QDialog::finished, [&](int value) { result = value; });
    // Enter presses the focused button, so a user who is typing when the dialog pops up turns the
    // link down instead of agreeing to it.
    QTest::keyClick(focused, Qt::Key_Return);
    EXPECT_EQ(result, QDialog::Rejected);
}

} // namespace
} // namespace kavrin

/*
 * Turns an import's failures into a readable report, shown first as a desktop notification and
 * then as a pop-up. Failures are grouped by their user-facing message, the groups are joined into
 * one text, and the text fills a read-only view that grows with its content up to a limit. The
 * coroutine at the end runs these steps in order. It suspends while the app is brought forward, so
 * it checks again that the anchor widget still lives before it opens the dialog.
 */
#include "features/import/internal/import_failed_dialog.h"

#include "base/async/signal_wait.h"
#include "engines/daw/daw_services.h"
#include "engines/daw/import_error_texts.h"
#include "platform/desktop_notifications.h"
#include "ui/shell/dialog_builder.h"
#include "ui/shell/navigator.h"
#include "ui/theme/zelta_font.h"

#include <QAbstractTextDocumentLayout>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace kavrin {

using namespace Qt::StringLiterals;

std::vector<ImportFailureGroup> groupImportFailures(const std::vector<ImportFailure> &failures) {
    std::vector<ImportFailureGroup> groups;
    for (const ImportFailure &failure : failures) {
        // Grouping compares the humanized message, so different raw errors that read the same to
        // the user land in one group.
        const QString message = humanizeImportError(failure.error);
        const QString name = failure.name.isEmpty() ? u"track"_s : failure.name;
        auto group = std::find_if(groups.begin(), groups.end(),
                                  [&](const ImportFailureGroup &g) { return g.message == message; });
        if (group == groups.end()) {
            groups.push_back({message, {}});
            // push_back may move the vector's storage and leaves the old end iterator unusable, so
            // the iterator is taken afresh.
            group = std::prev(groups.end());
        }
        // Repeated names are kept at this stage; importFailedText drops them when it builds the
        // text.
        group->names << name;
    }
    return groups;
}

QString importFailedText(const std::vector<ImportFailureGroup> &groups) {
    QStringList blocks;
    for (const ImportFailureGroup &group : groups) {
        // Works on a copy because the groups are const. The first of each repeated name stays:
        // kick, snare, kick with the message "File missing" gives "kick, snare:" and, on the next
        // line, "File missing".
        QStringList names = group.names;
        names.removeDuplicates();
        blocks << names.join(u", "_s) + u":\n"_s + group.message;
    }
    return blocks.join(u"\n\n"_s);
}

namespace {

// The text as plain characters (none of a name or an error becomes markup), with the line height
// set on the document, which a plain-text label can't carry; it scrolls once it is taller than the
// card may grow.
QTextEdit *failureText(const QString &text, const ZeltaTheme &theme, QWidget *parent) {
    auto *view = new QTextEdit(parent);
    view->setObjectName(u"message"_s);
    view->setReadOnly(true);
    view->setTextInteractionFlags(Qt::TextSelectableByMouse);
    view->setFrameShape(QFrame::NoFrame);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setFont(zeltaFont(ImportFailedDialog::kFontSize));
    QPalette palette = view->palette();
    // With a transparent base and no viewport fill, the card's own surface shows behind the text.
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Text, theme.colorScheme.onSurfaceVariant);
    view->setPalette(palette);
    view->viewport()->setAutoFillBackground(false);
    view->document()->setDocumentMargin(0);
    // Must come before the line height is set, since the block format below is merged into the
    // blocks that exist at that moment.
    view->setPlainText(text);

    QTextCursor cursor(view->document());
    cursor.select(QTextCursor::Document);
    QTextBlockFormat spacing;
    // ProportionalHeight takes a percentage, so the factor 1.3 is passed as 130.
    spacing.setLineHeight(ImportFailedDialog::kLineHeight * 100, QTextBlockFormat::ProportionalHeight);
    cursor.mergeBlockFormat(spacing);

    view->setFixedWidth(ImportFailedDialog::kTextWidth);
    // The view has not been laid out yet, so the document is given its wrapping width by hand; the
    // height measured next depends on it.
    view->document()->setTextWidth(ImportFailedDialog::kTextWidth);
    // Rounded up so that a fraction of a pixel does not leave the last line cut or scrollable. A
    // height of 100.4 becomes 101, while 500 is capped at 320 and scrolls.
    const int height = int(std::ceil(view->document()->documentLayout()->documentSize().height()));
    view->setFixedHeight(std::min(height, ImportFailedDialog::kMaxTextHeight));
    return view;
}

} // namespace

ImportFailedDialog::ImportFailedDialog(const QString &text, QWidget *parent)
    : PopupBackdrop(new DialogCard(ImportFailedDialog::kRadius), parent), text_(text) {
    setWindowTitle(QString::fromUtf8(importFailedTitle));
    content()->setObjectName(u"card"_s);
    DialogBuilder build(*this, {.padding = {kPadding, kPadding, kPadding, kPadding}, .spacing = 12});
    build.addTitle(zeltaFont(17, QFont::DemiBold), kTextWidth);
    build.column()->addWidget(failureText(text, build.theme(), build.card()));
    build.column()->addSpacing(8);

    ZeltaTextButton *ok =
        build.button(u"OK"_s, u"OK"_s, ZeltaTextButtonVariant::primary, Sizes::md, QDialog::Accepted, kButtonWidth);
    build.column()->addWidget(ok, 0, Qt::AlignHCenter);
    // Keyboard focus starts on the button rather than in the text view.
    ok->setFocus();
}

// The needs and failures are taken by value so that they live in the coroutine's frame across its
// suspensions. The anchor is a bare pointer and is not kept alive by this.
QCoro::Task<> showImportFailedDialog(QWidget *anchor, ImportNeeds needs, std::vector<ImportFailure> failures) {
    if (failures.empty()) {
        co_return;
    }
    // Taken before the first suspension, while the anchor can still be asked; afterwards the
    // token, not the pointer, tells whether it is gone.
    const CancellationToken page = endsWith(anchor);
    const std::vector<ImportFailureGroup> groups = groupImportFailures(failures);
    const QString text = importFailedText(groups);

    // Left on screen after the run: it is the user's record of what failed.
    const std::unique_ptr<DesktopNotification> notice =
        needs.notifications.createLasting(QString::fromUtf8(importFailedNotificationTitle));
    // At least one group exists here because the empty list returned above.
    notice->show(groups.front().message);

    co_await focusZelta(needs.providers.read(dawServicesProvider));

    if (anchor == nullptr || page.isCancellationRequested()) {
        co_return;
    }
    Navigator *navigator = needs.navigatorKey.currentState();
    if (navigator == nullptr) {
        navigator = navigatorOf(anchor);
    }
    if (navigator == nullptr) {
        co_return;
    }
    auto *dialog = new ImportFailedDialog(text);
    navigator->showPopup(dialog);
    co_await waitForRouteLeft(dialog);
}

} // namespace kavrin

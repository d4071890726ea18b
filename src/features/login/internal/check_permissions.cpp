/*
 * Shows one row for each of two permissions and polls them until both are granted. The constructor
 * builds the rows, calls rebuild() for the first state and then starts the probe loop in the
 * screen's scope. The loop writes the two flags, and rebuild() turns them into visible marks,
 * buttons and the variant of Continue. A click on Continue tests the same flags and pushes a new
 * sign-in screen.
 */
#include "features/login/internal/check_permissions.h"

#include "base/async/clock.h"
#include "engines/services/permissions.h"
#include "features/login/login.h"
#include "features/login/login_needs.h"
#include "ui/controls/zelta_text_button.h"
#include "ui/shell/error_presenter.h"
#include "ui/shell/navigator.h"
#include "ui/theme/painting.h"
#include "ui/theme/zelta_font.h"
#include "ui/theme/zelta_theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace kavrin {

using namespace Qt::StringLiterals;

namespace {

constexpr int kRowWidth = 320;

// The sign of a granted permission, in the theme's success colour.
class CheckMark final : public QWidget {
public:
    explicit CheckMark(QWidget *parent) : QWidget(parent) {
        setFixedSize(20, 20);
        setAccessibleName(u"Granted"_s);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        // The colour is looked up at each paint, so a changed theme shows with the next repaint.
        paintCheckGlyph(painter, QRectF(rect()), appTheme(this).successGreen, 2.5);
    }
};

} // namespace

CheckPermissions::CheckPermissions(const LoginNeeds &needs, QWidget *parent) : QWidget(parent), needs_(needs) {
    setObjectName(u"CheckPermissions"_s);
    auto *outer = new QVBoxLayout(this);
    outer->addStretch();

    auto *title = new QLabel(u"Please grant Zelta! the following permissions"_s, this);
    title->setObjectName(u"title"_s);
    title->setTextFormat(Qt::PlainText);
    title->setFont(zeltaFont(20, QFont::Light));
    title->setAlignment(Qt::AlignCenter);
    outer->addWidget(title, 0, Qt::AlignHCenter);
    outer->addSpacing(24);

    rows_ = new QWidget(this);
    rows_->setFixedWidth(kRowWidth);
    auto *rowsLayout = new QVBoxLayout(rows_);
    rowsLayout->setContentsMargins(0, 0, 0, 0);
    rowsLayout->setSpacing(12);
    accessibility_ = addRow(u"Accessibility"_s, [](Permissions &permissions) {
        return permissions.openAccessibilityPreferences();
    });
    automation_ = addRow(u"Automation"_s, [](Permissions &permissions) {
        return permissions.openAutomationPreferences();
    });
    outer->addWidget(rows_, 0, Qt::AlignHCenter);
    outer->addSpacing(24);

    continue_ = new ZeltaTextButton(u"Continue"_s, ZeltaTextButtonVariant::disabled, Sizes::md,
                                    [this] { continueToLogin(); }, this);
    continue_->setObjectName(u"Continue"_s);
    outer->addWidget(continue_, 0, Qt::AlignHCenter);
    outer->addStretch();

    // A QCoro task starts running at the call, up to its first suspension, so the widgets that
    // rebuild() touches must exist before the loop is started.
    rebuild();
    scope_.start(checkForUpdates());
}

CheckPermissions::Row CheckPermissions::addRow(const QString &name,
                                               std::function<QCoro::Task<>(Permissions &)> openPane) {
    auto *row = new QWidget(rows_);
    row->setObjectName(name);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *label = new QLabel(name, row);
    label->setFont(zeltaFont(14, QFont::Bold));
    layout->addWidget(label);
    layout->addStretch();
    Row made;
    made.checkMark = new CheckMark(row);
    made.checkMark->setObjectName(u"granted"_s);
    layout->addWidget(made.checkMark);
    made.open = new ZeltaTextButton(
        u"Open permissions"_s, ZeltaTextButtonVariant::secondary, Sizes::sm,
        [this, openPane = std::move(openPane)] {
            // Opening the pane changes no flag; the row switches to its mark once the probe loop
            // reads the grant.
            startOwned(scope_, needs_.errorPresenter, openPane(needs_.permissions));
        },
        row);
    made.open->setObjectName(u"Open permissions"_s);
    // Both rows' buttons carry the same text, so the spoken name adds the permission, as in "Open
    // permissions: Automation".
    made.open->setAccessibleName(u"Open permissions: "_s + name);
    layout->addWidget(made.open);
    rows_->layout()->addWidget(row);
    return made;
}

void CheckPermissions::rebuild() {
    // The pairs hold copies of the rows, but a Row is two pointers, so the calls still reach the
    // real widgets.
    for (auto [row, granted] : {std::pair{accessibility_, accessibilityGranted_},
                                std::pair{automation_, automationGranted_}}) {
        row.checkMark->setVisible(granted);
        row.open->setVisible(!granted);
    }
    const bool both = accessibilityGranted_ && automationGranted_;
    continue_->setVariant(both ? ZeltaTextButtonVariant::primary : ZeltaTextButtonVariant::disabled);
}

QCoro::Task<> CheckPermissions::checkForUpdates() {
    Permissions &permissions = needs_.permissions;
    Clock &clock = needs_.clock;
    // Both answers are read afresh in a round, so a grant withdrawn while the other is still
    // missing turns false again. The loop ends after a round that leaves both true, and a later
    // withdrawal is not noticed here.
    while (!(accessibilityGranted_ && automationGranted_)) {
        const bool accessibility = co_await scope_.guard(permissions.hasAccessabilityPermission());
        accessibilityGranted_ = accessibility;
        const bool automation = co_await scope_.guard(permissions.hasAutomationPermission());
        automationGranted_ = automation;
        rebuild();
        // The pause begins after the answers are in, so slow probes stretch the time between
        // rounds instead of overlapping.
        co_await clock.delay(kProbeInterval, scope_.token());
    }
}

void CheckPermissions::continueToLogin() {
    // Tests the flags itself, so going on does not depend on how the button treats its disabled
    // variant.
    if (!(accessibilityGranted_ && automationGranted_)) {
        return;
    }
    // Without a current navigator the click does nothing, and the user can try again.
    if (Navigator *navigator = needs_.navigatorKey.currentState()) {
        // The fresh sign-in screen probes again and hands over on its own.
        navigator->push(new Login(needs_, {}));
    }
}

} // namespace kavrin

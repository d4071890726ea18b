/*
 * Shows the settings page and replaces its body whenever a setting or the selected segment
 * changes. A request for a rebuild travels from a control through the callback to
 * SettingsRoutePage::scheduleRebuild(), which waits for the next turn of the event loop and then
 * has SettingsTab::rebuildBody() make the selected tab anew. The delay lets the handler that asked
 * finish first and folds several requests into one. The header with the back button and the
 * segments is built once and survives the rebuilds.
 */
#include "features/settings/internal/view/settings_page.h"

#include "features/settings/internal/view/controls/cancel_save.h"
#include "features/settings/internal/view/controls/import_track_tab.h"
#include "features/settings/internal/view/module_tab.h"
#include "ui/controls/pressable.h"
#include "ui/controls/zelta_segmented_control.h"
#include "ui/theme/line_icons.h"
#include "ui/theme/painting.h"
#include "ui/theme/zelta_theme.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace kavrin {

namespace {

constexpr int kBackSize = 30;
constexpr int kBackIconSize = 18;

// The compact back button: a chevron pointing left.
class BackButton : public Pressable {
public:
    explicit BackButton(QWidget *parent) : Pressable(parent) {
        setFixedSize(kBackSize, kBackSize);
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(u"Back"_s);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const AppleHigTheme hig = appTheme(this);
        if (isHovered() || isDown()) {
            p.setPen(Qt::NoPen);
            p.setBrush(hig.controlFill);
            p.drawEllipse(QRectF(rect()));
        }
        // Centres the icon: (30 - 18) / 2 leaves 6 pixels on each side.
        const qreal inset = (kBackSize - kBackIconSize) / 2.0;
        paintLineIcon(p, LineIcon::chevronLeft, QRectF(inset, inset, kBackIconSize, kBackIconSize),
                          hig.primaryLabel);
        if (focusRingShown()) {
            paintFocusRing(p, this, QRectF(rect()), kBackSize / 2.0);
        }
    }
};

} // namespace

SettingsTab::SettingsTab(const SettingsNeeds &needs, std::function<void()> rebuild, std::function<void()> back,
                         QWidget *parent)
    : QWidget(parent), needs_(needs), rebuild_(std::move(rebuild)) {
    setObjectName(u"settingsTab"_s);
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(16);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    header->setSpacing(12);
    back_ = new BackButton(this);
    back_->setObjectName(u"settingsBack"_s);
    connect(back_, &QAbstractButton::clicked, this, [back = std::move(back)] {
        if (back) {
            // Runs a copy, because going back may destroy this page and with it the connected
            // lambda that owns `back`; the local copy lasts until the call returns.
            const auto handler = back;
            handler();
        }
    });
    header->addWidget(back_);
    segments_ = new ZeltaSegmentedControl({u"Import track"_s, u"Module"_s}, selectedIndex_,
                                          ZeltaSegmentedControl::kDefaultWidth,
                                          ZeltaSegmentedControl::kDefaultHeight, this);
    segments_->setObjectName(u"settingsSegments"_s);
    connect(segments_, &ZeltaSegmentedControl::changed, this, &SettingsTab::selectTab);
    header->addWidget(segments_);
    header->addStretch();
    layout_->addLayout(header);
    // The first body is built directly, so the tab has content as soon as it is constructed.
    rebuildBody();
}

void SettingsTab::selectTab(int index) {
    // The index is set before `rebuild_` is called, as rebuildBody() picks the tab by it.
    selectedIndex_ = index;
    segments_->setSelectedIndex(index);
    if (rebuild_) {
        rebuild_();
    }
}

void SettingsTab::rebuildBody() {
    // -1 stands for no earlier scroll position; that and 0 both need no restoring, since a new
    // list starts at the top.
    int scrolled = -1;
    if (body_ != nullptr) {
        if (auto *area = body_->findChild<QScrollArea *>(); area != nullptr) {
            scrolled = area->verticalScrollBar()->value();
        }
        // Later, not now: the control whose handler asked for the rebuild may still be running.
        body_->hide();
        layout_->removeWidget(body_);
        body_->deleteLater();
    }
    // Only the "Module" tab is given `scope_`. The scope belongs to this widget and not to the
    // body, so a rebuild doesn't end the work running in it.
    body_ = selectedIndex_ == 0 ? importContainer(rebuild_, this, needs_) : globalsContainer(rebuild_, this, needs_, scope_);
    body_->setParent(this);
    layout_->addWidget(body_, 1);
    body_->show();
    // The same tab built afresh keeps where its list was scrolled to, once the new one has its size.
    if (auto *area = body_->findChild<QScrollArea *>(); area != nullptr && scrolled > 0) {
        // `area` is the timer's context object, so the call is dropped if another rebuild deletes
        // it first. A list that has become shorter clamps the old value to its new range.
        QTimer::singleShot(0, area, [area, scrolled] { area->verticalScrollBar()->setValue(scrolled); });
    }
}

SettingsRoutePage::SettingsRoutePage(const SettingsNeeds &needs, QWidget *parent) : QWidget(parent) {
    setObjectName(u"settingsPage"_s);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(kInset + 20, kInset + 16, kInset + 20, kInset + 16);
    // The callbacks are copied into controls and tasks that may outlast the page; the guarded
    // pointer turns null with it, and a late call then does nothing.
    const QPointer<SettingsRoutePage> self(this);
    tab_ = new SettingsTab(
        needs,
        [self] {
            if (self) {
                self->scheduleRebuild();
            }
        },
        [self] {
            if (self) {
                closeOwnRoute(self.data());
            }
        },
        this);
    layout->addWidget(tab_);
}

void SettingsRoutePage::scheduleRebuild() {
    if (rebuildPending_) {
        return;
    }
    rebuildPending_ = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the rebuild, so that a request made while the body is being built
        // schedules another one instead of being swallowed.
        rebuildPending_ = false;
        tab_->rebuildBody();
    });
}

void SettingsRoutePage::paintEvent(QPaintEvent *) {
    QPainter p(this);
    // Painted 12 pixels in from every edge, so a page 400 wide shows a card 376 wide. The layout's
    // margins add 20 and 16 to the same inset, which keeps the content inside the card.
    fillRoundedRect(p, QRectF(rect()).adjusted(kInset, kInset, -kInset, -kInset), kRadius,
                    themeOf(this).colorScheme.surface);
}

} // namespace kavrin

/*
 * Shows a settings button above a divider and, below it, the state of the DAW session with one
 * control at the right. State flows one way: inputs() takes a snapshot of the providers,
 * describeAppBar turns it into a plain AppBarRows with no widgets involved, and rebuild() makes
 * fresh widgets from that. A change in a watched provider runs rebuild() again, and so do the
 * bar's own switch and refresh handlers. Clicks go by rows_ and builtModule_, the state last
 * drawn, so a press matches what the user saw. Longer work is started through scope_, which ties
 * it to the bar's life.
 */
#include "ui/shell/zelta_app_bar.h"

#include "base/utils/log.h"
#include "base/utils/name_utils.h"
#include "base/utils/sample_rate_text.h"
#include "engines/daw/daw_detection.h"
#include "state/providers.h"
#include "ui/controls/pressable.h"
#include "ui/controls/zelta_spinner.h"
#include "ui/controls/zelta_switch.h"
#include "ui/shell/app_context.h"
#include "ui/shell/app_shell.h"
#include "ui/shell/error_presenter.h"
#include "ui/shell/export_refresh.h"
#include "ui/theme/line_icons.h"
#include "ui/theme/zelta_font.h"
#include "ui/theme/zelta_theme.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

using namespace Qt::StringLiterals;

namespace kavrin {

// The line breaks are part of the text because Qt does not wrap a plain-text tool tip by itself.
const QString ZeltaAppBar::kMoveTracksTip =
    u"If the output routing matches an existing routing folder, \nnewly imported tracks will be "
    u"automatically inserted into that \nfolder and routed accordingly."_s;
const QString ZeltaAppBar::kMoveTracksLogicTip = u"This feature will come soon in Logic Pro"_s;

namespace {

// Stands in the session name's place when several sessions are open. describeAppBar compares the
// whole name with it before any name is put into the label.
const QString kMulti = u"@@@MULTI@@@"_s;

// Picks the dialog a click on the session label opens. An empty daw gives none, which makes the
// click do nothing. RunningDaw::none depends on the caller: with noneOpensItsOwn true (no session
// open) it gives noDaw, with false (a session is known) it gives all.
SessionChooser chooserFor(std::optional<RunningDaw> daw, bool noneOpensItsOwn) {
    if (!daw) {
        return SessionChooser::none;
    }
    switch (*daw) {
    case RunningDaw::proTools:
        return SessionChooser::proTools;
    case RunningDaw::logic:
        return SessionChooser::logicPro;
    case RunningDaw::none:
        return noneOpensItsOwn ? SessionChooser::noDaw : SessionChooser::all;
    case RunningDaw::both:
        return SessionChooser::all;
    }
    // Reached only by a value outside the four cases above.
    return SessionChooser::none;
}

// A text with an optional trailing icon that answers clicks when given a handler; without one it
// is disabled, so the keyboard passes it by.
class ClickableText : public Pressable {
public:
    ClickableText(const QString &text, bool chevron, std::function<void()> onClick, QWidget *parent)
        : Pressable(parent), onClick_(std::move(onClick)) {
        setAccessibleName(text);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(2);
        auto *label = new QLabel(text, this);
        label->setObjectName(u"sessionText"_s);
        label->setFont(zeltaFont(14));
        row->addWidget(label);
        // The chevron is drawn once in the theme colour of this moment; a later theme shows only
        // when the label is built anew.
        if (chevron) {
            auto *icon = new QLabel(this);
            icon->setPixmap(lineIcon(LineIcon::chevronDown, 17, appTheme(this).primaryLabel).pixmap(17, 17));
            row->addWidget(icon);
        }
        if (onClick_) {
            setCursor(Qt::PointingHandCursor);
        }
        // A disabled button emits no clicked signal, so the lambda below never calls an empty
        // std::function, which would throw.
        setEnabled(bool(onClick_));
        connect(this, &QAbstractButton::clicked, this, [this] {
            // A copy: the handler may rebuild the bar and delete this label.
            const auto onClick = onClick_;
            onClick();
        });
    }

protected:
    // The child labels draw the text and the icon; only the focus ring is left to paint here.
    void paintEvent(QPaintEvent *) override {
        if (focusRingShown()) {
            QPainter p(this);
            paintFocusRing(p, this, QRectF(rect()), 4);
        }
    }

private:
    std::function<void()> onClick_;
};

// A clickable line icon, named for assistive technology by `name`.
class IconButton : public Pressable {
public:
    IconButton(LineIcon icon, int size, const QColor &color, const QString &name, std::function<void()> onClick,
               QWidget *parent)
        : Pressable(parent), icon_(icon), color_(color), onClick_(std::move(onClick)) {
        setAccessibleName(name);
        setFixedSize(size, size);
        setCursor(Qt::PointingHandCursor);
        connect(this, &QAbstractButton::clicked, this, [this] {
            // Unlike ClickableText, a button without a handler stays enabled, so the empty case
            // has to be caught at the press.
            if (onClick_) {
                // The copy keeps the closure alive to the end of the call even if the handler
                // causes this button to be destroyed.
                const auto onClick = onClick_;
                onClick();
            }
        });
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        paintLineIcon(p, icon_, QRectF(rect()), color_);
        if (focusRingShown()) {
            // The button is square, so half the width makes the ring a circle: 9 for an 18-point
            // icon.
            paintFocusRing(p, this, QRectF(rect()), width() / 2.0);
        }
    }

private:
    LineIcon icon_;
    QColor color_;
    std::function<void()> onClick_;
};

// The settings button of the first row: a sliders icon, a 5-point gap and the label (16 points) on
// a rounded text button that shows a faint fill under the pointer.
class SettingsButton : public Pressable {
public:
    static constexpr int kIconSize = 21;
    static constexpr int kGap = 5;
    // Shares the inset with the session row, which is what puts the session label exactly under
    // the icon; changing one without the other breaks that alignment.
    static constexpr int kPadding = ZeltaAppBar::kLeadingInset;
    static constexpr int kHeight = 36;
    static constexpr qreal kRadius = 22;

    // onPress must hold a callable: the press calls it without a check.
    SettingsButton(const QString &label, std::function<void()> onPress, QWidget *parent)
        : Pressable(parent), label_(label), onPress_(std::move(onPress)) {
        setAccessibleName(label);
        setCursor(Qt::PointingHandCursor);
        setFont(zeltaFont(16));
        // The width is measured with the button's own font, so setFont has to come first. It is
        // fixed here for good: another label needs a new button, which rebuild() makes.
        setFixedSize(2 * kPadding + kIconSize + kGap + fontMetrics().horizontalAdvance(label_), kHeight);
        connect(this, &QAbstractButton::clicked, this, [this] {
            // A copy: the press may rebuild the bar and delete this button.
            const auto onPress = onPress_;
            onPress();
        });
    }

    QString label() const { return label_; }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const AppleHigTheme hig = appTheme(this);
        const QRectF box(rect());
        // Caps the radius at half the height: with kHeight 36 the result is min(22, 18) = 18, so
        // the ends are full half circles.
        const qreal radius = std::min(kRadius, box.height() / 2);
        if (isHovered() || isDown()) {
            p.setPen(Qt::NoPen);
            p.setBrush(isDown() ? hig.controlFill : hig.separatorSoft);
            p.drawRoundedRect(box, radius, radius);
        }
        paintLineIcon(p, LineIcon::sliders, QRectF(kPadding, (height() - kIconSize) / 2.0, kIconSize, kIconSize),
                       hig.tertiaryLabel);
        p.setPen(hig.primaryLabel);
        p.setFont(font());
        // The text box runs to the right edge, through the right-hand padding, so a text drawn
        // slightly wider than measured is not cut off.
        p.drawText(QRectF(kPadding + kIconSize + kGap, 0, width() - kPadding - kIconSize - kGap, height()),
                   Qt::AlignLeft | Qt::AlignVCenter, label_);
        if (focusRingShown()) {
            paintFocusRing(p, this, box, radius);
        }
    }

private:
    QString label_;
    std::function<void()> onPress_;
};

// Opens its tip below itself, 20 points away, under the pointer or when pressed from the keyboard.
class InfoIcon : public IconButton {
public:
    // The lambda takes `this` while the base is still being built, which works because it runs
    // only on a later click.
    InfoIcon(const QString &tip, const QColor &color, QWidget *parent)
        : IconButton(LineIcon::info, 17, color, u"More information"_s, [this] { showTip(); }, parent) {
        setToolTip(tip);
        // Replaces the pointing hand that the IconButton constructor has just set.
        setCursor(Qt::ArrowCursor);
    }

protected:
    // Answering the tool tip event here keeps QWidget from placing the tip at the pointer; hover
    // and press then both show it at the same spot.
    bool event(QEvent *event) override {
        if (event->type() == QEvent::ToolTip) {
            showTip();
            return true;
        }
        return IconButton::event(event);
    }

private:
    // The point is relative to the icon's top left: 17 high plus 20 gives 37 down, then mapped to
    // the screen. Passing the icon as the owner lets the tip take the QToolTip style set on the
    // bar.
    void showTip() { QToolTip::showText(mapToGlobal(QPoint(0, height() + 20)), toolTip(), this); }
};

QLabel *text14(const QString &text, QWidget *parent) {
    auto *label = new QLabel(text, parent);
    label->setFont(zeltaFont(14));
    return label;
}

} // namespace

// Decides the rows from the inputs alone, so the same inputs give the same rows. The cases are
// tested in order: closed and loading, closed, several sessions, one session. Only the last one
// sets a control.
AppBarRows describeAppBar(const AppBarInputs &in) {
    AppBarRows rows;
    // Export has its settings button from the start, Import only once ready. Otherwise the label
    // stays empty and rebuild() leaves the button out.
    if (in.module == AppModule::export_ || in.ready) {
        rows.settingsLabel =
            in.module == AppModule::export_ ? u"Export settings"_s : u"Import settings"_s;
    }
    const QString &name = in.sessionName;
    const bool closed = !isSessionOpen(name);
    // Loading counts only while no session is open: with a session name present, a reload leaves
    // the session's row in place.
    if (closed && in.loading) {
        rows.row = SessionRow::opening;
        rows.sessionText = u"Opening your session"_s;
        return rows;
    }
    if (closed) {
        rows.row = SessionRow::noSession;
        // While not ready the row is still noSession but its text stays empty, so buildSessionRow
        // adds no label to click.
        if (in.ready) {
            rows.sessionText = u"No session currently open"_s;
            rows.labelClickable = true;
            rows.chooser = chooserFor(in.daw, true);
        }
        return rows;
    }
    if (name == kMulti) {
        rows.row = SessionRow::multiple;
        if (in.ready) {
            rows.sessionText = u"Multiple sessions detected"_s;
            rows.labelClickable = true;
            rows.chooser = SessionChooser::all;
        }
        return rows;
    }
    rows.row = SessionRow::session;
    // The wording follows currentDaw, while the details below follow the running DAW. With both
    // DAWs running and Pro Tools current, the text says Pro Tools but carries no sample rate or
    // bit depth.
    rows.sessionText = in.currentDaw == Daw::protools ? u"Current Pro Tools session: "_s
                                                        : u"Current Logic Pro project: "_s;
    // The name gets the smaller limit here, 14 against 20, since the rate and bit depth share the
    // line with it.
    if (in.daw == RunningDaw::proTools) {
        rows.sessionText += shortenString(name, 14) + u" ("_s +
                            sampleRateText(in.sessionSampleRateKHz) + u"kHz - "_s +
                            in.sessionBitDepth + u"bit)"_s;
    } else {
        rows.sessionText += shortenString(name, 20);
    }
    rows.labelClickable = true;
    rows.chooser = chooserFor(in.daw, false);
    // exportRefresh matters only when the routing switch is left out: false and true gives the
    // routing switch, true and true the export refresh, true and false the move-tracks switch.
    if (!in.withoutRoutingSwitch) {
        rows.control = AppBarControl::routingSwitch;
    } else {
        rows.control = in.exportRefresh ? AppBarControl::exportRefresh : AppBarControl::moveTracks;
    }
    return rows;
}

ZeltaAppBar::ZeltaAppBar(AppContext &context, bool ready, bool withoutRoutingSwitch,
                         bool exportRefresh, QWidget *parent)
    : QWidget(parent), context_(context), ready_(ready), withoutRoutingSwitch_(withoutRoutingSwitch),
      exportRefresh_(exportRefresh) {
    setObjectName(u"ZeltaAppBar"_s);
    const AppleHigTheme colors = appTheme(this);
    // Set on the bar so that it also reaches the tips of controls inside it. These colours are
    // read once, unlike those that rebuild() reads each time.
    setStyleSheet(u"QToolTip { background: %1; color: %2; border: 1px solid %3; border-radius: 8px;"
                  u" padding: 10px; font-size: 12px; }"_s
                      .arg(cssColor(colors.elevatedBackground), cssColor(colors.primaryLabel),
                           cssColor(colors.hairline)));
    // Must exist before the watches and the first rebuild(), which adds its content to it.
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    const auto again = [this] { rebuild(); };
    context_.providers.watch(appModuleProvider, subscriptions_, again);
    context_.providers.watch(sessionInfoProvider, subscriptions_, again);
    context_.providers.watch(routeOutputProvider, subscriptions_, again);
    rebuild();
}

// The values are matched to the fields by position. The three flags in a row are all bools, so
// swapping two of them would still compile and show the wrong control.
AppBarInputs ZeltaAppBar::inputs() const {
    ProviderContainer &providers = context_.providers;
    auto session = providers.read(sessionInfoProvider);
    auto utility = providers.read(utilityStatesProvider);
    return {providers.read(appModuleProvider)->module,
            ready_,
            withoutRoutingSwitch_,
            exportRefresh_,
            session->sessionName,
            session->loading,
            session->sessionSampleRateKHz,
            session->sessionBitDepth,
            utility->currentDaw,
            utility->daw};
}

void ZeltaAppBar::rebuild() {
    // Remembered so that pressSettings() opens the settings the button names, even if the module
    // has changed since.
    builtModule_ = context_.providers.read(appModuleProvider)->module;
    rows_ = describeAppBar(inputs());
    // Null on the first build. Hiding takes the old content out of the layout at once; otherwise
    // old and new would stand one above the other until the event loop deletes the old one.
    if (content_) {
        // Deleted later: the rebuild may come from a click on one of its own controls.
        content_->hide();
        content_->deleteLater();
    }
    content_ = new QWidget(this);
    column_->addWidget(content_);
    auto *column = new QVBoxLayout(content_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *first = new QWidget(content_);
    first->setFixedHeight(kFirstRowHeight);
    auto *firstRow = new QHBoxLayout(first);
    firstRow->setContentsMargins(0, 0, 0, 0);
    if (!rows_.settingsLabel.isEmpty()) {
        auto *settings = new SettingsButton(rows_.settingsLabel, [this] { pressSettings(); }, first);
        settings->setObjectName(u"settingsButton"_s);
        firstRow->addWidget(settings, 0, Qt::AlignLeft | Qt::AlignVCenter);
    }
    firstRow->addStretch(1);
    column->addWidget(first);

    auto *divider = new QWidget(content_);
    divider->setFixedHeight(1);
    // Auto-fill paints the palette's Window colour, so the line comes out white at 26/255, about
    // 10 percent.
    divider->setAutoFillBackground(true);
    QPalette line = divider->palette();
    line.setColor(QPalette::Window, QColor(255, 255, 255, 26));
    divider->setPalette(line);
    column->addWidget(divider);
    column->addSpacing(10);

    auto *second = new QWidget(content_);
    second->setObjectName(u"sessionRow"_s);
    auto *row = new QHBoxLayout(second);
    // The label starts under the settings button's icon.
    row->setContentsMargins(kLeadingInset, 0, 20, 0);
    buildSessionRow(row);
    column->addWidget(second);
}

void ZeltaAppBar::buildSessionRow(QHBoxLayout *row) {
    // The layout was created on the row's widget, so that widget is already there to own the new
    // controls.
    QWidget *parent = row->parentWidget();
    // An opening session shows text and spinner only: the return skips the label and
    // buildControl().
    if (rows_.row == SessionRow::opening) {
        row->addWidget(text14(rows_.sessionText, parent));
        row->addSpacing(10);
        // A 12-point spinner with a 1-point stroke.
        auto *spinner = new ZeltaSpinner(12, 1, parent);
        spinner->setObjectName(u"openingSpinner"_s);
        row->addWidget(spinner);
        row->addStretch(1);
        return;
    }
    if (!rows_.sessionText.isEmpty()) {
        auto *label = new ClickableText(rows_.sessionText, rows_.labelClickable,
                                        [this] { clickSessionLabel(); }, parent);
        label->setObjectName(u"sessionLabel"_s);
        row->addWidget(label);
    }
    row->addStretch(1);
    if (QWidget *control = buildControl()) {
        row->addWidget(control);
    }
}

// Builds the control rows_ asks for, or returns null for none. The group starts as a child of
// content_ and moves to the row's widget when buildSessionRow adds it to the layout.
QWidget *ZeltaAppBar::buildControl() {
    const AppleHigTheme colors = appTheme(this);
    QColor refreshColor(Qt::white);
    refreshColor.setAlphaF(0.45);
    auto routes = context_.providers.read(routeOutputProvider);
    auto *group = new QWidget(content_);
    auto *row = new QHBoxLayout(group);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    switch (rows_.control) {
    case AppBarControl::none:
        // Without the delete, the unused group would stay behind as a stray child of content_.
        delete group;
        return nullptr;
    case AppBarControl::routingSwitch: {
        group->setObjectName(u"routingGroup"_s);
        auto *toggle = new ZeltaSwitch(ZeltaSwitch::regular(this), group);
        toggle->setObjectName(u"routingSwitch"_s);
        toggle->setAccessibleName(u"Routing"_s);
        toggle->setOn(routes->isRoutingActive);
        // Connected after setOn, so setting the initial state cannot start turnRouting, and
        // through it another rebuild, in the middle of this one.
        connect(toggle, &ZeltaSwitch::toggled, this, [this](bool v) { startOwned(scope_, context_, turnRouting(v)); });
        row->addWidget(toggle);
        row->addSpacing(8);
        row->addWidget(text14(u"Routing"_s, group));
        row->addSpacing(14);
        auto *refresh = new IconButton(LineIcon::refresh, 18, refreshColor, u"Refresh outputs"_s,
                                       [this] { startOwned(scope_, context_, refreshOutputs()); }, group);
        refresh->setObjectName(u"routingRefresh"_s);
        row->addWidget(refresh);
        return group;
    }
    case AppBarControl::exportRefresh: {
        group->setObjectName(u"exportRefreshGroup"_s);
        auto *refresh = new IconButton(LineIcon::refresh, 18, refreshColor, u"Refresh session"_s,
                                       [this] { refreshExport(); }, group);
        refresh->setObjectName(u"exportRefresh"_s);
        row->addWidget(refresh);
        return group;
    }
    case AppBarControl::moveTracks: {
        group->setObjectName(u"moveTracksGroup"_s);
        const bool proTools = context_.providers.read(utilityStatesProvider)->currentDaw == Daw::protools;
        auto *toggle = new ZeltaSwitch(ZeltaSwitch::compact(this), group);
        toggle->setObjectName(u"moveTracksSwitch"_s);
        toggle->setAccessibleName(u"Move tracks"_s);
        // Shows the stored choice only when Pro Tools is current. With moveTracksToFolder true and
        // another DAW, the switch stands at off, and drawing it that way leaves the stored value
        // alone.
        toggle->setOn(proTools && routes->moveTracksToFolder);
        connect(toggle, &ZeltaSwitch::toggled, this,
                [this](bool v) { startOwned(scope_, context_, turnMoveTracks(v)); });
        row->addWidget(toggle);
        row->addSpacing(5);
        row->addWidget(text14(u"Move tracks"_s, group));
        row->addSpacing(15);
        auto *info = new InfoIcon(proTools ? kMoveTracksTip : kMoveTracksLogicTip,
                                  colors.secondaryLabel, group);
        info->setObjectName(u"moveTracksInfo"_s);
        row->addWidget(info);
        // One effect on the group fades the switch, label and icon together; the group takes
        // ownership of it.
        auto *fade = new QGraphicsOpacityEffect(group);
        fade->setOpacity(proTools ? 1.0 : 0.3);
        group->setGraphicsEffect(fade);
        return group;
    }
    }
    return group;
}

void ZeltaAppBar::pressSettings() {
    if (builtModule_ == AppModule::export_) {
        startOwned(scope_, context_, requireScreen(context_.screens.showExportSettings, "export settings")(context_));
    } else {
        startOwned(scope_, context_, requireScreen(context_.screens.showSettings, "settings")(context_));
    }
}

void ZeltaAppBar::clickSessionLabel() {
    logDebug(u"current daw is "_s + runningDawCode(context_.providers.read(utilityStatesProvider)->daw));
    // The chooser comes from the last rebuild, while the DAW logged above is read now, so the two
    // can differ.
    switch (rows_.chooser) {
    case SessionChooser::none:
        return;
    case SessionChooser::proTools:
        requireScreen(context_.screens.sessionDialogProTools, "session dialog (Pro Tools)")(this, context_);
        return;
    case SessionChooser::logicPro:
        requireScreen(context_.screens.sessionDialogLogicPro, "session dialog (Logic Pro)")(this, context_);
        return;
    case SessionChooser::noDaw:
        requireScreen(context_.screens.sessionDialogNone, "session dialog (no DAW)")(this, context_);
        return;
    case SessionChooser::all:
        requireScreen(context_.screens.sessionDialogAll, "session dialog (all)")(this, context_);
        return;
    }
}

// The order matters: the flag is set, then saved, then the outputs are read if routing is now on.
// That read is started but not awaited, so the switch is redrawn without waiting for the DAW.
QCoro::Task<> ZeltaAppBar::turnRouting(bool value) {
    auto routes = context_.providers.read(routeOutputProvider);
    routes->setRoutingActive(value);
    // Saves what the notifier holds after the call rather than the value asked for, so preference
    // and state agree.
    context_.providers.preferences()->setValue(u"isRoutingActive"_s, routes->isRoutingActive);
    if (routes->isRoutingActive && context_.getOutputs) {
        startOwned(scope_, context_, context_.getOutputs(this));
    }
    rebuild();
    co_return;
}

// Empties the list first, so outputs from an earlier read do not linger; without getOutputs it
// simply stays empty. Unlike turnRouting, it waits for the read and redraws afterwards. The guard
// keeps rebuild() from running on a bar that has gone meanwhile.
QCoro::Task<> ZeltaAppBar::refreshOutputs() {
    context_.providers.read(routeOutputProvider)->routeOutputs.clear();
    if (context_.getOutputs) {
        co_await scope_.guard(context_.getOutputs(this));
    }
    rebuild();
}

void ZeltaAppBar::refreshExport() {
    // The bar and context are passed as parameters, not captured: a coroutine's frame keeps its
    // parameters, whereas captures live in the lambda object, which is gone after this statement
    // while the refresh may still be waiting.
    startOwned(scope_, context_, [](ZeltaAppBar *self, AppContext &context) -> QCoro::Task<> {
        // The guard ends the work here once the bar went.
        const bool refreshed = co_await self->scope_.guard(refreshExportSession(self, context));
        // A refresh that reports false leaves the bar as it is.
        if (refreshed) {
            self->rebuild();
        }
    }(this, context_));
}

// Sets, saves and redraws like turnRouting, but reads no outputs. Nothing is awaited; as a
// coroutine it hands an exception to its task, and so to startOwned, instead of throwing into the
// switch's signal.
QCoro::Task<> ZeltaAppBar::turnMoveTracks(bool value) {
    auto routes = context_.providers.read(routeOutputProvider);
    routes->setMoveTracksToFolder(value);
    context_.providers.preferences()->setValue(u"moveTracks"_s, routes->moveTracksToFolder);
    rebuild();
    co_return;
}

} // namespace kavrin

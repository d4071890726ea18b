/*
 * Presents the import queue on the generic queue page. The driver reads sessions from the import
 * session store and progress from one MultiImportState, which the page object, the driver and the
 * button handlers share. A change in either source calls the page back, and cards, step rows and
 * footer are then built again from current values. What must outlast a rebuild, such as which
 * cards are expanded, therefore lives in the state and not in a widget. Sessions are addressed by
 * queue index, so store and state must agree on their order.
 */
#include "features/kit/multi_import.h"

#include "base/async/clock.h"
#include "features/kit/clear_session.h"
#include "features/kit/internal/session_card_parts.h"
#include "state/providers.h"
#include "ui/controls/zelta_text_button.h"
#include "ui/shell/app_context.h"
#include "ui/shell/app_shell.h"
#include "ui/shell/in_shell.h"
#include "ui/shell/navigator.h"
#include "ui/shell/queue_run_frame.h"
#include "ui/shell/sidebar.h"
#include "ui/shell/snack_bar.h"
#include "ui/shell/zelta_app_bar.h"
#include "ui/theme/painting.h"
#include "ui/theme/zelta_font.h"
#include "ui/theme/zelta_theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace kavrin {

namespace {

// The colour comes by value, so the theme's own stays as it was; alpha runs from 0 to 1.
QColor withAlpha(QColor color, qreal alpha) {
    color.setAlphaF(alpha);
    return color;
}

} // namespace

SessionCardLook sessionCardLook(SessionCardState state, const AppleHigTheme &colors) {
    const QColor primary = colors.brandAccent;
    const QColor green = colors.successGreen;
    switch (state) {
    case SessionCardState::opening:
        return {u"Opening..."_s, primary, withAlpha(primary, 0.5), primary};
    case SessionCardState::completed:
        return {u"Completed"_s, green, withAlpha(green, 0.2), green};
    case SessionCardState::active:
        return {u"Active"_s, primary, withAlpha(primary, 0.3), primary};
    case SessionCardState::failed:
        return {u"Failed"_s, colors.errorRed, withAlpha(colors.errorRed, 0.2), colors.errorRed};
    case SessionCardState::other:
        break;
    }
    // A card without a status: the empty chip text makes card() leave the chip out. The literal
    // reads as alpha, red, green, blue, so 0x66 (102 of 255) gives 40 % opacity; QColor's plain
    // QRgb constructor would drop that alpha.
    return {QString(), QColor(), QColor::fromRgba(0x66151515), std::nullopt};
}

QString sessionCardSubtitle(const ZeltaSessionImport &session) {
    // The empty check must precede front(), which is undefined on an empty container. Three tracks
    // without a route give "3 tracks • N/A".
    const QString route = session.routeOutputs.empty() ? u"N/A"_s : session.routeOutputs.front().getDisplayName();
    return QString::number(session.data.tracks.size()) + u" tracks \u2022 "_s + route;
}

// --- The page ---

namespace {

// The import queue: the import session store, the import run and its step rows.
class MultiImportDriver : public QueuePageDriver {
public:
    MultiImportDriver(AppContext &context, std::shared_ptr<MultiImportState> state)
        : context_(context), state_(std::move(state)) {}

    QString pageName() const override { return u"MultiImport"_s; }
    QString footerName() const override { return u"multiImportFooter"_s; }

    void watch(Subscriptions &subscriptions, std::function<void()> changed) override {
        // Passed without a move, since the next line still needs the callback; only the last use
        // may move it.
        context_.providers.watch(importSessionStateProvider, subscriptions, changed);
        subscriptions.listen(state_, std::move(changed));
    }

    void attach(QWidget *page, std::function<void(const QString &)> showFailure) override {
        state_->attachPage({
            .showFailure = std::move(showFailure),
            .importWithProTools =
                [this, page](ImportJob job, ImportReportSink report) {
                    return requireService(context_.sessions.sessionDialogImport, "sessionDialogImport")(
                        page, std::move(job), std::move(report));
                },
        });
        state_->initImportProcesses();
    }

    void start(QWidget *page) override { state_->startBatchImporterSoon(page); }

    // One row that has not ended is enough, unless the run was stopped: a stopped queue with rows
    // still waiting counts as idle, and so does one without rows.
    bool working() const override {
        const MultiImportState &state = *state_;
        const bool working = std::any_of(state.processes.begin(), state.processes.end(),
                                         [](const auto &row) { return !row.ended(); });
        return working && !state.stopped;
    }

    int queueLength() const override { return int(context_.providers.read(importSessionStateProvider)->sessions.size()); }

    // The index must be below queueLength(); it is not checked here. The session reference is good
    // for this call only, so the click handler keeps the index instead.
    QWidget *card(QueuePage &page, int index, QWidget *host) override {
        const AppleHigTheme colors = appTheme(&page);
        const auto queue = context_.providers.read(importSessionStateProvider);
        const ZeltaSessionImport &session = queue->sessions[std::size_t(index)];
        const SessionCardState cardState = state_->cardState(index);
        const SessionCardLook look = sessionCardLook(cardState, colors);
        const bool expanded = state_->expandedSessions.contains(index);

        auto *card = new SessionCard(look, host);
        auto *body = new QVBoxLayout(card);
        body->setContentsMargins(16, 12, 16, 12);
        body->setSpacing(10);

        auto *header = new CardHeader(card);
        header->setAccessibleName(session.sessionName);
        auto *line = new QHBoxLayout(header);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(12);
        line->addWidget(new SessionBadge(cardState, index + 1, header));
        auto *texts = new QVBoxLayout();
        texts->setSpacing(2);
        QLabel *name = plainLabel(session.sessionName, zeltaFont(16), header);
        name->setObjectName(u"sessionName"_s);
        QLabel *subtitle = plainLabel(sessionCardSubtitle(session), zeltaFont(12), header);
        subtitle->setObjectName(u"sessionSubtitle"_s);
        setTextColor(subtitle, colors.secondaryLabel);
        texts->addWidget(name);
        texts->addWidget(subtitle);
        // Tied to the card's state as well as the text, so a failure text still held by the
        // session does not show while the card is in another state.
        if (cardState == SessionCardState::failed && !session.failure.isEmpty()) {
            QLabel *reason = plainLabel(session.failure, zeltaFont(12), header);
            reason->setObjectName(u"failureReason"_s);
            reason->setWordWrap(true);
            setTextColor(reason, colors.errorRed);
            texts->addWidget(reason);
        }
        line->addLayout(texts, 1);
        if (!look.chip.isEmpty()) {
            QLabel *chip = plainLabel(look.chip, zeltaFont(12, QFont::DemiBold), header);
            chip->setObjectName(u"statusChip"_s);
            // The selector matches the object name set above; changing one without the other loses
            // the chip's style.
            chip->setStyleSheet(u"QLabel#statusChip { background: %1; color: %2; border-radius: 10px;"
                                u" padding: 3px 10px; }"_s
                                    .arg(cssColor(look.chipColor), cssColor(colors.primaryLabel)));
            line->addWidget(chip, 0, Qt::AlignVCenter);
        }
        line->addWidget(new ExpandArrow(expanded, header), 0, Qt::AlignVCenter);
        // erase() returns how many entries it removed: 0 means the card was collapsed, so the
        // index goes in. The rebuild is requested and not run here, because it replaces the cards,
        // this header among them, while the header's click is still being handled. With the page
        // as context, the connection ends with it.
        QObject::connect(header, &QAbstractButton::clicked, &page, [state = state_, page = &page, index] {
            auto &expandedSessions = state->expandedSessions;
            if (!expandedSessions.erase(index)) {
                expandedSessions.insert(index);
            }
            page->scheduleRebuild();
        });
        body->addWidget(header);

        if (expanded) {
            for (const ImportProcessState &process : state_->getProcessesForSession(index)) {
                body->addWidget(new MultiImportBatchProcessRow(process, state_->stopped, card));
            }
        }
        return card;
    }

    QueueFooter footer(const AppleHigTheme &, std::function<void()> startNew) const override {
        const auto &sessions = context_.providers.read(importSessionStateProvider)->sessions;
        // Failure is taken from the sessions' outcomes, not from the step rows. The handlers below
        // hold the shared state itself, so they do not depend on the driver's lifetime.
        const bool anyFailed = std::any_of(sessions.begin(), sessions.end(), [](const ZeltaSessionImport &session) {
            return session.outcome == ZeltaSessionImport::Outcome::failed;
        });
        const MultiImportFooter footer = multiImportFooter(state_->processes, state_->stopped, anyFailed);
        QueueFooter contents{.ring = footer.ring, .status = footer.status, .primaryButton = footer.primaryButton};
        contents.choosePrimaryAction(u"Resume import"_s, state_->runLive(), std::move(startNew),
                                     [state = state_] { state->resumeImport(); },
                                     [state = state_] { state->stopImport(); });
        return contents;
    }

    bool runLive() const override { return state_->runLive(); }

    void leave(const QWidget *) override { state_->leavePage(); }

    void startNew(QWidget *page) override {
        // A local reference, because the page may go with the old screen and take this driver with
        // it; from then on context_ must not be read. The page pointer is last used before the new
        // session opens.
        AppContext &context = context_;
        context.providers.read(importSessionStateProvider)->clearSessions();
        clearSession(page, context);
        openImportSession(context, true);
    }

private:
    AppContext &context_;
    std::shared_ptr<MultiImportState> state_;
};

} // namespace

MultiImport::MultiImport(AppContext &context, QWidget *parent)
    : MultiImport(context, MultiImportState::create(context), parent) {}

// The base is initialised before state_, so the driver must get a copy and only the member may
// take the pointer by move. The base constructor already builds the first cards, through the
// driver's copy; state() is still null at that point.
MultiImport::MultiImport(AppContext &context, std::shared_ptr<MultiImportState> state, QWidget *parent)
    : QueuePage(context, std::make_unique<MultiImportDriver>(context, state), parent), state_(std::move(state)) {}

// --- Step row ---

namespace {

MultiImportBatchProcessRow::Icon stepIcon(const ImportProcessState &process, bool stopped) {
    using Icon = MultiImportBatchProcessRow::Icon;
    // A recorded outcome outranks the flags below.
    if (process.outcome) {
        switch (process.outcome->kind) {
        case StepOutcome::Kind::done: return Icon::check;
        case StepOutcome::Kind::skipped: return Icon::skipped;
        case StepOutcome::Kind::failed: return Icon::failed;
        }
    }
    // Without an outcome, a running step shows the ring only until the run is stopped: active, not
    // done and stopped gives the empty circle, while a done step keeps its check even then.
    return process.active && !process.done && !stopped ? Icon::ring : process.done ? Icon::check : Icon::empty;
}

} // namespace

MultiImportBatchProcessRow::MultiImportBatchProcessRow(const ImportProcessState &process, bool stopped,
                                                       QWidget *parent)
    : QWidget(parent), icon_(stepIcon(process, stopped)) {
    setObjectName(u"stepRow"_s);
    setProperty("title", process.title);
    const AppleHigTheme colors = appTheme(this);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    row->addWidget(new StepIcon(icon_, this), 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    QLabel *title = plainLabel(process.title, zeltaFont(14, QFont::Bold), this);
    title->setObjectName(u"stepTitle"_s);
    texts->addWidget(title);
    // Done is ruled out here, which leaves failed and skipped for the two prefixes: a skipped step
    // with the text "no tracks" reads "Skipped: no tracks".
    if (process.outcome && !process.outcome->isDone()) {
        const bool failed = process.outcome->kind == StepOutcome::Kind::failed;
        QLabel *reason = plainLabel((failed ? u"Failed: "_s : u"Skipped: "_s) + process.outcome->text,
                                    zeltaFont(12), this);
        reason->setObjectName(u"stepReason"_s);
        reason->setWordWrap(true);
        setTextColor(reason, failed ? colors.errorRed : colors.secondaryLabel);
        texts->addWidget(reason);
    }
    row->addLayout(texts, 1);
    QLabel *description = plainLabel(process.description, zeltaFont(12), this);
    description->setObjectName(u"stepDescription"_s);
    setTextColor(description, colors.secondaryLabel);
    row->addWidget(description, 0, Qt::AlignTop);
}

} // namespace kavrin

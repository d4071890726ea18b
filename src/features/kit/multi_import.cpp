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
    return {QString(), QColor(), QColor::fromRgba(0x66151515), std::nullopt};
}

QString sessionCardSubtitle(const ZeltaSessionImport &session) {
    const QString route = session.routeOutputs.empty() ? u"N/A"_s : session.routeOutputs.front().getDisplayName();
    return QString::number(session.data.tracks.size()) + u" tracks \u2022 "_s + route;
}

// --- The page ---

MultiImport::MultiImport(AppContext &context, QWidget *parent)
    : QWidget(parent), context_(context), state_(MultiImportState::create(context)) {
    setObjectName(u"MultiImport"_s);
    frame_ = QueueRunFrame::build(this, context, u"multiImportFooter"_s);
    sidebar_ = frame_.sidebar;

    context.providers.watch(importSessionStateProvider, subscriptions_, [this] { scheduleRebuild(); });
    subscriptions_.listen(state_, [this] { scheduleRebuild(); });
    state_->attachPage({
        .showFailure = [this](const QString &text) {
            showSnackBar(this, SnackBar{.text = text, .background = appTheme(this).errorRed}, clockOf(context_));
        },
        .importWithProTools = [this] {
            return requireService(context_.sessions.sessionDialogImport, "sessionDialogImport")(this);
        },
    });

    state_->initImportProcesses();
    rebuild();
    state_->startBatchImporterSoon(this);
}

MultiImport::~MultiImport() {
    state_->leavePage();
}

void MultiImport::scheduleRebuild() { rebuildSoon_.request(); }

void MultiImport::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    placeShade();
}

void MultiImport::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    placeShade();
}

void MultiImport::placeShade() {
    const MultiImportState &state = *state_;
    const bool working = std::any_of(state.processes.begin(), state.processes.end(),
                                     [](const auto &row) { return !row.done; });
    const bool shown = !InShell::of(this) && working && !state.stopped;
    frame_.placeShade(this, shown);
}

void MultiImport::rebuild() {
    buildCards();
    buildFooter();
    frame_.showBuilt();
    placeShade();
}

void MultiImport::buildCards() {
    frame_.clearCards();
    const AppleHigTheme colors = appTheme(this);
    const auto queue = context_.providers.read(importSessionStateProvider);
    const int length = int(queue->sessions.size());
    for (int index = 0; index < length; ++index) {
        const ZeltaSessionImport &session = queue->sessions[std::size_t(index)];
        const SessionCardState cardState = state_->cardState(index);
        const SessionCardLook look = sessionCardLook(cardState, colors);
        const bool expanded = state_->expandedSessions.contains(index);

        auto *card = new SessionCard(look, frame_.cardsHost);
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
            chip->setStyleSheet(u"QLabel#statusChip { background: %1; color: %2; border-radius: 10px;"
                                u" padding: 3px 10px; }"_s
                                    .arg(cssColor(look.chipColor), cssColor(colors.primaryLabel)));
            line->addWidget(chip, 0, Qt::AlignVCenter);
        }
        line->addWidget(new ExpandArrow(expanded, header), 0, Qt::AlignVCenter);
        QObject::connect(header, &QAbstractButton::clicked, this, [this, index] {
            auto &expandedSessions = state_->expandedSessions;
            if (!expandedSessions.erase(index)) {
                expandedSessions.insert(index);
            }
            scheduleRebuild();
        });
        body->addWidget(header);

        if (expanded) {
            for (const ImportProcessState &process : state_->getProcessesForSession(index)) {
                body->addWidget(new MultiImportBatchProcessRow(process, state_->stopped, card));
            }
        }
        frame_.cards->addWidget(card);
    }
    frame_.cards->addStretch(1);
}

void MultiImport::buildFooter() {
    const auto &sessions = context_.providers.read(importSessionStateProvider)->sessions;
    const bool anyFailed = std::any_of(sessions.begin(), sessions.end(), [](const ZeltaSessionImport &session) {
        return session.outcome == ZeltaSessionImport::Outcome::failed;
    });
    const MultiImportFooter footer = multiImportFooter(state_->processes, state_->stopped, anyFailed);
    QueueFooter contents{.ring = footer.ring,
                         .status = footer.status,
                         .back = [this] { pressBack(); },
                         .primaryButton = footer.primaryButton};
    contents.choosePrimaryAction(u"Resume import"_s, state_->runLive(), [this] { pressStartNew(); },
                                 [state = state_] { state->resumeImport(); },
                                 [state = state_] { state->stopImport(); });
    frame_.buildFooter(contents);
}

void MultiImport::pressBack() {
    Navigator *navigator = navigatorOf(this);
    if (navigator != nullptr && navigator->pop()) {
        state_->leavePage();
    }
}

void MultiImport::pressStartNew() {
    if (state_->runLive()) {
        return;
    }
    AppContext &context = context_;
    state_->leavePage();
    context.providers.read(sessionInfoProvider)->setChangedSession(false);
    context.providers.read(importSessionStateProvider)->clearSessions();
    clearSession(this, context);
    openImportSession(context, true);
}

// --- Step row ---

MultiImportBatchProcessRow::MultiImportBatchProcessRow(const ImportProcessState &process, bool stopped,
                                                       QWidget *parent)
    : QWidget(parent),
      icon_(process.active && !process.done && !stopped ? Icon::ring
            : process.done                               ? Icon::check
                                                         : Icon::empty) {
    setObjectName(u"stepRow"_s);
    setProperty("title", process.title);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    row->addWidget(new StepIcon(icon_, this));
    QLabel *title = plainLabel(process.title, zeltaFont(14, QFont::Bold), this);
    title->setObjectName(u"stepTitle"_s);
    row->addWidget(title);
    row->addStretch(1);
    QLabel *description = plainLabel(process.description, zeltaFont(12), this);
    description->setObjectName(u"stepDescription"_s);
    setTextColor(description, appTheme(this).secondaryLabel);
    row->addWidget(description);
}

} // namespace kavrin

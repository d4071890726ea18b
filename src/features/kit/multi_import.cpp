#include "features/kit/multi_import.h"

#include "base/async/clock.h"
#include "features/kit/clear_session.h"
#include "state/providers.h"
#include "ui/controls/pressable.h"
#include "ui/controls/zelta_spinner.h"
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
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>


using namespace Qt::StringLiterals;

namespace kavrin {

namespace {

constexpr int kBadgeSize = 30;
constexpr int kStepIconSize = 20;

QColor withAlpha(QColor color, qreal alpha) {
    color.setAlphaF(alpha);
    return color;
}

QLabel *plainLabel(const QString &text, const QFont &font, QWidget *parent) {
    auto *label = new QLabel(parent);
    // Session names come from the user's files: never markup.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setFont(font);
    return label;
}

// The tick inside a filled circle keeps a fifth of the circle clear on each side.
void paintCheck(QPainter &p, const QRectF &circle, const QColor &color, qreal stroke) {
    const qreal inset = circle.width() / 5;
    paintCheckGlyph(p, circle.adjusted(inset, inset, -inset, -inset), color, stroke);
}

// The 30 px circle at a card's left: a ring while the session opens, a check once it is done,
// its queue number otherwise.
class SessionBadge : public QWidget {
public:
    SessionBadge(SessionCardState state, int number, QWidget *parent)
        : QWidget(parent), state_(state), number_(number) {
        setObjectName(u"sessionBadge"_s);
        setFixedSize(kBadgeSize, kBadgeSize);
        setProperty("badge", state == SessionCardState::opening     ? u"ring"_s
                             : state == SessionCardState::completed ? u"check"_s
                                                                    : QString::number(number));
        if (state == SessionCardState::opening) {
            auto *ring = new ZeltaSpinner(18, 2, this, appTheme(this).primaryLabel);
            ring->move((kBadgeSize - 18) / 2, (kBadgeSize - 18) / 2);
        }
    }

protected:
    void paintEvent(QPaintEvent *) override {
        const AppleHigTheme colors = appTheme(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box(0, 0, kBadgeSize, kBadgeSize);
        p.setPen(Qt::NoPen);
        switch (state_) {
        case SessionCardState::opening:
            p.setBrush(colors.brandAccent);
            p.drawEllipse(box);
            break;
        case SessionCardState::completed:
            p.setBrush(colors.successGreen);
            p.drawEllipse(box);
            paintCheck(p, box, colors.primaryLabel, 2.5);
            break;
        case SessionCardState::active:
        case SessionCardState::failed:
        case SessionCardState::other:
            p.setBrush(state_ == SessionCardState::active   ? colors.brandAccent
                       : state_ == SessionCardState::failed ? colors.errorRed
                                                            : colors.separatorSoft);
            p.drawEllipse(box);
            p.setPen(colors.primaryLabel);
            p.setFont(zeltaFont(14, QFont::DemiBold));
            p.drawText(box, Qt::AlignCenter, QString::number(number_));
            break;
        }
    }

private:
    SessionCardState state_;
    int number_;
};

// The arrow at a card's right: up while the card is expanded.
class ExpandArrow : public QWidget {
public:
    ExpandArrow(bool up, QWidget *parent) : QWidget(parent), up_(up) {
        setObjectName(u"expandArrow"_s);
        setProperty("up", up);
        setFixedSize(20, 20);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(appTheme(this).secondaryLabel, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        const qreal mid = height() / 2.0;
        const qreal rise = up_ ? -3 : 3;
        QPainterPath chevron;
        chevron.moveTo(5, mid - rise);
        chevron.lineTo(10, mid + rise);
        chevron.lineTo(15, mid - rise);
        p.drawPath(chevron);
    }

private:
    bool up_;
};

// A step row's icon; the ring is a spinner child.
class StepIcon : public QWidget {
public:
    StepIcon(MultiImportBatchProcessRow::Icon icon, QWidget *parent) : QWidget(parent), icon_(icon) {
        setObjectName(u"stepIcon"_s);
        setFixedSize(kStepIconSize, kStepIconSize);
        if (icon == MultiImportBatchProcessRow::Icon::ring) {
            new ZeltaSpinner(kStepIconSize, 2, this);
        }
    }

protected:
    void paintEvent(QPaintEvent *) override {
        if (icon_ == MultiImportBatchProcessRow::Icon::ring) {
            return;
        }
        const AppleHigTheme colors = appTheme(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box(1, 1, kStepIconSize - 2, kStepIconSize - 2);
        if (icon_ == MultiImportBatchProcessRow::Icon::check) {
            p.setPen(Qt::NoPen);
            p.setBrush(colors.successGreen);
            p.drawEllipse(box);
            paintCheck(p, box, colors.primaryLabel, 2);
        } else {
            p.setPen(QPen(colors.tertiaryLabel, 1.5));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(box);
        }
    }

private:
    MultiImportBatchProcessRow::Icon icon_;
};

// A card's rounded box in its state's colours.
class SessionCard : public QWidget {
public:
    SessionCard(const SessionCardLook &look, QWidget *parent) : QWidget(parent), look_(look) {
        setObjectName(u"sessionCard"_s);
        setProperty("background", look.background);
        setProperty("border", look.border ? QVariant(*look.border) : QVariant());
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(look_.background);
        if (look_.border) {
            p.setPen(QPen(*look_.border, 1));
        } else {
            p.setPen(Qt::NoPen);
        }
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    }

private:
    SessionCardLook look_;
};

// The card's header row answers taps; its labels let the clicks through to it.
class CardHeader : public Pressable {
public:
    explicit CardHeader(QWidget *parent) : Pressable(parent) {
        setObjectName(u"sessionCardHeader"_s);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        if (focusRingShown()) {
            QPainter p(this);
            paintFocusRing(p, this, QRectF(rect()), 8);
        }
    }
};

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
    state_->attachPage(this, [this](const QString &text) {
        showSnackBar(this, SnackBar{.text = text, .background = appTheme(this).errorRed}, clockOf(context_));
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

/*
 * Shows one queued session as a card: a header with badge, titles and status chip, and, when
 * expanded, a row for each selected print. The constructor does this in one pass: it derives the
 * session's standing from the run, splits that into a chip state and a colour state, and maps each
 * shown print's progress to a row state that picks the icon, texts and chip. The small widgets
 * keep the state they were made with and paint from it. Nothing here watches the run, so a changed
 * run needs a newly made card.
 */
#include "features/export/internal/batch_session_card.h"

#include "base/async/task_scope.h"
#include "base/async/errors.h"
#include "base/utils/count_text.h"
#include "base/utils/log.h"
#include "models/batch/zelta_session.h"
#include "platform/url_opener.h"
#include "state/provider_container.h"
#include "state/providers.h"
#include "ui/controls/pressable.h"
#include "ui/controls/zelta_spinner.h"
#include "ui/shell/app_context.h"
#include "ui/theme/line_icons.h"
#include "ui/theme/painting.h"
#include "ui/theme/zelta_font.h"
#include "ui/theme/zelta_theme.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QUrl>
#include <QVBoxLayout>

#include <optional>

using namespace Qt::StringLiterals;

namespace kavrin {

namespace {

using State = BatchSessionCard::State;

// The two chip hues the app's palette has no name for: the system orange and blue.
constexpr QRgb kBouncingOrange = 0xFFFF9F0A;
constexpr QRgb kUploadingBlue = 0xFF0A84FF;
constexpr int kBadgeSize = 30;
constexpr int kRowIconSize = 20;
constexpr int kArrowSize = 20;
constexpr int kShownFormats = 3;
constexpr qreal kCardRadius = 12;

// The colour is taken by value, so the theme's own colour keeps its alpha; 0 is clear and 1 is
// solid.
QColor withAlpha(QColor color, qreal alpha) {
    color.setAlphaF(alpha);
    return color;
}

// The flags can overlap: a session being opened again is opening and still failed or completed.
// Only active excludes the other three.
struct Standing {
    bool opening = false;
    bool failed = false;
    bool completed = false;
    bool active = false;
};

// The number of finished sessions is also the index of the next one, as long as sessions finish in
// queue order. With session 0 done and session 1 failed, finished is 2, so session 2 is the active
// one unless it is still opening.
Standing standingOf(int index, const PrintRunView &run, int queueLength) {
    const int finished = int(run.doneSessions.size() + run.failedSessions.size());
    Standing standing;
    standing.failed = run.failedSessions.contains(index);
    standing.completed = run.doneSessions.contains(index);
    standing.opening = run.openingSessionIndex == index;
    standing.active = !standing.failed && !standing.completed && !standing.opening && index == finished &&
                      finished < queueLength;
    return standing;
}

// The chip names what is happening now, so opening comes first.
State chipStateOf(const Standing &s) {
    return s.opening     ? State::opening
           : s.failed    ? State::failed
           : s.completed ? State::completed
           : s.active    ? State::active
                         : State::none;
}

// The colours keep a session's outcome even while it is being opened again.
State colorStateOf(const Standing &s) {
    return s.failed      ? State::failed
           : s.completed ? State::completed
           : s.opening   ? State::opening
           : s.active    ? State::active
                         : State::none;
}

// completed comes from the whole session having finished, done from the print's own progress while
// its session has not.
enum class RowState { completed, bouncing, uploading, done, failed, queued };

// The first progress whose print has the row's name; a fresh one when `fresh` and none matches.
std::optional<PrintStates> progressFor(const PrintModel &print, const std::vector<PrintStates> &states, bool fresh) {
    for (const PrintStates &state : states) {
        // Prints are matched by name, not by identity; an entry that has no print yet is passed
        // over. The caller gets a copy, so it does not depend on the run's list afterwards.
        if (state.print && state.print->name == print.name) {
            return state;
        }
    }
    return fresh ? std::optional<PrintStates>(PrintStates{}) : std::nullopt;
}

// `live`: the progress is the page's own, of the print run going on now.
RowState rowStateOf(bool sessionCompleted, const std::optional<PrintStates> &progress, bool live, bool stopped) {
    // The order decides: a completed session marks its prints completed whatever their progress
    // says.
    if (sessionCompleted) {
        return RowState::completed;
    }
    if (!progress) {
        return RowState::queued;
    }
    // A print counts as uploading only while its bouncing flag is set too. Once the run is stopped
    // this branch is skipped, and an unfinished print without a failure falls through to queued.
    if (live && progress->bouncing && !progress->done && !stopped) {
        return progress->uploading ? RowState::uploading : RowState::bouncing;
    }
    // Tested before the failure text, so a print that is done shows as done even if it carries
    // one.
    if (progress->done) {
        return RowState::done;
    }
    if (!progress->failure.isEmpty()) {
        return RowState::failed;
    }
    // Covers a live print whose turn has not come: its fresh progress has no flag set and no
    // failure.
    return RowState::queued;
}

// Where the session's files went: its custom directory when one is named, else the "Bounced Files"
// folder beside the session file. Empty when the session path is not absolute, as then there is
// no folder beside it to name.
QString bounceFolderOf(const ZeltaSessionExport &session) {
    // A session without data, or with no custom directory named, goes on to the path of its
    // session file.
    const ExportDataModel *data = session.data.get();
    if (data != nullptr && data->location && !data->location->customDirectory.isEmpty()) {
        return data->location->customDirectory;
    }
    if (!session.sessionPath.startsWith(u'/')) {
        return {};
    }
    // "/Mix/Song/Song.ptx" splits into an empty part, "Mix", "Song" and "Song.ptx"; without the
    // last part it joins to "/Mix/Song", giving "/Mix/Song/Bounced Files". The empty first part is
    // what keeps the leading slash.
    QStringList parts = session.sessionPath.split(u'/');
    parts.removeLast();
    return parts.join(u'/') + u"/Bounced Files"_s;
}

// Only a folder that exists, named by its full path and handed over as a file address: the
// system's opener runs whatever else it is given.
QCoro::Task<> openSessionFolder(AppContext &context, QString folder) {
    // The folder is taken by value because the coroutine can outlast the caller's string while it
    // waits. Failures are thrown and caught in here, so a folder that is missing or cannot be
    // opened ends as a log entry and nothing reaches the caller.
    try {
        // The empty path that bounceFolderOf gives for a relative session path is turned away here
        // as well.
        if (!folder.startsWith(u'/') || !QFileInfo(folder).isDir()) {
            throw Failure(u"not an existing folder: "_s + folder);
        }
        UrlOpener &opener = urlOpenerOf(context);
        if (!co_await opener.openUrl(QUrl::fromLocalFile(folder))) {
            throw Failure(u"the system could not open "_s + folder);
        }
    } catch (const std::exception &error) {
        logDebug(u"error opening folder: "_s + errorText(error), LogLevel::error);
    }
}

QLabel *makeChip(const QString &text, const QColor &fill, const QColor &ink, const QString &name, QWidget *parent) {
    auto *chip = new QLabel(text, parent);
    chip->setObjectName(name);
    chip->setFont(zeltaFont(11, QFont::DemiBold));
    // Both colours go in with one arg call, which fills the two places in a single pass.
    chip->setStyleSheet(u"QLabel { background: %1; color: %2; border-radius: 6px; padding: 2px 8px; }"_s.arg(
        cssColor(fill), cssColor(ink)));
    return chip;
}

// The round badge before the session's name: its position, or a sign of how it stands.
class SessionBadge : public QWidget {
public:
    SessionBadge(State state, int index, QWidget *parent) : QWidget(parent), state_(state), index_(index) {
        setObjectName(u"sessionBadge"_s);
        setFixedSize(kBadgeSize, kBadgeSize);
        // The accessible name carries what the painted sign shows, as a painted glyph is not
        // readable to assistive tools.
        switch (state_) {
        case State::opening: {
            auto *ring = new ZeltaSpinner(18, 2, this, Qt::white);
            // Centres the ring: (30 - 18) / 2 puts it 6 pixels from the left and the top.
            ring->move((kBadgeSize - 18) / 2, (kBadgeSize - 18) / 2);
            setAccessibleName(u"Opening"_s);
            break;
        }
        case State::failed:
            setAccessibleName(u"Failed"_s);
            break;
        case State::completed:
            setAccessibleName(u"Completed"_s);
            break;
        case State::active:
        case State::none:
            // The index counts from 0 and the shown position from 1; paintEvent adds the same 1.
            setAccessibleName(QString::number(index_ + 1));
            break;
        }
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const AppleHigTheme colors = appTheme(this);
        const QColor primary = themeOf(this).colorScheme.primary;
        // Opening and active share the primary colour; the spinner or the number on top tells them
        // apart.
        const QColor fill = state_ == State::failed      ? colors.errorRed
                            : state_ == State::completed ? colors.successGreen
                            : state_ == State::none      ? colors.separatorSoft
                                                         : primary;
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawEllipse(QRectF(rect()));
        // Leaves 9 pixels on each side of the 30, so the glyph is 12 by 12.
        const QRectF glyph(9, 9, kBadgeSize - 18, kBadgeSize - 18);
        switch (state_) {
        case State::failed:
            paintCloseGlyph(painter, glyph, Qt::white);
            break;
        case State::completed:
            paintCheckGlyph(painter, glyph, Qt::white, 2);
            break;
        case State::active:
        case State::none:
            painter.setPen(state_ == State::none ? colors.secondaryLabel : colors.primaryLabel);
            painter.setFont(zeltaFont(13, QFont::DemiBold));
            painter.drawText(rect(), Qt::AlignCenter, QString::number(index_ + 1));
            break;
        // The disc is all there is to paint: the spinner child made in the constructor draws
        // itself above it.
        case State::opening:
            break;
        }
    }

private:
    State state_;
    int index_;
};

// The row icon of a print: a ring while it works, a check once done, a cross when it failed, else
// an empty circle.
class RowIcon : public QWidget {
public:
    RowIcon(RowState state, QWidget *parent) : QWidget(parent), state_(state) {
        setObjectName(u"printRowIcon"_s);
        setFixedSize(kRowIconSize, kRowIconSize);
        if (state_ == RowState::bouncing || state_ == RowState::uploading) {
            // No pointer is kept, as the spinner is made with this icon as its parent. It has the
            // icon's full size and so needs no move.
            new ZeltaSpinner(kRowIconSize, 2, this);
        }
    }

protected:
    void paintEvent(QPaintEvent *) override {
        // The spinner child is the whole picture in these two states.
        if (state_ == RowState::bouncing || state_ == RowState::uploading) {
            return;
        }
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const AppleHigTheme colors = appTheme(this);
        // The inset of 1 keeps the 1.5 wide outline of the queued circle inside the widget. The
        // box is 18 wide, and the glyph below, inset by 5 more, is 8.
        const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
        if (state_ == RowState::queued) {
            painter.setPen(QPen(colors.tertiaryLabel, 1.5));
            painter.setBrush(Qt::NoBrush);
            painter.drawEllipse(box);
            return;
        }
        painter.setPen(Qt::NoPen);
        // Queued has returned above, and the two working states before it, so what is not failed
        // here is completed or done.
        painter.setBrush(state_ == RowState::failed ? colors.errorRed : colors.successGreen);
        painter.drawEllipse(box);
        const QRectF glyph = box.adjusted(5, 5, -5, -5);
        if (state_ == RowState::failed) {
            paintCloseGlyph(painter, glyph, Qt::white);
        } else {
            paintCheckGlyph(painter, glyph, Qt::white, 1.8);
        }
    }

private:
    RowState state_;
};

// A small chip of the print's second line, with an icon before its text when it has one.
class DetailChip : public QWidget {
public:
    DetailChip(const QString &text, std::optional<LineIcon> icon, const QString &name, QWidget *parent)
        : QWidget(parent), icon_(icon) {
        setObjectName(name);
        auto *line = new QHBoxLayout(this);
        // With an icon the text starts at 22: 6 to the edge, 12 for the icon and 4 between them.
        // paintEvent draws the icon at 6 with width 12, so these numbers have to change together.
        line->setContentsMargins(icon_ ? 6 + 12 + 4 : 6, 2, 6, 2);
        label_ = new QLabel(text, this);
        label_->setFont(zeltaFont(11));
        line->addWidget(label_);
    }
    QString text() const { return label_->text(); }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const AppleHigTheme colors = appTheme(this);
        fillRoundedRect(painter, QRectF(rect()), 5, colors.controlFill);
        if (icon_) {
            paintLineIcon(painter, *icon_, QRectF(6, (height() - 12) / 2.0, 12, 12), colors.secondaryLabel);
        }
    }

private:
    std::optional<LineIcon> icon_;
    QLabel *label_;
};

// The header row: a tap anywhere on it (or Space with the focus on it) expands or folds the card.
class SessionHeader : public Pressable {
public:
    explicit SessionHeader(QWidget *parent) : Pressable(parent) {
        setObjectName(u"sessionHeader"_s);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        // The header paints no background of its own, so the card's fill shows through.
        if (focusRingShown()) {
            QPainter painter(this);
            paintFocusRing(painter, this, QRectF(rect()), 8);
        }
    }
};

// An icon-only button of the header.
class FolderButton : public Pressable {
public:
    explicit FolderButton(QWidget *parent) : Pressable(parent) {
        setObjectName(u"openSessionFolder"_s);
        setToolTip(u"Open session folder"_s);
        setAccessibleName(u"Open session folder"_s);
        setCursor(Qt::PointingHandCursor);
        setFixedSize(28, 28);
    }

    // The file manager takes it from there; the card may be rebuilt meanwhile.
    void open(AppContext &context, const QString &where) { scope_.start(openSessionFolder(context, where)); }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const AppleHigTheme colors = appTheme(this);
        paintLineIcon(painter, LineIcon::queueFolder, QRectF(5, 5, 18, 18),
                       isHovered() ? colors.primaryLabel : colors.secondaryLabel);
        if (focusRingShown()) {
            paintFocusRing(painter, this, QRectF(rect()), 6);
        }
    }

private:
    TaskScope scope_;
};

// Points down while folded, up while expanded.
class ExpandArrow : public QWidget {
public:
    ExpandArrow(bool expanded, QWidget *parent) : QWidget(parent), expanded_(expanded) {
        setObjectName(u"expandArrow"_s);
        setAccessibleName(expanded ? u"Collapse"_s : u"Expand"_s);
        setFixedSize(kArrowSize, kArrowSize);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (expanded_) {
            // The turn is around the origin, so the origin first moves to the far corner; without
            // that the turned arrow would land at negative coordinates, outside the widget.
            painter.translate(width(), height());
            painter.rotate(180);
        }
        paintLineIcon(painter, LineIcon::chevronDown, QRectF(2, 2, kArrowSize - 4, kArrowSize - 4),
                       appTheme(this).secondaryLabel);
    }

private:
    bool expanded_;
};

// "44.1kHz  24Bit"; an MP3 has no bit depth, so its chip names the type in its place.
QString sampleRateAndDepth(const MultipleAudioFormatModel &format) {
    // Divided by 1000.0 to keep the fraction: 44100 gives "44.1" and 48000 gives "48.0", with one
    // decimal in either case.
    const QString rate = QString::number(format.sampleRate / 1000.0, 'f', 1) + u"kHz  "_s;
    if (format.audioFormat == AudioFormat::mp3) {
        return rate + u"MP3"_s;
    }
    return rate + QString::number(format.bitDepth) + u"Bit"_s;
}

QWidget *uploadLine(const StepOutcome &upload, const AppleHigTheme &colors, QWidget *parent) {
    auto *line = new QLabel(upload.text, parent);
    line->setObjectName(u"printUpload"_s);
    // The text is shown as it stands; by default a label would guess whether it holds markup.
    line->setTextFormat(Qt::PlainText);
    line->setFont(zeltaFont(12));
    line->setWordWrap(true);
    // Failed is tested first; an outcome that is neither failed nor done gets the quiet secondary
    // colour.
    const QColor ink = upload.kind == StepOutcome::Kind::failed ? colors.errorRed
                       : upload.isDone()                        ? colors.successGreen
                                                                : colors.secondaryLabel;
    line->setStyleSheet(u"color: %1;"_s.arg(cssColor(ink)));
    return line;
}

QWidget *printRow(const PrintModel &print, RowState state, const std::optional<PrintStates> &progress,
                  const ExportDataModel::Formats &formats, QWidget *parent) {
    // Without progress the text is empty. It is read for the failed state alone, which rowStateOf
    // gives only when there is a failure text.
    const QString failure = progress ? progress->failure : QString();
    const AppleHigTheme colors = appTheme(parent);
    auto *row = new QWidget(parent);
    row->setObjectName(u"printRow"_s);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(8, 6, 8, 6);
    line->setSpacing(10);
    line->addWidget(new RowIcon(state, row), 0, Qt::AlignTop);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto *name = new QLabel(print.name, row);
    name->setObjectName(u"printName"_s);
    name->setFont(zeltaFont(14, QFont::Bold));
    texts->addWidget(name);
    auto *details = new QHBoxLayout;
    details->setSpacing(6);
    const bool individual = print.format.individualTracks;
    details->addWidget(new DetailChip(individual ? u"Individual"_s : u"Grouped"_s,
                                      individual ? LineIcon::individualTracks : LineIcon::multipleTracks,
                                      u"printKindChip"_s, row));
    // The first three formats get a chip of their own, so a long list cannot push the row wide.
    for (std::size_t i = 0; i < formats.size() && i < std::size_t(kShownFormats); ++i) {
        details->addWidget(new DetailChip(sampleRateAndDepth(*formats[i]), std::nullopt, u"formatChip"_s, row));
    }
    // Five formats give three chips and "+2"; exactly three give no extra chip. The check also
    // keeps the unsigned subtraction from going below zero.
    if (formats.size() > std::size_t(kShownFormats)) {
        details->addWidget(new DetailChip(u"+"_s + QString::number(formats.size() - kShownFormats), std::nullopt,
                                          u"moreFormatsChip"_s, row));
    }
    details->addStretch();
    texts->addLayout(details);
    // A print that ended as done shows no reason here, even if its progress has a failure text.
    if (state == RowState::failed) {
        auto *reason = new QLabel(failure, row);
        reason->setObjectName(u"printFailure"_s);
        reason->setTextFormat(Qt::PlainText);
        reason->setFont(zeltaFont(12));
        reason->setWordWrap(true);
        reason->setStyleSheet(u"color: %1;"_s.arg(cssColor(colors.errorRed)));
        texts->addWidget(reason);
    }
    // A finished print names where its files went on Samply, or why they did not.
    if (progress && progress->upload && (state == RowState::done || state == RowState::completed)) {
        texts->addWidget(uploadLine(*progress->upload, colors, row));
    }
    line->addLayout(texts, 1);

    const QColor ink = colors.primaryLabel;
    // The switch gives the chip a value for each RowState, and the line after it relies on that: a
    // new state needs its own case here, or a null widget would be added.
    QLabel *chip = nullptr;
    switch (state) {
    case RowState::completed:
        chip = makeChip(u"Completed"_s, colors.successGreen, ink, u"printStatusChip"_s, row);
        break;
    case RowState::bouncing:
        chip = makeChip(u"Bouncing..."_s, QColor::fromRgba(kBouncingOrange), ink, u"printStatusChip"_s, row);
        break;
    case RowState::uploading:
        chip = makeChip(u"Uploading..."_s, QColor::fromRgba(kUploadingBlue), ink, u"printStatusChip"_s, row);
        break;
    case RowState::done:
        chip = makeChip(u"Done"_s, colors.successGreen, ink, u"printStatusChip"_s, row);
        break;
    case RowState::failed:
        chip = makeChip(u"Failed"_s, colors.errorRed, ink, u"printStatusChip"_s, row);
        // The same reason as in the row's text, here for a pointer resting on the chip.
        chip->setToolTip(failure);
        break;
    case RowState::queued:
        chip = makeChip(u"Queued"_s, colors.controlFill, colors.secondaryLabel, u"printStatusChip"_s, row);
        break;
    }
    line->addWidget(chip, 0, Qt::AlignTop);
    return row;
}

} // namespace

// The session and the run are read during construction only; what later clicks need is copied out
// of them.
BatchSessionCard::BatchSessionCard(AppContext &context, int index, const ZeltaSessionExport &session,
                                   const PrintRunView &run, std::function<void()> onToggleExpanded, QWidget *parent)
    : QWidget(parent) {
    setObjectName(u"batchSessionCard"_s);
    ProviderContainer &providers = context.providers;
    const int queueLength = int(providers.read(exportSessionStateProvider)->sessions.size());
    const Standing standing = standingOf(index, run, queueLength);
    // Two views of one standing: a failed session that is being opened again says "Opening..." on
    // its chip while the card stays red.
    const State chipState = chipStateOf(standing);
    colorState_ = colorStateOf(standing);
    const bool expanded = run.expandedSessions.contains(index);
    const AppleHigTheme colors = appTheme(parent);
    const QColor primary = themeOf(parent).colorScheme.primary;

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 10, 12, 10);
    column->setSpacing(6);

    auto *header = new SessionHeader(this);
    // The header is also the connection's context object, so the connection ends with it. An empty
    // callback makes the click do nothing.
    QObject::connect(header, &QAbstractButton::clicked, header, [toggle = std::move(onToggleExpanded)] {
        if (toggle) {
            toggle();
        }
    });
    auto *headerLine = new QHBoxLayout(header);
    headerLine->setContentsMargins(0, 0, 0, 0);
    headerLine->setSpacing(12);
    headerLine->addWidget(new SessionBadge(chipState, index, header));

    const ExportDataModel *data = session.data.get();
    // Counts what the rows below will show: of five prints with three selected, the subtitle says
    // three.
    int selected = 0;
    if (data != nullptr) {
        for (const auto &print : data->prints()) {
            selected += print->selected ? 1 : 0;
        }
    }
    // "N/A" stands both for a session without data and for one whose data has no route.
    const QString mixSource = data != nullptr && data->routeOutput ? data->routeOutput->getDisplayName() : u"N/A"_s;
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    auto *title = new QLabel(session.sessionName, header);
    title->setObjectName(u"sessionName"_s);
    title->setFont(zeltaFont(16));
    titles->addWidget(title);
    auto *subtitle = new QLabel(countText(selected, u"print"_s, u"prints"_s) + u" \u2022 "_s + mixSource, header);
    subtitle->setObjectName(u"sessionDetails"_s);
    subtitle->setFont(zeltaFont(12));
    subtitle->setStyleSheet(u"color: %1;"_s.arg(cssColor(colors.secondaryLabel)));
    titles->addWidget(subtitle);
    const auto sessionFailure = run.sessionFailures.find(index);
    // The text must exist as well: a session can be marked failed with no reason kept for it, and
    // then no line is added.
    if (standing.failed && sessionFailure != run.sessionFailures.end()) {
        auto *reason = new QLabel(sessionFailure->second, header);
        reason->setObjectName(u"sessionFailure"_s);
        reason->setTextFormat(Qt::PlainText);
        reason->setFont(zeltaFont(12));
        reason->setWordWrap(true);
        reason->setStyleSheet(u"color: %1;"_s.arg(cssColor(colors.errorRed)));
        titles->addWidget(reason);
    }
    headerLine->addLayout(titles, 1);

    const QColor ink = colors.primaryLabel;
    // A session still waiting its turn gets no chip; its number in the badge is all that marks it.
    switch (chipState) {
    case State::opening:
        headerLine->addWidget(makeChip(u"Opening..."_s, primary, ink, u"sessionStatusChip"_s, header));
        break;
    case State::failed:
        headerLine->addWidget(makeChip(u"Failed"_s, colors.errorRed, ink, u"sessionStatusChip"_s, header));
        break;
    case State::completed:
        headerLine->addWidget(makeChip(u"Completed"_s, colors.successGreen, ink, u"sessionStatusChip"_s, header));
        break;
    case State::active:
        // A stopped run's session is not going on: the chip says so until it is resumed.
        headerLine->addWidget(
            makeChip(run.stopped ? u"Stopped"_s : u"Active"_s, primary, ink, u"sessionStatusChip"_s, header));
        break;
    case State::none:
        break;
    }
    // Asks the standing and not the chip state, so the button stays while a completed session is
    // being opened again.
    if (standing.completed) {
        auto *folder = new FolderButton(header);
        // The folder is worked out now and kept as a string, because the session reference may be
        // gone by the time of the click. The context is held by reference and has to outlive the
        // button.
        QObject::connect(folder, &QAbstractButton::clicked, folder,
                         [folder, &context, where = bounceFolderOf(session)] { folder->open(context, where); });
        headerLine->addWidget(folder);
    }
    headerLine->addWidget(new ExpandArrow(expanded, header));
    column->addWidget(header);

    // A folded card, or a session without data, ends with its header.
    if (!expanded || data == nullptr) {
        return;
    }
    // Only the session being bounced has live progress; a finished one keeps what it ended with.
    const bool live = standing.active && !standing.opening;
    const auto finished = run.finishedPrintStates.find(index);
    // A failed or completed session whose print states were not kept goes on without progress: its
    // rows read queued if it failed and completed if it completed.
    const bool kept = (standing.failed || standing.completed) && finished != run.finishedPrintStates.end();
    const ExportDataModel::Formats &formats = providers.read(exportProvider)->multipleAudioFormats;
    for (const auto &print : data->prints()) {
        if (!print->selected) {
            continue;
        }
        std::optional<PrintStates> progress;
        if (live) {
            // In the live session a print without an entry gets fresh progress; a finished session
            // gets none for it. If the session is not completed, both read as queued.
            progress = progressFor(*print, run.printStates, true);
        } else if (kept) {
            progress = progressFor(*print, finished->second, false);
        }
        const RowState state = rowStateOf(standing.completed, progress, live, run.stopped);
        column->addWidget(printRow(*print, state, progress, formats, this));
    }
}

// Paints from the colour state fixed at construction, so the card keeps its outcome colour
// whatever the chip says.
void BatchSessionCard::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppleHigTheme colors = appTheme(this);
    const QColor primary = themeOf(this).colorScheme.primary;
    // What a waiting session keeps: the plain recessed fill and no border.
    QColor fill = colors.recessedFill;
    std::optional<QColor> border;
    switch (colorState_) {
    case State::opening:
        fill = withAlpha(primary, 0.5);
        border = primary;
        break;
    case State::failed:
        fill = withAlpha(colors.errorRed, 0.2);
        border = colors.errorRed;
        break;
    case State::completed:
        fill = withAlpha(colors.successGreen, 0.2);
        border = colors.successGreen;
        break;
    case State::active:
        fill = withAlpha(primary, 0.3);
        border = primary;
        break;
    case State::none:
        break;
    }
    // Moving in by half a pixel centres the 1 wide line on whole pixels, so the border is sharp
    // and its outer half is not cut off at the widget's edge.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // Without a border colour the pen is switched off, as a painter's default pen would draw a
    // thin black outline.
    painter.setPen(border ? QPen(*border, 1) : QPen(Qt::NoPen));
    painter.setBrush(fill);
    painter.drawRoundedRect(box, kCardRadius, kCardRadius);
}

} // namespace kavrin

/*
 * Shows a pop-up of tiles for taking, opening or creating a session and hands each tap to a model.
 * The six public coroutines all run through showChooser, which creates the model, lets it read its
 * facts, waits until the asking screen is in front and then puts a SessionChooserDialog on the
 * root navigator. Dialog and model call each other: the dialog draws the model's tiles and
 * forwards taps, while the model acts on the screen through the callbacks passed to setScreen. The
 * dialog shares ownership of the model and tells it in done() and in the destructor that the
 * chooser is gone.
 */
#include "features/session/session_dialogs.h"

#include "base/async/errors.h"
#include "base/async/signal_wait.h"
#include "base/async/task_scope.h"
#include "features/session/internal/daw_timeout_dialog.h"
#include "features/session/internal/session_chooser_model.h"
#include "ui/controls/pressable.h"
#include "ui/platform/file_dialogs.h"
#include "ui/shell/dialog_builder.h"
#include "ui/shell/navigator.h"
#include "ui/theme/line_icons.h"
#include "ui/theme/painting.h"
#include "ui/theme/zelta_font.h"
#include "ui/theme/zelta_theme.h"
#include "ui/theme/zelta_tile.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace kavrin {

using namespace Qt::StringLiterals;

namespace {

// The switch has no default label, so a compiler that checks enum switches can point out an action
// added without an icon. The return after it only serves values outside the enumerators.
LineIcon iconOf(ChooserAction action) {
    switch (action) {
    case ChooserAction::currentProTools:
    case ChooserAction::currentLogicPro:
    case ChooserAction::current:
        return LineIcon::tileCheck;
    case ChooserAction::open:
        return LineIcon::tileFolder;
    case ChooserAction::createProTools:
    case ChooserAction::createLogicPro:
        return LineIcon::tilePlus;
    case ChooserAction::printQueue:
        return LineIcon::tilePrinter;
    case ChooserAction::importQueue:
        return LineIcon::tileInput;
    }
    return LineIcon::tileCheck;
}

// The X at the right of the title row.
class CloseButton final : public Pressable {
public:
    CloseButton(QColor color, QWidget *parent) : Pressable(parent), color_(color) {
        setFixedSize(24, 24);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The glyph is inset by 6 on each side of the 24 pixel square, which leaves 24 - 2 * 6 =
        // 12 for the X and the rest as a larger area to press.
        paintCloseGlyph(painter, QRectF(6, 6, 12, 12), color_);
        if (focusRingShown()) {
            paintFocusRing(painter, this, QRectF(rect()), 6);
        }
    }

private:
    QColor color_;
};

// Puts the page a tile leads to on the root navigator and waits until it leaves.
QCoro::Task<> pushChooserPage(SessionNeeds needs, ChooserPage page) {
    // The page is made before the navigator is looked up, so until push() it belongs to nobody
    // here and the failing branch has to delete it before throwing.
    QWidget *shown = page == ChooserPage::printing ? needs.printingPage() : needs.importQueuePage();
    Navigator *root = needs.navigatorKey.currentState();
    if (root == nullptr) {
        delete shown;
        throw StateError(u"There is no window to show the page in"_s);
    }
    root->push(shown);
    co_await waitForRouteLeft(shown);
}

} // namespace

SessionChooserDialog::SessionChooserDialog(std::shared_ptr<SessionChooserModel> model, const SessionNeeds &needs,
                                           QWidget *parent)
    : PopupBackdrop(new DialogCard(14), parent), model_(std::move(model)) {
    // The model argument was moved into model_, so the body reads model_ only. The facts must have
    // been read by now, because the title and the tiles are taken from the model here.
    const QString title = model_->title();
    setWindowTitle(title);
    content()->setObjectName(u"sessionChooser"_s);
    DialogBuilder builder(*this, {.padding = {20, 16, 20, 12}, .spacing = 12});
    const ZeltaTheme &theme = builder.theme();
    QWidget *card = builder.card();
    QVBoxLayout *layout = builder.column();

    auto *titleRow = new QHBoxLayout();
    title_ = new QLabel(title, card);
    title_->setObjectName(u"title"_s);
    // Plain text keeps a title with markup characters from being drawn as rich text.
    title_->setTextFormat(Qt::PlainText);
    title_->setFont(zeltaFont(16, QFont::Bold));
    QPalette palette = title_->palette();
    palette.setColor(QPalette::WindowText, theme.colorScheme.onSurface);
    title_->setPalette(palette);
    auto *close = new CloseButton(theme.colorScheme.onSurfaceVariant, card);
    close->setObjectName(u"close"_s);
    close->setAccessibleName(u"Close"_s);
    connect(close, &QAbstractButton::clicked, this, &SessionChooserDialog::closeChooser);
    titleRow->addWidget(title_);
    titleRow->addStretch();
    titleRow->addWidget(close);
    layout->addLayout(titleRow);

    auto *column = new QWidget(card);
    column->setObjectName(u"tiles"_s);
    column->setFixedWidth(kTileWidth);
    tileColumn_ = new QVBoxLayout(column);
    tileColumn_->setContentsMargins(0, 0, 0, 0);
    tileColumn_->setSpacing(0);
    layout->addWidget(column);
    // Needs tileColumn_ and its parent widget in place. It also runs before setScreen, so the
    // model gets its callbacks only once the tiles exist.
    rebuild();

    // The dialog's parts go with it: it tells the model when it closes.
    model_->setScreen({
        .dialog = {
            .close = [this] { closeChooser(); },
            .setShown = [this](bool shown) { setVisible(shown); },
            .pickSession = [this, &files = needs.fileDialogs](QStringList extensions) {
                // The capture refers to the FileDialogs object itself and not to the constructor's
                // needs argument, which may be gone when a flow asks for a file.
                return files.openFile(this, std::move(extensions));
            },
            .readOutputs = [this, read = needs.getOutputs] { return read(this); },
        },
        .showTimeout = [&root = needs.navigatorKey](QString dawName) {
            return showDawTimeoutDialog(root, std::move(dawName));
        },
        .pushPage = [needs](ChooserPage page) { return pushChooserPage(needs, page); },
    });
}

// Also covers a dialog destroyed without passing through done(). After an ordinary close the model
// hears chooserClosed() a second time here.
SessionChooserDialog::~SessionChooserDialog() { model_->chooserClosed(); }

QString SessionChooserDialog::title() const { return title_->text(); }

// Reads the tiles back from the layout in the order shown. Tiles waiting for deletion have already
// been taken out of the layout, so they are not listed.
std::vector<ZeltaTile *> SessionChooserDialog::tiles() const {
    std::vector<ZeltaTile *> shown;
    for (int i = 0; i < tileColumn_->count(); ++i) {
        if (auto *tile = qobject_cast<ZeltaTile *>(tileColumn_->itemAt(i)->widget())) {
            shown.push_back(tile);
        }
    }
    return shown;
}

void SessionChooserDialog::rebuild() {
    // The tile tapped may be the one running this, so the old ones go later.
    while (QLayoutItem *item = tileColumn_->takeAt(0)) {
        // Taking the item out of the layout leaves the widget a child of the column, so it must be
        // hidden or it would still be painted until its deferred deletion.
        if (QWidget *widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        // takeAt() hands the item to the caller. Deleting it frees the layout's entry and not the
        // tile.
        delete item;
    }
    const QColor iconColor = themeOf(this).colorScheme.onSurface;
    for (const ChooserTile &tile : model_->tiles()) {
        // Copied because the tap comes long after the loop, when the tile it refers to no longer
        // exists.
        const ChooserAction action = tile.action;
        ZeltaTile *row = zeltaTile(tileColumn_->parentWidget(), tile.label, lineIcon(iconOf(action), 20, iconColor),
                                   [this, action] {
                                       // The rebuild comes first, so the tap is handled with fresh
                                       // tiles in place. This lambda's captures survive it because
                                       // the old tile is deleted only later.
                                       rebuild();
                                       model_->tap(action);
                                   });
        row->setFont(zeltaFont(12));
        tileColumn_->addWidget(row);
    }
}

// The close button and the model's flows both come through here, so whichever is second finds
// closed_ set and does nothing.
void SessionChooserDialog::closeChooser() {
    if (!closed_) {
        reject();
    }
}

void SessionChooserDialog::done(int result) {
    // Set before the model is told, so a closeChooser() call made in answer to chooserClosed()
    // can't close the dialog a second time.
    closed_ = true;
    model_->chooserClosed();
    PopupBackdrop::done(result);
}

void SessionChooserDialog::mousePressEvent(QMouseEvent *event) {
    // The barrier holds: a press outside the card does nothing.
    QDialog::mousePressEvent(event);
}

namespace {

// Each name equals that of the public function that shows the chooser. Views are found by these
// names, so the two have to change together.
QString memberName(SessionChooserKind kind) {
    switch (kind) {
    case SessionChooserKind::all:
        return u"sessionDialogAll"_s;
    case SessionChooserKind::none:
        return u"sessionDialogNone"_s;
    case SessionChooserKind::logicPro:
        return u"sessionDialogLogicPro"_s;
    case SessionChooserKind::proTools:
        return u"sessionDialogProTools"_s;
    case SessionChooserKind::proToolsBatch:
        return u"sessionDialogProToolsBatch"_s;
    case SessionChooserKind::proToolsBatchImport:
        return u"sessionDialogProToolsBatchImport"_s;
    }
    return {};
}

// Reads what the member reads, then shows its dialog on the root navigator and waits for it to
// close.
QCoro::Task<> showChooser(QWidget *anchor, SessionNeeds needs, SessionChooserKind kind) {
    // Only the kind "none" may open without a screen. Every other kind ends here on a null anchor,
    // before a model is made.
    const bool needsCaller = kind != SessionChooserKind::none;
    if (needsCaller && anchor == nullptr) {
        co_return;
    }
    // A chooser asked for by a screen is the screen's: it ends when the screen goes.
    const CancellationToken owned = needsCaller ? endsWith(anchor) : CancellationToken();
    const auto model = SessionChooserModel::create(needs, kind);
    co_await whileOwned(owned, model->readFacts());
    // A chooser stands over the screen that asked for it: one the user left while the facts were
    // read (for the other module, or a page above it) gets it once it is in front again.
    if (needsCaller && !co_await whileOwned(owned, waitUntilInFront(anchor))) {
        co_return;
    }
    // Looked up after the waits, since the navigator may have gone while the facts were read or
    // the screen was covered.
    Navigator *root = needs.navigatorKey.currentState();
    if (root == nullptr) {
        co_return;
    }
    auto *chooser = new SessionChooserDialog(model, needs);
    // Screen views name a pop-up by its object name.
    chooser->setObjectName(memberName(kind));
    root->showPopup(chooser);
    // Waiting for the route to leave is what makes the public functions complete when the dialog
    // closes and not when it opens.
    co_await waitForRouteLeft(chooser);
}

} // namespace

QCoro::Task<> sessionDialogAll(QWidget *anchor, SessionNeeds needs) {
    co_await showChooser(anchor, std::move(needs), SessionChooserKind::all);
}

// The anchor is passed on but not used for this kind: showChooser neither waits for it nor ends
// with it.
QCoro::Task<> sessionDialogNone(QWidget *anchor, SessionNeeds needs) {
    co_await showChooser(anchor, std::move(needs), SessionChooserKind::none);
}

QCoro::Task<> sessionDialogLogicPro(QWidget *anchor, SessionNeeds needs) {
    co_await showChooser(anchor, std::move(needs), SessionChooserKind::logicPro);
}

QCoro::Task<> sessionDialogProTools(QWidget *anchor, SessionNeeds needs) {
    co_await showChooser(anchor, std::move(needs), SessionChooserKind::proTools);
}

QCoro::Task<> sessionDialogProToolsBatch(QWidget *anchor, SessionNeeds needs) {
    co_await showChooser(anchor, std::move(needs), SessionChooserKind::proToolsBatch);
}

// Differs from the print queue's chooser only in the kind, which selects both the model's content
// and the dialog's object name.
QCoro::Task<> sessionDialogProToolsBatchImport(QWidget *anchor, SessionNeeds needs) {
    co_await showChooser(anchor, std::move(needs), SessionChooserKind::proToolsBatchImport);
}

} // namespace kavrin

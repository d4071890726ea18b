/*
 * Builds the widgets of the Samply library and the coroutines that put them on the root navigator.
 * showSamplyFilesystem reads the stored token, opens a SamplyLibraryDialog with it and waits until
 * the dialog has left. The dialog keeps no list state of its own: clicks and search text go to its
 * SamplyLibraryModel, the model notifies, and showPanel reads the panel, list area and rows back
 * and rebuilds the row widgets. Finished artwork takes a shorter way, straight to the rows that
 * show its address. The name prompt and the failure alert are separate popups that the model asks
 * for through callbacks.
 */
#include "features/export/internal/samply_library_dialog.h"

#include "base/async/errors.h"
#include "models/export/export_data_model.h"
#include "platform/secret_store.h"
#include "state/providers.h"
#include "state/samply_token.h"
#include "ui/controls/zelta_menu_search_field.h"
#include "ui/controls/zelta_spinner.h"
#include "ui/controls/zelta_text_button.h"
#include "ui/shell/app_context.h"
#include "ui/shell/dialog_builder.h"
#include "ui/shell/navigator.h"
#include "ui/theme/line_icons.h"
#include "ui/theme/painting.h"
#include "ui/theme/zelta_font.h"
#include "ui/theme/zelta_theme.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace kavrin {

namespace {

// Shared by Login, Logout, Cancel and Confirm, so these buttons keep one size across both panels.
constexpr QSize kButtonSize{109, 30};
constexpr int kLogoHeight = 20;
constexpr int kPromptButtonWidth = 100;
const QColor kSamplyOrange{0xFF, 0x6A, 0x3D};

// The service's mark as this app draws it: a rounded tile holding a small waveform.
QPixmap samplyLogo(int height) {
    // Drawn at twice the logical size: a height of 20 gives 40 by 40 device pixels. The ratio is
    // set before the painter opens, so the drawing below still works in units of 20 by 20.
    const qreal ratio = 2;
    QPixmap logo(QSize(height, height) * ratio);
    logo.setDevicePixelRatio(ratio);
    logo.fill(Qt::transparent);
    QPainter painter(&logo);
    painter.setRenderHint(QPainter::Antialiasing);
    fillRoundedRect(painter, QRectF(0, 0, height, height), height * 0.25, kSamplyOrange);
    // At height 20 a bar is about 2.2 wide and the bars start at 3.3, 7.1, 10.9 and 14.7, which
    // leaves a little over 3 free on either side.
    const qreal bar = height / 9.0;
    const qreal heights[] = {0.3, 0.6, 0.45, 0.7};
    for (int i = 0; i < 4; ++i) {
        // Bars are centred on the tile's middle line: the first is 6 tall at height 20 and so
        // starts at 7. A radius of half the bar's width rounds its ends fully.
        const qreal h = height * heights[i];
        fillRoundedRect(painter, QRectF(bar * (1.5 + i * 1.7), (height - h) / 2, bar, h), bar / 2, Qt::white);
    }
    return logo;
}

// What stands in for a project without artwork: a muted tile with a note.
QPixmap defaultSamplyImage(int size) {
    const qreal ratio = 2;
    QPixmap image(QSize(size, size) * ratio);
    image.setDevicePixelRatio(ratio);
    // Filled right up to the corners, because roundedArtwork cuts them when a row paints the tile.
    image.fill(QColor(0x3A, 0x3A, 0x44));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor ink(0x8C, 0x8C, 0x99);
    painter.setPen(QPen(ink, size / 16.0));
    // Positions are fractions of the size. At 40 the stem runs down x 23.2 from 11.2 to 26.4, and
    // the head, centred at 20 and 27.2 with radii 4 and 3.2, covers the stem's foot.
    const qreal s = size;
    painter.drawLine(QPointF(s * 0.58, s * 0.28), QPointF(s * 0.58, s * 0.66));
    painter.drawLine(QPointF(s * 0.58, s * 0.28), QPointF(s * 0.72, s * 0.36));
    // Without this the 2.5 wide pen would also outline the head and make it 1.25 larger all round.
    painter.setPen(Qt::NoPen);
    painter.setBrush(ink);
    painter.drawEllipse(QPointF(s * 0.5, s * 0.68), s * 0.1, s * 0.08);
    return image;
}

// The button shows only an icon, so the tip doubles as its accessible name; a screen reader would
// have no text to read otherwise. The parent owns the button.
QToolButton *iconButton(const QString &name, const QIcon &icon, const QString &tip, QWidget *parent) {
    auto *button = new QToolButton(parent);
    button->setObjectName(name);
    button->setIcon(icon);
    button->setIconSize(QSize(18, 18));
    button->setAutoRaise(true);
    button->setToolTip(tip);
    button->setAccessibleName(tip);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

QLabel *logoLabel(QWidget *parent) {
    auto *logo = new QLabel(parent);
    logo->setObjectName(u"samplyLogo"_s);
    logo->setPixmap(samplyLogo(kLogoHeight));
    // Fixed to the logical size, which the 40 by 40 pixmap fills exactly thanks to its ratio of 2.
    logo->setFixedSize(kLogoHeight, kLogoHeight);
    return logo;
}

QLabel *textLabel(const QString &name, const QString &text, const QFont &font, const QColor &color, QWidget *parent) {
    auto *label = new QLabel(parent);
    label->setObjectName(name);
    // Plain text shows angle brackets and ampersands as they are; the default format would guess
    // from the text whether it is markup.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

// A page of the list area with the loading animation where the library shows it: 100 below the
// top, 200 wide, and an optional line under it.
QWidget *animationPage(const QString &name, const QString &caption, const ZeltaTheme &theme) {
    // Made without a parent: the stacked layout the page is added to adopts it.
    auto *page = new QWidget;
    page->setObjectName(name);
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 100, 0, 0);
    layout->setSpacing(12);
    auto *box = new QWidget(page);
    box->setFixedWidth(200);
    auto *boxLayout = new QHBoxLayout(box);
    boxLayout->setContentsMargins(0, 0, 0, 0);
    boxLayout->addWidget(new ZeltaSpinner(48, 4, box), 0, Qt::AlignCenter);
    layout->addWidget(box, 0, Qt::AlignHCenter);
    if (!caption.isEmpty()) {
        layout->addWidget(textLabel(u"caption"_s, caption, zeltaFont(14), theme.colorScheme.onSurface, page), 0,
                          Qt::AlignHCenter);
    }
    // Takes the leftover height, so the animation stays at the top margin instead of the items
    // spreading down the page.
    layout->addStretch();
    return page;
}

// The project's artwork cut to fill the square, corners rounded.
QPixmap roundedArtwork(const QPixmap &source, int size, qreal ratio) {
    QPixmap tile(QSize(size, size) * ratio);
    tile.setDevicePixelRatio(ratio);
    tile.fill(Qt::transparent);
    const QSize target = QSize(size, size) * ratio;
    // Scaled until the shorter side fits, so the longer one overhangs and is cut evenly at both
    // ends. For size 40 at ratio 2, a 200 by 100 source becomes 160 by 80 and the crop starts at x
    // 40.
    const QPixmap scaled = source.scaled(target, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    const QRect crop((scaled.width() - target.width()) / 2, (scaled.height() - target.height()) / 2, target.width(),
                     target.height());
    QPainter painter(&tile);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(0, 0, size, size), 6, 6);
    painter.setClipPath(clip);
    // The target rectangle is in logical units while the crop counts pixels of the scaled image,
    // so the two differ by the ratio.
    painter.drawPixmap(QRectF(0, 0, size, size), scaled, QRectF(crop));
    return tile;
}

} // namespace

// The row data and the chosen flag are fixed for the widget's life; a changed choice arrives as a
// new widget from rebuildList. Only the artwork can be set later.
SamplyProjectRowView::SamplyProjectRowView(SamplyProjectRow row, bool chosen, QWidget *parent)
    : Pressable(parent), row_(std::move(row)), chosen_(chosen) {
    setObjectName(u"samplyProject"_s);
    setAccessibleName(row_.name);
    setAccessibleDescription(row_.creator);
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// A null pixmap is a valid argument and leaves the fallback tile in place, which is how a failed
// download ends up here.
void SamplyProjectRowView::setArtwork(const QPixmap &artwork) {
    artwork_ = artwork;
    update();
}

void SamplyProjectRowView::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ZeltaTheme theme = themeOf(this);
    // Chosen wins over hovered, so pointing at the chosen row does not dim its highlight from
    // alpha 31 to alpha 10.
    if (chosen_) {
        fillRoundedRect(painter, QRectF(rect()), 8, QColor(255, 255, 255, 31));
    } else if (isHovered()) {
        fillRoundedRect(painter, QRectF(rect()), 8, QColor(255, 255, 255, 10));
    }
    const int pad = 8;
    // In a row 56 high the 40 high tile starts at 8, the same distance as the left padding.
    const int top = (height() - kArtworkSize) / 2;
    const qreal ratio = devicePixelRatioF();
    const QPixmap tile = artwork_.isNull() ? roundedArtwork(defaultSamplyImage(kArtworkSize), kArtworkSize, ratio)
                                           : roundedArtwork(artwork_, kArtworkSize, ratio);
    painter.drawPixmap(pad, top, tile);

    // The text starts at 8 + 40 + 12 = 60. A row 460 wide leaves 460 - 60 - 8 = 392 for it. The
    // name takes the upper half of the tile's height and the creator the lower half.
    const int textLeft = pad + kArtworkSize + 12;
    const int textWidth = width() - textLeft - pad;
    const QFont nameFont = zeltaFont(14, QFont::Medium);
    const QFont creatorFont = zeltaFont(12);
    painter.setFont(nameFont);
    painter.setPen(theme.colorScheme.onSurface);
    // Measured with the same font that draws it, so the ellipsis falls where the text would leave
    // its rectangle.
    const QString name = QFontMetrics(nameFont).elidedText(row_.name, Qt::ElideRight, textWidth);
    painter.drawText(QRect(textLeft, top, textWidth, kArtworkSize / 2), Qt::AlignLeft | Qt::AlignVCenter, name);
    painter.setFont(creatorFont);
    painter.setPen(theme.colorScheme.onSurfaceVariant);
    const QString creator = QFontMetrics(creatorFont).elidedText(row_.creator, Qt::ElideRight, textWidth);
    painter.drawText(QRect(textLeft, top + kArtworkSize / 2, textWidth, kArtworkSize / 2),
                     Qt::AlignLeft | Qt::AlignVCenter, creator);
    // Painted last, so neither the highlight nor the artwork can cover it.
    if (focusRingShown()) {
        paintFocusRing(painter, this, QRectF(rect()), 8);
    }
}

SamplyLibraryDialog::SamplyLibraryDialog(AppContext &context, QString token, QWidget *parent)
    : PopupBackdrop(new DialogCard(12), parent), model_(SamplyLibraryModel::create(context, std::move(token))) {
    setObjectName(u"samplyLibraryDialog"_s);
    setWindowTitle(u"Samply library"_s);
    // The model already exists and has made its first list by now, so it has to test each callback
    // before calling it. The callbacks hold the context by reference, and showArtwork holds the
    // dialog, so both must outlive the model's use of them.
    model_->setScreen({
        .askProjectName = [&context] { return showSamplyProjectNameDialog(context); },
        .showCreationFailure = [&context] { return showSamplyErrorDialog(context); },
        .showArtwork =
            [this](const QString &address, const QPixmap &artwork) {
                for (SamplyProjectRowView *row : rows()) {
                    // Projects may share an address, so the loop goes on after a match.
                    if (row->row().artwork == address) {
                        row->setArtwork(artwork);
                    }
                }
            },
    });
    // Closed, the library's work ends though the navigator deletes the dialog only later.
    connect(this, &QDialog::finished, this, [model = std::weak_ptr(model_)] {
        // The handler holds the model weakly, so this connection does not keep it alive past the
        // dialog.
        if (const auto held = model.lock()) {
            held->close();
        }
    });

    // Both panels have to be built before the subscription, since showPanel uses the widgets they
    // store. The model's first update ran before anyone listened, so the last line of this
    // constructor shows the panel once itself.
    panels_ = new QStackedLayout(content());
    loginPanel_ = buildLoginPanel();
    libraryPanel_ = buildLibraryPanel();
    panels_->addWidget(loginPanel_);
    panels_->addWidget(libraryPanel_);
    subscriptions_.listen(model_, [this] { showPanel(); });
    showPanel();
}

SamplyLibraryDialog::~SamplyLibraryDialog() = default;

// Empty in the creating, loading and no-projects areas. Otherwise the widgets come in child order,
// which is the order rebuildList made them in.
QList<SamplyProjectRowView *> SamplyLibraryDialog::rows() const {
    if (listArea() != ListArea::projects) {
        return {};
    }
    return rowsPage_->findChildren<SamplyProjectRowView *>();
}

QWidget *SamplyLibraryDialog::buildLoginPanel() {
    const ZeltaTheme theme = themeOf(parentWidget());
    auto *panel = new QWidget;
    panel->setObjectName(u"loginPanel"_s);
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(20, 16, 16, 20);
    auto *top = new QHBoxLayout;
    top->addWidget(logoLabel(panel));
    // This stretch and the one after the title share the free width equally and keep the title
    // between the logo and the close button.
    top->addStretch();
    top->addWidget(textLabel(u"title"_s, u"Login to Samply"_s, zeltaFont(16, QFont::DemiBold),
                             theme.colorScheme.onSurface, panel));
    top->addStretch();
    QToolButton *close = iconButton(u"close"_s, lineIcon(LineIcon::cross, 18, theme.colorScheme.onSurface), u"Close"_s, panel);
    // Closing this way rejects the dialog and so never reaches the model's confirm().
    connect(close, &QToolButton::clicked, this, &QDialog::reject);
    top->addWidget(close);
    layout->addLayout(top);
    layout->addStretch();
    auto *loginButton =
        new ZeltaTextButton(u"Login"_s, ZeltaTextButtonVariant::primary, Sizes::sm, [this] { model_->login(); }, panel);
    loginButton->setObjectName(u"login"_s);
    loginButton->setFixedSize(kButtonSize);
    layout->addWidget(loginButton, 0, Qt::AlignHCenter);
    layout->addStretch();
    return panel;
}

// Builds the parts that stay for the dialog's life and fills search_, listPages_, rowsPage_ and
// rowsLayout_. rebuildList and rows() use these without a null check, so this must run before the
// first showPanel.
QWidget *SamplyLibraryDialog::buildLibraryPanel() {
    const ZeltaTheme theme = themeOf(parentWidget());
    auto *panel = new QWidget;
    panel->setObjectName(u"libraryPanel"_s);
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(12);

    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    header->addWidget(logoLabel(panel));
    header->addWidget(textLabel(u"title"_s, u"Samply library"_s, zeltaFont(16, QFont::DemiBold),
                                theme.colorScheme.onSurface, panel));
    header->addStretch();
    QToolButton *refresh =
        iconButton(u"refresh"_s, lineIcon(LineIcon::refresh, 18, theme.colorScheme.onSurface), u"Refresh"_s, panel);
    connect(refresh, &QToolButton::clicked, this, [this] { model_->refresh(); });
    header->addWidget(refresh);
    auto *logoutButton = new ZeltaTextButton(u"Logout"_s, ZeltaTextButtonVariant::secondary, Sizes::sm,
                                             [this] { model_->logout(); }, panel);
    logoutButton->setObjectName(u"logout"_s);
    logoutButton->setFixedSize(kButtonSize);
    header->addWidget(logoutButton);
    layout->addLayout(header);

    search_ = new ZeltaMenuSearchField(u"Search project..."_s, panel);
    search_->setObjectName(u"search"_s);
    QAction *clear = search_->addAction(lineIcon(LineIcon::cross, 16, theme.colorScheme.onSurfaceVariant), QLineEdit::TrailingPosition);
    clear->setObjectName(u"clearSearch"_s);
    clear->setToolTip(u"Clear"_s);
    // The field starts empty, so there is nothing to clear until textChanged says otherwise.
    clear->setVisible(false);
    // Clearing emits textChanged with an empty text, so the handler below also hides the cross and
    // resets the model's query.
    connect(clear, &QAction::triggered, this, [this] { search_->clear(); });
    connect(search_, &QLineEdit::textChanged, this, [this, clear](const QString &text) {
        // The model trims its query too, so a field with only spaces filters nothing and shows no
        // cross.
        clear->setVisible(!text.trimmed().isEmpty());
        model_->search(text);
    });
    layout->addWidget(search_);

    auto *addNewButton = new ZeltaTextButton(u"+ Add new"_s, ZeltaTextButtonVariant::ghost, Sizes::sm,
                                             [this] { model_->addNew(); }, panel);
    addNewButton->setObjectName(u"addNew"_s);
    layout->addWidget(addNewButton, 0, Qt::AlignLeft);

    auto *listArea = new QWidget(panel);
    listArea->setObjectName(u"listArea"_s);
    listPages_ = new QStackedLayout(listArea);
    QWidget *creatingPage = animationPage(u"creating"_s, u"Creating project..."_s, theme);
    QWidget *loadingPage = animationPage(u"loading"_s, QString(), theme);
    auto *noProjectsPage = new QWidget;
    noProjectsPage->setObjectName(u"noProjects"_s);
    auto *noProjectsLayout = new QVBoxLayout(noProjectsPage);
    noProjectsLayout->addWidget(textLabel(u"message"_s, u"No projects found."_s, zeltaFont(14),
                                          theme.colorScheme.onSurfaceVariant, noProjectsPage),
                                0, Qt::AlignCenter);
    auto *scroll = new QScrollArea;
    scroll->setObjectName(u"projects"_s);
    scroll->setFrameShape(QFrame::NoFrame);
    // Hiding the bars does not stop scrolling; the wheel still moves the list.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    rowsPage_ = new QWidget;
    rowsPage_->setAutoFillBackground(false);
    rowsLayout_ = new QVBoxLayout(rowsPage_);
    rowsLayout_->setContentsMargins(0, 0, 0, 0);
    rowsLayout_->setSpacing(4);
    // A trailing stretch keeps a short list at the top. rebuildList inserts its rows before it.
    rowsLayout_->addStretch();
    scroll->setWidget(rowsPage_);
    scroll->viewport()->setAutoFillBackground(false);
    // The index counts from 0 in the order added: creating, loading, no projects, projects.
    // rebuildList casts ListArea to this index, so a page added or moved here needs the same
    // change in the enum.
    listPages_->addWidget(creatingPage);
    listPages_->addWidget(loadingPage);
    listPages_->addWidget(noProjectsPage);
    listPages_->addWidget(scroll);
    layout->addWidget(listArea, 1);

    auto *footer = new QHBoxLayout;
    footer->setSpacing(10);
    footer->addStretch();
    auto *cancel = new ZeltaTextButton(u"Cancel"_s, ZeltaTextButtonVariant::secondary, Sizes::sm, [this] { reject(); },
                                       panel);
    cancel->setObjectName(u"cancel"_s);
    cancel->setFixedSize(kButtonSize);
    auto *confirmButton = new ZeltaTextButton(u"Confirm"_s, ZeltaTextButtonVariant::primary, Sizes::sm,
                                              [this] {
                                                  // The choice is written before the dialog closes,
                                                  // because accept() emits finished, which closes the
                                                  // model. Cancel goes through reject() and writes
                                                  // nothing.
                                                  model_->confirm();
                                                  accept();
                                              },
                                              panel);
    confirmButton->setObjectName(u"confirm"_s);
    confirmButton->setFixedSize(kButtonSize);
    footer->addWidget(cancel);
    footer->addWidget(confirmButton);
    layout->addLayout(footer);
    return panel;
}

// Runs on each notification of the model. The login panel is much smaller, 400 by 150 against 500
// by 600, so the card is resized together with the switch. The rows are rebuilt only while the
// library panel shows.
void SamplyLibraryDialog::showPanel() {
    const Panel panel = model_->panel();
    content()->setFixedSize(panel == Panel::login ? kLoginSize : kLibrarySize);
    panels_->setCurrentWidget(panel == Panel::login ? loginPanel_ : libraryPanel_);
    if (panel == Panel::library) {
        rebuildList();
    }
}

void SamplyLibraryDialog::rebuildList() {
    // The pages stand in the layout in the order of ListArea.
    listPages_->setCurrentIndex(int(model_->listArea()));
    // Deleted later: the click that chose a row comes from a row this replaces.
    for (SamplyProjectRowView *old : rowsPage_->findChildren<SamplyProjectRowView *>()) {
        old->hide();
        // Unparented at once so that findChildren, here and in rows(), no longer returns the old
        // rows while they wait for deletion.
        old->setParent(nullptr);
        old->deleteLater();
    }
    int at = 0;
    for (const SamplyLibraryModel::ShownRow &shown : model_->rows()) {
        auto *view = new SamplyProjectRowView(shown.row, shown.chosen, rowsPage_);
        // Only artwork that has already arrived is set here; the rest comes later through the
        // showArtwork callback.
        if (!shown.artwork.isNull()) {
            view->setArtwork(shown.artwork);
        }
        // The handler keeps its own copy of the row, because toggleChoice makes the model clear
        // and refill the list that shown refers to.
        connect(view, &QAbstractButton::clicked, this, [this, row = shown.row] { model_->toggleChoice(row); });
        // Inserting at 0, 1, 2 and so on keeps the model's order and leaves the stretch last.
        rowsLayout_->insertWidget(at++, view);
    }
}

SamplyProjectNamePrompt::SamplyProjectNamePrompt(const QString &initial, QWidget *parent)
    : PopupBackdrop(new DialogCard(12), parent) {
    setObjectName(u"samplyProjectNamePrompt"_s);
    setWindowTitle(u"Create new Samply project"_s);
    DialogBuilder build(*this, {.spacing = 12});
    const ZeltaTheme &theme = build.theme();
    QWidget *card = build.card();
    QVBoxLayout *layout = build.column();
    layout->addWidget(textLabel(u"title"_s, u"Create new Samply project"_s, zeltaFont(18, QFont::DemiBold),
                                theme.colorScheme.onSurface, card));
    layout->addWidget(textLabel(u"label"_s, u"Name"_s, zeltaFont(13), theme.colorScheme.onSurfaceVariant, card));
    field_ = new QLineEdit(card);
    field_->setObjectName(u"name"_s);
    // The limit is set before the text, so a longer initial name is cut to it: of 60 characters
    // the first 50 stay.
    field_->setMaxLength(kMaxLength);
    field_->setPlaceholderText(u"Insert project name"_s);
    field_->setText(initial);
    field_->setMinimumWidth(320);
    connect(field_, &QLineEdit::returnPressed, this, &QDialog::accept);
    layout->addWidget(field_);
    // Focus given to the prompt as a whole lands in the field.
    setFocusProxy(field_);

    build.addButtonRow({build.button(u"cancel"_s, u"Cancel"_s, ZeltaTextButtonVariant::secondary, Sizes::sm,
                                     QDialog::Rejected, kPromptButtonWidth),
                        build.button(u"confirm"_s, u"Confirm"_s, ZeltaTextButtonVariant::primary, Sizes::sm,
                                     QDialog::Accepted, kPromptButtonWidth)},
                       10);
}

QCoro::Task<std::optional<QString>> showSamplyProjectNameDialog(AppContext &context) {
    Navigator *root = context.navigatorKey.currentState();
    // With no navigator the prompt cannot be shown, and the caller gets the same answer as for a
    // cancel.
    if (root == nullptr) {
        co_return std::nullopt;
    }
    auto *prompt = new SamplyProjectNamePrompt(context.providers.read(exportProvider)->baseFileName, root);
    // The text is taken as the prompt accepts: the navigator deletes it once it has left.
    auto answer = std::make_shared<std::optional<QString>>();
    // The answer is shared between this handler and the coroutine, so it can be read after the
    // prompt is gone. A rejected prompt never fires accepted and leaves it without a value; an
    // empty field gives an empty string instead.
    QObject::connect(prompt, &QDialog::accepted, prompt, [prompt, answer] { *answer = prompt->field()->text(); });
    root->showPopup(prompt);
    prompt->field()->setFocus();
    co_await waitForRouteLeft(prompt);
    co_return *answer;
}

QCoro::Task<> showSamplyErrorDialog(AppContext &context) {
    Navigator *root = context.navigatorKey.currentState();
    if (root == nullptr) {
        co_return;
    }
    auto *alert = new PopupBackdrop(new DialogCard(12), root);
    alert->setObjectName(u"samplyErrorDialog"_s);
    alert->setWindowTitle(u"Error"_s);
    DialogBuilder build(*alert, {.spacing = 16});
    build.column()->addWidget(textLabel(u"title"_s, u"Error"_s, zeltaFont(18, QFont::DemiBold),
                                        build.theme().colorScheme.onSurface, build.card()));
    // The text is the same whatever went wrong; createSamplyProject writes the actual error to the
    // debug log.
    build.addMessage(u"Failed to create project: please check your internet connection and try again."_s, zeltaFont(14),
                     360);
    build.column()->addWidget(build.button(u"dismiss"_s, u"Dismiss"_s, ZeltaTextButtonVariant::primary, Sizes::sm,
                                           QDialog::Accepted, kPromptButtonWidth),
                              0, Qt::AlignRight);
    root->showPopup(alert);
    co_await waitForRouteLeft(alert);
}

QCoro::Task<> showSamplyFilesystem(AppContext &context) {
    Navigator *root = context.navigatorKey.currentState();
    if (root == nullptr) {
        co_return;
    }
    // Checked before the first suspension. Without a store the library does not open at all, not
    // even on its login panel.
    if (context.secrets == nullptr) {
        throw StateError(u"This run has no secret store for the Samply token."_s);
    }
    const std::optional<QString> stored = co_await context.secrets->read(samplyTokenKey());
    // Read again because the navigator may have gone while the coroutine waited for the secret
    // store; the earlier pointer must not be used past that point.
    root = context.navigatorKey.currentState();
    if (root == nullptr) {
        co_return;
    }
    // No stored token becomes an empty string, which the model takes as logged out. The navigator
    // is passed as the dialog's parent.
    auto *dialog = new SamplyLibraryDialog(context, stored.value_or(QString()), root);
    root->showPopup(dialog);
    co_await waitForRouteLeft(dialog);
}

} // namespace kavrin

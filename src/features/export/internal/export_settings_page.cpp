/*
 * Builds the page on which export categories are renamed, routed, reordered, added, deleted and
 * exchanged with preset files. Edits go to the working list of tempExportCategoriesProvider;
 * Confirm copies it into the stored list and writes that to the preferences, while Cancel and the
 * back arrow only run the close callback. The page watches the working list and the instrument
 * notifier, and both lead to rebuild(), which matches rows to categories by pointer and keeps the
 * widgets that still apply. A drag runs from the handle through the page's gap methods to
 * dropRow(), which installs a reordered list.
 */
#include "features/export/internal/export_settings_page.h"

#include "engines/daw/protools_data_ops/export_settings_local.h"
#include "features/export/internal/export_presets.h"
#include "features/routing/export_output_pickers.h"
#include "state/instrument_notifier.h"
#include "state/providers.h"
#include "ui/controls/dialog_info_icon.h"
#include "ui/controls/picker_menu.h"
#include "ui/controls/pressable.h"
#include "ui/controls/zelta_text_button.h"
#include "ui/shell/app_context.h"
#include "ui/shell/error_presenter.h"
#include "ui/shell/navigator.h"
#include "ui/theme/line_icons.h"
#include "ui/theme/zelta_font.h"
#include "ui/theme/zelta_theme.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QUuid>
#include <QVBoxLayout>

#include <array>
#include <utility>

using namespace Qt::StringLiterals;

namespace kavrin {

namespace {

constexpr qreal kSettingsCardRadius = 12;
constexpr int kNumberWidth = 20;
constexpr int kCategoryWidth = 160;
constexpr int kRoutingWidth = 150;
constexpr int kDeleteWidth = 48;
// Manhattan distance in pixels: a press that moved 2 across and 1 down counts 3 and lifts nothing,
// while 2 and 2 counts 4 and starts the drag.
constexpr int kDragThreshold = 4;

constexpr auto kInfoParagraphs = std::array{
    u"Export categories let you build 'favorite prints' \u2014 e.g. Instrumental, A Cappella, All Drums \u2014 "
    u"based on your template's routing structure.",
    u"Once saved, they travel from session to session, so they are always ready to use.",
    u"Just keep your template's routing structure unchanged, otherwise Zelta won't be able to read it correctly.",
};

QLabel *plainLabel(const QString &text, const QFont &font, const QColor &color, QWidget *parent) {
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    QPalette shades = label->palette();
    shades.setColor(QPalette::WindowText, color);
    label->setPalette(shades);
    return label;
}

// A rounded box in the surface colour that the page's sections sit in.
class SectionCard : public QWidget {
public:
    explicit SectionCard(QColor fill, QWidget *parent) : QWidget(parent), fill_(fill) {}

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill_);
        painter.drawRoundedRect(QRectF(rect()), 10, 10);
    }

private:
    QColor fill_;
};

// A pressable icon: the page's back arrow and the rows' delete button.
class IconButton : public Pressable {
public:
    IconButton(LineIcon icon, int iconSize, QColor color, QColor hoverColor, std::function<void()> onPressed,
               QWidget *parent)
        : Pressable(parent), icon_(icon), iconSize_(iconSize), color_(color), hoverColor_(hoverColor) {
        setCursor(Qt::PointingHandCursor);
        connect(this, &QAbstractButton::clicked, this, [onPressed = std::move(onPressed)] { onPressed(); });
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        const QRectF box(QPointF((width() - iconSize_) / 2.0, (height() - iconSize_) / 2.0), QSizeF(iconSize_, iconSize_));
        paintLineIcon(painter, icon_, box, isHovered() ? hoverColor_ : color_);
        if (focusRingShown()) {
            paintFocusRing(painter, this, QRectF(rect()).adjusted(1, 1, -1, -1), 6);
        }
    }
    void enterEvent(QEnterEvent *event) override {
        Pressable::enterEvent(event);
        update();
    }
    void leaveEvent(QEvent *event) override {
        Pressable::leaveEvent(event);
        update();
    }

private:
    LineIcon icon_;
    int iconSize_;
    QColor color_;
    QColor hoverColor_;
};

// The grip a row is dragged by. The drag stays inside the page: the row is drawn raised while it
// moves, a line shows the gap it would drop into, and the release moves it there.
class DragHandle : public QWidget {
public:
    DragHandle(ExportCategoryRow *row, CustomizeExportSettingsDialog *page, QWidget *parent)
        : QWidget(parent), row_(row), page_(page) {
        setObjectName(u"dragHandle"_s);
        setFixedSize(kNumberWidth, 20);
        setCursor(Qt::OpenHandCursor);
        setAccessibleName(u"Drag to reorder"_s);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        paintLineIcon(painter, LineIcon::grip, QRectF(rect()), appTheme(this).tertiaryLabel);
    }
    // Remembers where the press was and the row's index in the working list. A from_ of 0 or more
    // is what tells the move and release handlers that a press is being tracked; indexOf() gives
    // -1 when the row's category has left the list, and then both ignore the gesture.
    void mousePressEvent(QMouseEvent *event) override {
        if (event->button() == Qt::LeftButton) {
            pressedAt_ = event->position().toPoint();
            from_ = page_->indexOf(row_);
        }
    }
    void mouseMoveEvent(QMouseEvent *event) override {
        if (from_ < 0) {
            return;
        }
        // The threshold counts only until the row is lifted; after that, even a move back to the
        // starting point keeps updating the gap.
        if (!row_->isDragged() && (event->position().toPoint() - pressedAt_).manhattanLength() < kDragThreshold) {
            return;
        }
        row_->setDragged(true);
        page_->showDropGap(gapUnder(event));
    }
    void mouseReleaseEvent(QMouseEvent *event) override {
        // from_ is cleared before anything else, so the gesture ends on every path. A release
        // without a lifted row was a plain click and moves nothing.
        const int from = std::exchange(from_, -1);
        if (from < 0 || !row_->isDragged()) {
            return;
        }
        // The raised look and the line are taken away first, as dropRow() installs a new list and
        // the rows may be laid out again.
        row_->setDragged(false);
        page_->showDropGap(std::nullopt);
        page_->dropRow(from, gapUnder(event));
    }

private:
    // The event's position is relative to the handle, while gapAt() compares with row geometries
    // relative to rowsBox(). mapTo() needs the handle to sit inside that box, which holds because
    // rebuild() makes each row a child of it.
    int gapUnder(QMouseEvent *event) const {
        return page_->gapAt(mapTo(page_->rowsBox(), event->position().toPoint()).y());
    }

    ExportCategoryRow *row_;
    CustomizeExportSettingsDialog *page_;
    QPoint pressedAt_;
    int from_ = -1;
};

// The preset name in a rounded box with a chevron; a click opens the preset menu.
class PresetBox : public Pressable {
public:
    PresetBox(std::function<void()> onPressed, QWidget *parent) : Pressable(parent) {
        setObjectName(u"exportPresetPicker"_s);
        setFixedSize(190, 34);
        setCursor(Qt::PointingHandCursor);
        connect(this, &QAbstractButton::clicked, this, [onPressed = std::move(onPressed)] { onPressed(); });
    }

    // No name and an empty name are stored alike, and both show as "Default". The accessible name
    // is set here too, to keep it in step with the drawn text.
    void setPresetName(const std::optional<QString> &name) {
        name_ = name.value_or(QString());
        setAccessibleName(u"Track export preset: "_s + shownText());
        update();
    }
    QString shownText() const { return name_.isEmpty() ? u"Default"_s : name_; }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const AppleHigTheme colors = appTheme(this);
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setPen(QPen(colors.separatorLine, 1));
        painter.setBrush(colors.controlFill);
        painter.drawRoundedRect(box, 8, 8);
        painter.setFont(zeltaFont(13));
        painter.setPen(name_.isEmpty() ? colors.tertiaryLabel : colors.primaryLabel);
        const QRect textBox = rect().adjusted(12, 0, -30, 0);
        painter.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft,
                         painter.fontMetrics().elidedText(shownText(), Qt::ElideRight, textBox.width()));
        paintLineIcon(painter, LineIcon::chevronDown, QRectF(width() - 24, (height() - 12) / 2.0, 12, 12),
                       colors.secondaryLabel);
        if (focusRingShown()) {
            paintFocusRing(painter, this, box, 8);
        }
    }

private:
    QString name_;
};

// Copies each category as well as the list. Copying the shared pointers alone would make the
// stored and the working categories the same objects, and a rename typed into a row would change
// the stored one at once.
std::shared_ptr<ExportCategoryList> copiesOf(const ExportCategoryList &categories) {
    auto copies = std::make_shared<ExportCategoryList>();
    copies->reserve(categories.size());
    for (const auto &category : categories) {
        copies->push_back(ExportCategory::fromExportCategory(*category));
    }
    return copies;
}

// The stored categories become copies of the working copy's and are written to the preferences.
void confirmCategories(AppContext &context) {
    ProviderContainer &providers = context.providers;
    const auto stored = providers.read(exportCategoriesProvider);
    stored->setAllCategories(copiesOf(providers.read(tempExportCategoriesProvider)->categories()));
    // Writes out the stored list, so it has to come after setAllCategories(); the other way round,
    // the previous categories would be written.
    saveExportSettingsLocal(*providers.preferences(), *stored);
}

// Both buttons end in the same close callback. The confirm lambda keeps its own copy, since this
// function has returned long before a click; the context is held by reference and must outlive the
// buttons.
QWidget *cancelSave(AppContext &context, std::function<void()> close, QWidget *parent) {
    auto *buttons = new QWidget(parent);
    buttons->setObjectName(u"ExportSettingsCancelSave"_s);
    auto *row = new QHBoxLayout(buttons);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    auto *cancel = new ZeltaTextButton(u"Cancel"_s, ZeltaTextButtonVariant::secondary, Sizes::sm, close, buttons);
    cancel->setObjectName(u"cancel"_s);
    cancel->setFixedSize(109, 30);
    auto *confirm = new ZeltaTextButton(
        u"Confirm"_s, ZeltaTextButtonVariant::primary, Sizes::sm,
        [&context, close] {
            // Qt does not support exceptions leaving a slot, so a failure is reported here. The
            // early return keeps the page open with its working list, and close() runs only when
            // confirmCategories() came back normally.
            try {
                confirmCategories(context);
            } catch (...) {
                reportShownFailure(std::current_exception(), errorPresenterOf(context));
                return;
            }
            close();
        },
        buttons);
    confirm->setObjectName(u"confirm"_s);
    confirm->setFixedSize(109, 30);
    row->addWidget(cancel);
    row->addWidget(confirm);
    return buttons;
}

// Lays the four columns out as the header does: fixed widths spread over the row.
void addColumns(QHBoxLayout *row, QWidget *number, QWidget *category, QWidget *routing, QWidget *remove) {
    // The three equal stretches share what the fixed cells leave over: the widths above take 20 +
    // 160 + 150 + 48 = 378, so a row with 678 inside its margins gets three gaps of 100. Header
    // and rows line up only while both use the same widths and side margins.
    row->addWidget(number, 0, Qt::AlignVCenter);
    row->addStretch(1);
    row->addWidget(category, 0, Qt::AlignVCenter);
    row->addStretch(1);
    row->addWidget(routing, 0, Qt::AlignVCenter);
    row->addStretch(1);
    row->addWidget(remove, 0, Qt::AlignVCenter);
}

} // namespace

// Turns a gap counted with the row still in place into an index counted after its removal, which
// moves later rows up by one. With A B C D, row 0 into gap 3 gives index 2, so B C A D; row 3 into
// gap 1 stays 1, so A D B C. The gaps right above and right below a row both give its own index,
// meaning no move.
int reorderTarget(int from, int gap) { return gap > from ? gap - 1 : gap; }

ExportCategoryRow::ExportCategoryRow(AppContext &context, std::shared_ptr<ExportCategory> category,
                                     CustomizeExportSettingsDialog *page, QWidget *parent)
    : QWidget(parent), category_(std::move(category)), lift_(this, context.clock) {
    setObjectName(u"exportCategoryRow"_s);
    setFixedHeight(kHeight);
    const AppleHigTheme colors = appTheme(parent);
    auto *row = new QHBoxLayout(this);
    // The bottom margin of 1 keeps the cells clear of the separator that paintEvent() draws along
    // the last pixel row.
    row->setContentsMargins(16, 0, 16, 1);
    row->setSpacing(0);

    handle_ = new DragHandle(this, page, this);

    name_ = new QLineEdit(category_->categoryName, this);
    name_->setObjectName(u"categoryName"_s);
    name_->setPlaceholderText(u"New category name"_s);
    name_->setFrame(false);
    name_->setFixedWidth(kCategoryWidth);
    name_->setFont(zeltaFont(13));
    name_->setAttribute(Qt::WA_MacShowFocusRect, false);
    name_->setStyleSheet(u"QLineEdit { background: transparent; color: %1; }"_s.arg(cssColor(colors.primaryLabel)));
    // textEdited comes from the user's typing and not from setText(), so setting the name in code
    // would not come back here. The text goes straight into the category object the working list
    // holds, and that category's own listeners are told.
    connect(name_, &QLineEdit::textEdited, this, [this](const QString &text) {
        category_->categoryName = text;
        category_->notifyListeners();
    });

    QWidget *routing =
        selectOutputCategory(this, context.providers, context.navigatorKey, category_, [page] { page->rebuild(); });
    routing->setObjectName(u"routingSource"_s);
    routing->setFixedWidth(kRoutingWidth);

    const std::weak_ptr<ExportCategory> weak = category_;
    auto *remove = new IconButton(LineIcon::thinTrash, 15, colors.secondaryLabel, colors.errorRed, [&context, weak] {
        if (const auto category = weak.lock()) {
            context.providers.read(tempExportCategoriesProvider)->removeCategory(category);
        }
    }, this);
    remove->setObjectName(u"deleteCategory"_s);
    remove->setAccessibleName(u"Delete category"_s);
    remove->setFixedSize(kDeleteWidth, 30);

    addColumns(row, handle_, name_, routing, remove);
}

void ExportCategoryRow::setDragged(bool dragged) { lift_.setLifted(dragged); }

void ExportCategoryRow::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    const AppleHigTheme colors = appTheme(this);
    lift_.paint(painter, QRectF(rect()), colors.elevatedBackground, 6);
    painter.setPen(QPen(colors.separatorSoft, 1));
    painter.drawLine(0, height() - 1, width(), height() - 1);
}

CustomizeExportSettingsDialog::CustomizeExportSettingsDialog(AppContext &context, std::function<void()> back,
                                                             QWidget *parent)
    : QWidget(parent), context_(context) {
    setObjectName(u"CustomizeExportSettingsDialog"_s);
    const AppleHigTheme colors = appTheme(parent);
    const ZeltaTheme theme = themeOf(parent);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 16, 20, 16);
    column->setSpacing(12);

    // Top row: the back arrow and the title pill.
    auto *top = new QHBoxLayout;
    top->setSpacing(10);
    auto *backArrow = new IconButton(LineIcon::thinBack, 18, colors.primaryLabel, colors.secondaryLabel, back, this);
    backArrow->setObjectName(u"back"_s);
    backArrow->setAccessibleName(u"Back"_s);
    backArrow->setFixedSize(30, 30);
    top->addWidget(backArrow);
    auto *title = plainLabel(u"Export Categories"_s, zeltaFont(13, QFont::Bold), colors.primaryLabel, this);
    title->setObjectName(u"sectionPill"_s);
    title->setContentsMargins(12, 4, 12, 4);
    title->setStyleSheet(u"QLabel#sectionPill { background: %1; border-radius: 12px; }"_s.arg(
        cssColor(colors.controlFill)));
    top->addWidget(title);
    top->addStretch(1);
    column->addLayout(top);

    // The body scrolls: the preset card and the categories table.
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(u"exportCategories"_s);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto *body = new QWidget(scroll);
    body->setAutoFillBackground(false);
    auto *bodyColumn = new QVBoxLayout(body);
    bodyColumn->setContentsMargins(0, 0, 0, 0);
    bodyColumn->setSpacing(14);

    auto *presetCard = new SectionCard(theme.colorScheme.surfaceContainer, body);
    presetCard->setObjectName(u"presetCard"_s);
    auto *presetColumn = new QVBoxLayout(presetCard);
    presetColumn->setContentsMargins(16, 14, 16, 14);
    presetColumn->setSpacing(8);
    presetColumn->addWidget(plainLabel(u"Track export preset"_s, zeltaFont(12, QFont::DemiBold), colors.primaryLabel,
                                      presetCard));
    auto *presetRow = new QHBoxLayout;
    presetRow->setSpacing(10);
    auto *box = new PresetBox([this] { openPresetMenu(); }, presetCard);
    // Stored under a more general type, as PresetBox is local to this file. rebuild() casts it
    // back without a check, so nothing but a PresetBox may be put here.
    presetBox_ = box;
    presetRow->addWidget(box);
    auto *savePreset = new ZeltaTextButton(
        u"Save preset"_s, ZeltaTextButtonVariant::secondary, Sizes::sm,
        [this] { startOwned(scope_, context_, saveExportSettingsTemplate(this, context_)); }, presetCard);
    savePreset->setObjectName(u"savePreset"_s);
    presetRow->addWidget(savePreset);
    presetRow->addStretch(1);
    presetColumn->addLayout(presetRow);
    auto *explainRow = new QHBoxLayout;
    explainRow->setSpacing(6);
    explainRow->addWidget(plainLabel(
        u"Create export categories based on the routing structure within your mixing template."_s, zeltaFont(12),
        colors.secondaryLabel, presetCard));
    QWidget *info = dialogInfoIcon(presetCard, {});
    QStringList paragraphs;
    for (const char16_t *paragraph : kInfoParagraphs) {
        paragraphs << u"<p>%1</p>"_s.arg(QString::fromUtf16(paragraph).toHtmlEscaped());
    }
    // The tooltip keeps its paragraphs apart and wraps at 360.
    info->setToolTip(u"<table width=\"360\"><tr><td>%1</td></tr></table>"_s.arg(paragraphs.join(QString())));
    explainRow->addWidget(info);
    explainRow->addStretch(1);
    presetColumn->addLayout(explainRow);
    bodyColumn->addWidget(presetCard);

    auto *tableCard = new SectionCard(theme.colorScheme.surfaceContainer, body);
    tableCard->setObjectName(u"categoriesCard"_s);
    auto *tableColumn = new QVBoxLayout(tableCard);
    tableColumn->setContentsMargins(0, 10, 0, 14);
    tableColumn->setSpacing(0);
    auto *header = new QWidget(tableCard);
    header->setObjectName(u"exportTableHeader"_s);
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(16, 4, 16, 8);
    headerRow->setSpacing(0);
    QFont headerFont = zeltaFont(11, QFont::DemiBold);
    headerFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.4);
    const auto headerCell = [&](const QString &text, int width) {
        QLabel *cell = plainLabel(text, headerFont, colors.secondaryLabel, header);
        cell->setFixedWidth(width);
        return cell;
    };
    addColumns(headerRow, headerCell(u"#"_s, kNumberWidth), headerCell(u"CATEGORY"_s, kCategoryWidth),
               headerCell(u"ROUTING SOURCE"_s, kRoutingWidth), headerCell(QString(), kDeleteWidth));
    tableColumn->addWidget(header);

    rowsBox_ = new QWidget(tableCard);
    rowsBox_->setObjectName(u"categoryRows"_s);
    rowsLayout_ = new QVBoxLayout(rowsBox_);
    rowsLayout_->setContentsMargins(0, 0, 0, 0);
    rowsLayout_->setSpacing(0);
    tableColumn->addWidget(rowsBox_);
    // The drop line is a child of rowsBox_ but is not in its layout, so it can be placed freely
    // and stays put when rebuild() empties the layout.
    dropLine_ = new QWidget(rowsBox_);
    dropLine_->setObjectName(u"dropGap"_s);
    dropLine_->setFixedHeight(2);
    dropLine_->setStyleSheet(u"background: %1;"_s.arg(cssColor(colors.brandAccent)));
    dropLine_->hide();

    auto *add = new ZeltaTextButton(u"+ Add category"_s, ZeltaTextButtonVariant::ghost, Sizes::md,
                                    [this] { addCategory(); }, tableCard);
    add->setObjectName(u"addCategory"_s);
    add->setFixedWidth(170);
    tableColumn->addSpacing(10);
    tableColumn->addWidget(add, 0, Qt::AlignHCenter);
    bodyColumn->addWidget(tableCard);
    bodyColumn->addStretch(1);
    scroll->setWidget(body);
    // The scroll area fills what it holds; the cards sit on the page's own colour.
    body->setAutoFillBackground(false);
    column->addWidget(scroll, 1);

    auto *footer = new QHBoxLayout;
    footer->addStretch(1);
    footer->addWidget(cancelSave(context, back, this));
    column->addLayout(footer);

    // working_ has to be set before the first rebuild(), which reads it. The instrument notifier
    // is watched separately because the preset name can change without the list, as it does after
    // a save.
    working_ = context.providers.watch(tempExportCategoriesProvider, subscriptions_, [this] { rebuild(); });
    context.providers.watch(instrumentNotifierProvider, subscriptions_, [this] { rebuild(); });
    rebuild();
}

// Brings the rows in line with the working list and reuses the widget of each category object
// still present. Rows are matched by the object's address, so a reordered category keeps its row
// and text field, while a loaded preset, made of new objects, gets new rows. When A B C becomes C
// A D, the rows of C and A are placed again, D gets a new one, and B's stays in rows_ for the
// cleanup at the end.
void CustomizeExportSettingsDialog::rebuild() {
    static_cast<PresetBox *>(presetBox_)
        ->setPresetName(context_.providers.read(instrumentNotifierProvider)->exportPresetName);

    const ExportCategoryList &categories = working_->categories();
    std::map<const ExportCategory *, QPointer<ExportCategoryRow>> kept;
    // takeAt() hands over the layout item only. Deleting it does not delete the row widget, which
    // remains a child of rowsBox_ and can be added again below.
    while (rowsLayout_->count() > 0) {
        delete rowsLayout_->takeAt(0);
    }
    for (const auto &category : categories) {
        QPointer<ExportCategoryRow> row;
        if (const auto found = rows_.find(category.get()); found != rows_.end() && found->second) {
            row = found->second;
            // Taken out of rows_, so the live rows left there after the loop are those whose
            // category is no longer listed.
            rows_.erase(found);
        } else {
            row = new ExportCategoryRow(context_, category, this, rowsBox_);
        }
        rowsLayout_->addWidget(row);
        row->show();
        kept.emplace(category.get(), row);
    }
    // A row may be the one whose button is being handled right now, so it goes later.
    for (auto &[category, row] : rows_) {
        if (row) {
            row->hide();
            row->deleteLater();
        }
    }
    rows_ = std::move(kept);
}

// Compares the categories themselves, not their names, so two that are both called "Custom" stay
// distinct. Gives -1 when the row's category is no longer in the working list.
int CustomizeExportSettingsDialog::indexOf(const ExportCategoryRow *row) const {
    const ExportCategoryList &categories = working_->categories();
    for (std::size_t i = 0; i < categories.size(); ++i) {
        if (categories[i] == row->category()) {
            return int(i);
        }
    }
    return -1;
}

// Counts the rows whose vertical centre lies above y, so the upper half of a row, centre included,
// means the gap before it and the lower half the gap after it. With three rows the result runs
// from 0, above them all, to 3, below them all. y must be in rowsBox_ coordinates, and the rows
// must have been laid out, as their geometry is read.
int CustomizeExportSettingsDialog::gapAt(int y) const {
    int gap = 0;
    for (const auto &category : working_->categories()) {
        const auto found = rows_.find(category.get());
        if (found == rows_.end() || !found->second) {
            continue;
        }
        if (y > found->second->geometry().center().y()) {
            ++gap;
        }
    }
    return gap;
}

void CustomizeExportSettingsDialog::showDropGap(std::optional<int> gap) {
    if (!gap) {
        dropLine_->hide();
        return;
    }
    // Rows are stacked without spacing at one fixed height, so gap n begins at n times that
    // height. The line is 2 high and moved up by 1 to straddle the border; at gap 0 that would be
    // -1, so it is held at 0.
    const int y = *gap * ExportCategoryRow::kHeight;
    dropLine_->setGeometry(0, std::max(0, y - 1), rowsBox_->width(), 2);
    dropLine_->raise();
    dropLine_->show();
}

// Reorders a copy of the pointer list, so the category objects, and with them their rows, stay the
// same, and the working list changes in a single step at the end.
void CustomizeExportSettingsDialog::dropRow(int from, int gap) {
    auto list = std::make_shared<ExportCategoryList>(working_->categories());
    // The index was taken when the mouse was pressed and the list may have shrunk since. This
    // check also rules out an empty list, for which the clamp below would have an upper bound of
    // -1.
    if (from < 0 || from >= int(list->size())) {
        return;
    }
    const int to = std::clamp(reorderTarget(from, gap), 0, int(list->size()) - 1);
    if (to == from) {
        return;
    }
    auto moved = (*list)[std::size_t(from)];
    list->erase(list->begin() + from);
    // The index is at most the old size minus 1, which is the end of the list now that one entry
    // is gone, so the insertion stays in range.
    list->insert(list->begin() + to, std::move(moved));
    working_->setAllCategories(std::move(list));
}

// Each new category starts with the same name, and the random id tells them apart. It joins the
// working list only, until Confirm copies it over.
void CustomizeExportSettingsDialog::addCategory() {
    working_->addCategory(ExportCategory::create(
        {.categoryName = u"Custom"_s, .id = QUuid::createUuid().toString(QUuid::WithoutBraces)}));
}

void CustomizeExportSettingsDialog::openPresetMenu() {
    const AppleHigTheme colors = appTheme(this);
    auto *menu = new PickerMenu(u"exportPresetMenu"_s, window());
    menu->addHeading(u"Setting presets"_s);
    // The menu belongs to the window and not to this page, so its commands can't take for granted
    // that the page still exists; they look through this pointer first.
    const QPointer<CustomizeExportSettingsDialog> self(this);
    menu->addCommand(lineIcon(LineIcon::thinFolder, 14, colors.primaryLabel), u"Open file"_s, [self] {
        if (!self) {
            return;
        }
        // The coroutine started below gets what it needs as parameters and captures nothing:
        // captures live in the lambda object, which is gone at the end of the statement while the
        // coroutine may still be waiting for the dialog.
        AppContext &context = self->context_;
        // What a page that went asked for is not loaded into the categories it was editing.
        startOwned(self->scope_, context,
                   [](QWidget *page, AppContext &context, CancellationToken owned) -> QCoro::Task<> {
                       ExportCategoryList loaded = co_await whileOwned(owned, getExportSettingsTemplate(page, context));
                       // An empty list stands for a cancelled dialog or a file that is no export
                       // preset, and must not wipe the categories being edited.
                       if (!loaded.empty()) {
                           // The loaded categories wait in the working list for Confirm, but the
                           // preset name and the favourite prints were already applied while the
                           // file was read.
                           context.providers.read(tempExportCategoriesProvider)
                               ->setAllCategories(std::make_shared<ExportCategoryList>(std::move(loaded)));
                       }
                   }(self.data(), context, self->scope_.token()));
    });
    menu->addCommand(lineIcon(LineIcon::thinPlus, 14, colors.primaryLabel), u"Save preset as"_s, [self] {
        if (self) {
            startOwned(self->scope_, self->context_, saveExportSettingsTemplate(self.data(), self->context_));
        }
    });
    menu->popupUnder(presetBox_, 4);
}

ExportSettingsRoutePage::ExportSettingsRoutePage(AppContext &context, QWidget *parent) : QWidget(parent) {
    // The route's name, as the navigator and the app bar know it.
    setObjectName(u"showExportSettings"_s);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->addWidget(new CustomizeExportSettingsDialog(context, [this] { closePage(); }, this));
}

// Pops only while this page is the top route, since an unconditional pop would remove another page
// if one lies above it or if this one has already been taken off. Without a navigator nothing
// happens.
void ExportSettingsRoutePage::closePage() {
    Navigator *navigator = navigatorOf(this);
    if (navigator != nullptr && navigator->top().widget == this) {
        navigator->pop();
    }
}

void ExportSettingsRoutePage::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(themeOf(this).colorScheme.surface);
    painter.drawRoundedRect(QRectF(rect()), kSettingsCardRadius, kSettingsCardRadius);
}

} // namespace kavrin

/*
 * Builds and runs the dialog that renames the selected import tracks in one go. The dialog owns
 * the typed texts and each field writes straight into one of them, so the shown mode's widgets can
 * be thrown away and built again around the same texts. A choice in either picker leads to
 * rebuildModeContent; Enter in a field or the Rename button leads to one of the apply methods,
 * which hand the store's tracks to BatchRenameService and then accept the dialog. batchRename
 * shows the dialog on the root navigator and waits until it has left.
 */
#include "features/batch/batch_rename.h"

#include "features/batch/internal/batch_rename_service.h"
#include "features/kit/settings_picker.h"
#include "state/providers.h"
#include "ui/controls/zelta_text_button.h"
#include "ui/shell/dialog_builder.h"
#include "ui/shell/navigator.h"
#include "ui/theme/painting.h"
#include "ui/theme/zelta_font.h"
#include "ui/theme/zelta_theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace kavrin {

namespace {

constexpr int kFieldGap = 14;
constexpr qreal kFieldRadius = 10;

// The rounded, bordered panel that holds the mode picker and its fields.
class RenamePanel : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const ZeltaTheme theme = themeOf(this);
        painter.setPen(QPen(theme.colorScheme.outlineVariant, 1));
        painter.setBrush(theme.colorScheme.surfaceContainer);
        // The pen is centred on the path, so the outline is pulled in by half its width: a 100
        // wide panel is drawn from 0.5 to 99.5 and its border fills whole pixels instead of being
        // clipped.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    }
};

} // namespace

// `controller` gives the first text and receives every change, so a field built again over the
// same string shows what was typed before. The label doubles as the object name.
BatchRenameField::BatchRenameField(const QString &label, QString &controller, std::function<void()> onSubmitted,
                                   const QString &hint, bool autofocus, QWidget *parent)
    : QWidget(parent) {
    setObjectName(label);
    const AppleHigTheme hig = appTheme(parent);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto *caption = new QLabel(label, this);
    caption->setFont(zeltaFont(12, QFont::DemiBold));
    QPalette captionPalette = caption->palette();
    captionPalette.setColor(QPalette::WindowText, hig.secondaryLabel);
    caption->setPalette(captionPalette);
    layout->addWidget(caption);

    field_ = new QLineEdit(controller, this);
    field_->setObjectName(u"field"_s);
    field_->setFrame(false);
    field_->setFont(zeltaFont(13));
    field_->setPlaceholderText(hint);
    field_->setTextMargins(12, 11, 12, 11);
    QPalette fieldPalette = field_->palette();
    // paintEvent draws the rounded box behind the line edit; an opaque base would cover it.
    fieldPalette.setColor(QPalette::Base, Qt::transparent);
    fieldPalette.setColor(QPalette::PlaceholderText, hig.tertiaryLabel);
    field_->setPalette(fieldPalette);
    layout->addWidget(field_);
    // The controller outlives the field: the dialog keeps the texts while modes come and go.
    connect(field_, &QLineEdit::textChanged, this, [&controller](const QString &text) { controller = text; });
    // Called without a check, so `onSubmitted` must hold a function: an empty one would throw on
    // Enter.
    connect(field_, &QLineEdit::returnPressed, this, [onSubmitted = std::move(onSubmitted)] { onSubmitted(); });
    if (autofocus) {
        // Focus waits for the next turn of the event loop, when the dialog under construction is
        // complete. With the line edit as context, the timer is dropped if the field is deleted
        // first.
        QTimer::singleShot(0, field_, [field = field_] { field->setFocus(); });
    }
}

void BatchRenameField::acceptDigitsOnly() {
    // The length limit cuts a paste before the filter sees it: "12-34-5678" pasted into an empty
    // field arrives as "12-34-5" and leaves "12345".
    field_->setMaxLength(7);
    connect(field_, &QLineEdit::textEdited, this, [this](const QString &text) {
        QString digits;
        for (const QChar c : text) {
            if (c >= u'0' && c <= u'9') {
                digits.append(c);
            }
        }
        // textEdited is not emitted for setText, so this doesn't call itself again. setText also
        // moves the cursor to the end and clears the undo history, hence only when a character was
        // dropped.
        if (digits != text) {
            field_->setText(digits.left(7));
        }
    });
}

void BatchRenameField::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppleHigTheme hig = appTheme(this);
    // The box follows the line edit's geometry, not the whole widget's, which keeps the caption
    // above it.
    const QRectF box = QRectF(field_->geometry()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(hig.separatorLine, 1));
    painter.setBrush(hig.controlFill);
    painter.drawRoundedRect(box, kFieldRadius, kFieldRadius);
}

// The store is kept as a plain reference, so the provider container has to keep it alive while the
// dialog is open.
BatchRenameDialog::BatchRenameDialog(ProviderContainer &providers, QWidget *parent)
    : PopupBackdrop(new DialogCard(kRadius), parent),
      store_(*providers.read(instrumentNotifierProvider)) {
    setWindowTitle(u"Batch rename"_s);
    content()->setObjectName(u"card"_s);
    content()->setFixedWidth(kWidth);
    DialogBuilder build(*this, {.padding = {kMargin, kMargin, kMargin, kMargin}, .spacing = 0, .fitContent = false});
    const AppleHigTheme hig = appTheme(parent);
    QWidget *card = build.card();
    QVBoxLayout *layout = build.column();
    // The width left between the margins: 560 - 2 * 28 = 504.
    constexpr int kTextWidth = kWidth - 2 * kMargin;
    build.addTitle(zeltaFont(22, QFont::Bold), kTextWidth);
    layout->addSpacing(6);
    QLabel *line = build.text(u"description"_s, {}, zeltaFont(13), hig.secondaryLabel, kTextWidth);
    line->setTextFormat(Qt::RichText);
    // Rich text is used for the line height, which QLabel has no property for; the sentence is
    // therefore escaped before it goes into the markup.
    line->setText(u"<p style=\"line-height:140%\">%1</p>"_s.arg(
        u"Rename every selected track at once — replace text, add a prefix or suffix, or apply sequential numbering."_s
            .toHtmlEscaped()));
    layout->addWidget(line);
    layout->addSpacing(22);

    panel_ = new RenamePanel(card);
    auto *panelLayout = new QVBoxLayout(panel_);
    panelLayout->setContentsMargins(20, 18, 20, 20);
    panelLayout->setSpacing(18);
    layout->addWidget(panel_);
    // Needs panel_ and its layout in place, since it inserts into that layout.
    rebuildModeContent();
    layout->addSpacing(22);

    build.addButtonRow({build.button(u"Cancel"_s, u"Cancel"_s, ZeltaTextButtonVariant::secondary, Sizes::md,
                                     QDialog::Rejected),
                        build.button(u"Rename"_s, u"Rename"_s, ZeltaTextButtonVariant::primary, Sizes::md,
                                     [this] { apply(); })},
                       10);
}

// Only the current content is searched, so fields of a replaced mode that still await deletion are
// not returned.
QList<BatchRenameField *> BatchRenameDialog::fields() const {
    return modeContent_ != nullptr ? modeContent_->findChildren<BatchRenameField *>() : QList<BatchRenameField *>{};
}

void BatchRenameDialog::setMode(int mode) {
    mode_ = mode;
    rebuildModeContent();
}

void BatchRenameDialog::setAddAfter(bool after) {
    addAfter_ = after;
    rebuildModeContent();
}

void BatchRenameDialog::rebuildModeContent() {
    // Both the picker and the fields are rebuilt, as a choice in a picker rebuilds the dialog;
    // deleted later, since the choice comes from inside the picker being replaced.
    auto *layout = static_cast<QVBoxLayout *>(panel_->layout());
    // Both pointers are null on the first call. Later the old widgets leave the layout and are
    // hidden at once, because deleteLater keeps them until control is back in the event loop and
    // they would show through the new ones.
    for (QWidget *old : {static_cast<QWidget *>(modePicker_), modeContent_}) {
        if (old != nullptr) {
            layout->removeWidget(old);
            old->hide();
            old->deleteLater();
        }
    }
    // The numbers here are the cases of the switch below and of apply(); a new mode needs all
    // three.
    modePicker_ = new SettingsPicker<int>(u"Mode"_s, mode_,
                                          {{0, u"Replace text"_s}, {1, u"Add text"_s}, {2, u"Format"_s}},
                                          [this](const int &mode) { setMode(mode); }, 200, nullptr, panel_);
    layout->insertWidget(0, modePicker_, 0, Qt::AlignLeft);

    modeContent_ = new QWidget(panel_);
    modeContent_->setObjectName(u"modeContent"_s);
    switch (mode_) {
    case 0: {
        auto *column = new QVBoxLayout(modeContent_);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(kFieldGap);
        column->addWidget(new BatchRenameField(u"Find"_s, find_, [this] { applyReplace(); }, u"Text to find"_s, true, modeContent_));
        column->addWidget(new BatchRenameField(u"Replace with"_s, replaceWith_, [this] { applyReplace(); },
                                               u"Replacement text"_s, false, modeContent_));
        break;
    }
    case 1: {
        // The field takes the spare width and the picker keeps its own; bottom alignment puts
        // their boxes on one line under the captions.
        auto *row = new QHBoxLayout(modeContent_);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(kFieldGap);
        row->addWidget(new BatchRenameField(u"Text to add"_s, textToAdd_, [this] { applyAdd(); }, u"Text to add"_s, true,
                                            modeContent_),
                       1, Qt::AlignBottom);
        row->addWidget(new SettingsPicker<bool>(u"Position"_s, addAfter_,
                                                {{true, u"After name"_s}, {false, u"Before name"_s}},
                                                [this](const bool &after) { setAddAfter(after); }, 160, nullptr,
                                                modeContent_),
                       0, Qt::AlignBottom);
        break;
    }
    case 2: {
        auto *row = new QHBoxLayout(modeContent_);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(kFieldGap);
        row->addWidget(new BatchRenameField(u"Format"_s, format_, [this] { applyFormat(); }, u"e.g. Track"_s, true, modeContent_),
                       1, Qt::AlignBottom);
        auto *start = new BatchRenameField(u"Start at number"_s, startAt_, [this] { applyFormat(); }, u"1"_s, false,
                                           modeContent_);
        start->acceptDigitsOnly();
        row->addWidget(start, 1, Qt::AlignBottom);
        break;
    }
    default:
        break;
    }
    // Appended, so it lands below the picker, which was inserted at index 0.
    layout->addWidget(modeContent_);
}

// Runs the same methods as Enter in the fields, so both ways of submitting follow the same rules.
void BatchRenameDialog::apply() {
    switch (mode_) {
    case 0: applyReplace(); break;
    case 1: applyAdd(); break;
    case 2: applyFormat(); break;
    default: break;
    }
}

void BatchRenameDialog::applyReplace() {
    // Without a text to find nothing is renamed and the dialog stays open. An empty replacement is
    // let through.
    if (find_.isEmpty()) {
        return;
    }
    BatchRenameService(store_).applyReplace(store_.tracks, find_, replaceWith_);
    accept();
}

void BatchRenameDialog::applyAdd() {
    // Only a truly empty text is refused: spaces are not trimmed, so a single space counts as text
    // to add.
    if (textToAdd_.isEmpty()) {
        return;
    }
    BatchRenameService(store_).applyAdd(store_.tracks, textToAdd_, addAfter_);
    accept();
}

// Unlike the other two, this leaves the judgement of its input to the service: on false the dialog
// stays open with the texts as typed. The start number is passed as text.
void BatchRenameDialog::applyFormat() {
    if (BatchRenameService(store_).applyFormat(store_.tracks, format_, startAt_)) {
        accept();
    }
}

// `needs` is taken by value so that the coroutine's frame has its own copy across the wait; the
// services it refers to must still outlive it. Without a root navigator or an anchor it completes
// at once and shows nothing.
QCoro::Task<> batchRename(QWidget *anchor, BatchNeeds needs) {
    Navigator *root = needs.navigatorKey.currentState();
    if (root == nullptr || anchor == nullptr) {
        co_return;
    }
    auto *dialog = new BatchRenameDialog(needs.providers, root);
    root->showPopup(dialog);
    co_await waitForRouteLeft(dialog);
}

} // namespace kavrin

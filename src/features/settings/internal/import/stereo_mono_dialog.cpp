/*
 * Shows the stored stereo-mono conversion rows as titles with drop-downs, and saves the chosen
 * values as JSON text in the preferences. The rows live in the instrument store: a choice or a
 * restore writes there at once and then redraws, while Save serialises the same rows. A redraw
 * rebuilds the widgets only if titles or options changed; otherwise it just moves the pickers'
 * selection. Pickers and rows are matched by position, so both must keep the same order. Malformed
 * stored data is read as empty text or empty lists.
 */
#include "features/settings/internal/import/stereo_mono_dialog.h"

#include "base/async/task_scope.h"
#include "features/kit/settings_picker.h"
#include "features/settings/internal/import/settings_dialogs.h"
#include "features/settings/settings_needs.h"
#include "state/instrument_notifier.h"
#include "state/provider_container.h"
#include "state/providers.h"
#include "ui/controls/zelta_text_button.h"
#include "ui/shell/dialog_builder.h"
#include "ui/shell/navigator.h"
#include "ui/theme/zelta_font.h"
#include "ui/theme/zelta_theme.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace kavrin {

namespace {

// The choices' box: at least as wide as before, at most what the line leaves beside its title.
constexpr int kMinimumPickerWidth = 230;
constexpr int kMaximumPickerWidth = 260;

// Rows come from a stored entry, so a member may be missing or of another kind: it shows as
// empty rather than failing the dialog.
QString textOf(const Json &map, const char *key) {
    if (!map.is_object()) {
        return {};
    }
    const auto found = map.find(key);
    return found != map.end() && found->is_string() ? QString::fromStdString(found->get<std::string>()) : QString();
}

// Returns a reference into `row`, valid only while that row is left alone. The fallback is static
// so that a reference to it can be returned as well.
const Json &optionsOf(const Json &row) {
    static const Json none = Json::array();
    if (!row.is_object()) {
        return none;
    }
    const auto found = row.find("options");
    return found != row.end() && found->is_array() ? *found : none;
}

// A stored value that is not an array counts as no rows, and the dialog then shows just its header
// line.
const Json &rowsOf(const InstrumentNotifier &store) {
    static const Json none = Json::array();
    return store.stereoMono.is_array() ? store.stereoMono : none;
}

// What the lines are built from: every title and option, not the chosen values.
std::string shapeOf(const Json &rows) {
    // A row's chosen value is left out on purpose. choose() runs inside a picker's callback, and
    // if a new value changed the shape, the redraw would delete that picker while it is still
    // running.
    Json shape = Json::array();
    for (const Json &row : rows) {
        shape.push_back(Json::array({textOf(row, "title").toStdString(), optionsOf(row)}));
    }
    return shape.dump();
}

// Matches by the option's "value" text, not its label: a row value of "2" among options "1" and
// "2" gives 1. The first match wins, and -1 means that no option fits. A missing value reads as
// empty, so it matches an option whose value is missing too.
int selectedOption(const Json &row) {
    const QString value = textOf(row, "value");
    const Json &options = optionsOf(row);
    for (std::size_t i = 0; i < options.size(); ++i) {
        if (textOf(options[i], "value") == value) {
            return int(i);
        }
    }
    return -1;
}

// The shared pointers and the needs are taken by value, so the coroutine frame holds its own
// copies. The dialog is a plain pointer and must outlive the call.
QCoro::Task<> writeStereoMono(std::shared_ptr<Preferences> preferences, std::shared_ptr<InstrumentNotifier> store,
                              StereoMonoDialog *dialog, SettingsNeeds needs) {
    const std::string text = store->stereoMono.dump(2);
    try {
        preferences->setValue(QString::fromLatin1(importSettingKey::stereoMono), QString::fromStdString(text));
    } catch (const std::exception &error) {
        // Returning here skips accept(), so the dialog stays open with the choices still in the
        // store.
        showSaveFailure(dialog, error, needs);
        co_return;
    }
    if (dialog->isOpen()) {
        dialog->accept();
    }
}

QFrame *divider(const QColor &color, QWidget *parent) {
    auto *line = new QFrame(parent);
    line->setFixedHeight(1);
    line->setStyleSheet(u"background: %1"_s.arg(cssColor(color)));
    return line;
}

} // namespace

// Sets up the fixed parts once: title, scroll box and buttons. The conversion lines are left to
// redraw(), which can replace them at any later time.
StereoMonoDialog::StereoMonoDialog(const SettingsNeeds &needs, QWidget *parent)
    : PopupBackdrop(new DialogCard(12), parent), providers_(needs.providers), needs_(needs),
      store_(providers_.read(instrumentNotifierProvider)) {
    setWindowTitle(u"Stereo-mono conversion settings"_s);
    content()->setObjectName(u"card"_s);
    DialogBuilder build(*this, {.spacing = 16, .size = QSize(kWidth, kHeight)});
    QWidget *card = build.card();
    QVBoxLayout *column = build.column();
    auto *title = new QLabel(windowTitle(), card);
    title->setObjectName(u"title"_s);
    title->setFont(zeltaFont(20, QFont::DemiBold));
    column->addWidget(title);

    // Stored rows may outnumber what the box holds; then it scrolls instead of growing.
    box_ = new QScrollArea(card);
    box_->setObjectName(u"box"_s);
    box_->setFixedHeight(kBoxHeight);
    // Lets the lines follow the viewport's width; without it they would keep their own size and
    // the pickers would not line up at the right edge.
    box_->setWidgetResizable(true);
    box_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    box_->setFrameShape(QFrame::NoFrame);
    lines_ = new QWidget;
    lines_->setObjectName(u"lines"_s);
    lineColumn_ = new QVBoxLayout(lines_);
    lineColumn_->setContentsMargins(0, 0, 0, 0);
    lineColumn_->setSpacing(8);
    // The scroll area takes ownership of lines_, which is why it was created without a parent. Its
    // layout is already in place at this point.
    box_->setWidget(lines_);
    // The lines lie on the card's own surface; setWidget would give them the window's fill.
    lines_->setAutoFillBackground(false);
    box_->viewport()->setAutoFillBackground(false);
    column->addWidget(box_);
    column->addStretch();

    ZeltaTextButton *restore = build.button(u"restore"_s, u"Restore to default"_s, ZeltaTextButtonVariant::ghost,
                                            Sizes::sm, [this] { restoreDefaults(); });
    ZeltaTextButton *cancel =
        build.button(u"cancel"_s, u"Cancel"_s, ZeltaTextButtonVariant::secondary, Sizes::sm, QDialog::Rejected, 100);
    ZeltaTextButton *save = build.button(
        u"save"_s, u"Save"_s, ZeltaTextButtonVariant::primary, Sizes::sm,
        [this] {
            scope_.start(writeStereoMono(providers_.preferences(), store_, this, needs_));
        },
        100);
    // Restoring is no answer to the dialog: it stands apart, at the left.
    build.addButtonRow({cancel, save})->insertWidget(0, restore);

    // Changes made elsewhere arrive through this subscription. choose() and restoreDefaults()
    // write to the JSON member directly and so call redraw() themselves.
    providers_.watch(instrumentNotifierProvider, subscriptions_, [this] { redraw(); });
    redraw();
}

// Children come in creation order, so picker i belongs to row i. This holds only while each picker
// is a direct child of lines_.
QList<SettingsPickerWidget *> StereoMonoDialog::pickers() const {
    return lines_->findChildren<SettingsPickerWidget *>(Qt::FindDirectChildrenOnly);
}

void StereoMonoDialog::done(int result) {
    // Cleared before the base class closes the dialog, so code that runs during closing already
    // finds it marked as closed.
    open_ = false;
    PopupBackdrop::done(result);
}

void StereoMonoDialog::redraw() {
    const Json &rows = rowsOf(*store_);
    if (std::string shape = shapeOf(rows); shape != shownShape_) {
        shownShape_ = std::move(shape);
        rebuildLines();
    }
    const QList<SettingsPickerWidget *> shown = pickers();
    // Bounded by both lists, so neither is read past its end if their lengths differ.
    for (int i = 0; i < shown.size() && i < int(rows.size()); ++i) {
        shown[i]->setCurrentIndex(selectedOption(rows[std::size_t(i)]));
    }
}

void StereoMonoDialog::rebuildLines() {
    // A nested line layout is its own item; the widgets go with the children below.
    while (QLayoutItem *item = lineColumn_->takeAt(0)) {
        if (QLayout *line = item->layout()) {
            delete line;
        } else {
            delete item;
        }
    }
    // A copy of the list, because each delete removes the child from the original. Deleting at
    // once rather than later matters too: redraw() calls pickers() right afterwards and must find
    // only the new ones.
    const QObjectList old = lines_->children();
    for (QObject *child : old) {
        // lineColumn_ is also a child of lines_ but no widget; it has to survive, as the new lines
        // go into it.
        if (child->isWidgetType()) {
            delete child;
        }
    }

    const ZeltaTheme theme = themeOf(this);
    // Adds one line and the divider below it. The left widget takes the spare width, which keeps
    // the right-hand column at the edge.
    auto addLine = [&](QWidget *left, QWidget *right) {
        auto *line = new QHBoxLayout;
        line->addWidget(left, 1);
        line->addWidget(right);
        lineColumn_->addLayout(line);
        lineColumn_->addWidget(divider(theme.colorScheme.outlineVariant, lines_));
    };
    const QFont bold = zeltaFont(13, QFont::Bold);
    auto *contentHeader = new QLabel(u"File content"_s, lines_);
    contentHeader->setFont(bold);
    auto *conversionHeader = new QLabel(u"Conversion"_s, lines_);
    conversionHeader->setFont(bold);
    addLine(contentHeader, conversionHeader);

    const Json &rows = rowsOf(*store_);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        auto *title = new QLabel(textOf(rows[i], "title"), lines_);
        title->setObjectName(u"rowTitle"_s);
        // Titles come from stored data, so any markup in them is shown as typed instead of being
        // rendered.
        title->setTextFormat(Qt::PlainText);
        title->setFont(zeltaFont(13));
        QStringList labels;
        for (const Json &option : optionsOf(rows[i])) {
            labels << textOf(option, "label");
        }
        // The drop-down every settings page uses, wide enough for the longest choice.
        auto *picker = new SettingsPickerWidget(
            QString(), labels, selectedOption(rows[i]),
            [this, row = int(i)](int option) { choose(row, option); },
            SettingsPickerWidget::widthFor(labels, kMinimumPickerWidth, kMaximumPickerWidth), nullptr, lines_);
        // The visible title is a separate label, so the box gets the same text as its name for
        // assistive technology.
        picker->box()->setAccessibleName(textOf(rows[i], "title"));
        addLine(title, picker);
    }
    lineColumn_->addStretch();
}

void StereoMonoDialog::choose(int row, int option) {
    Json &rows = store_->stereoMono;
    // The row number was fixed when the picker was built, while the stored rows may have changed
    // since; a row that is gone or no longer an object is ignored.
    if (!rows.is_array() || row >= int(rows.size()) || !rows[std::size_t(row)].is_object()) {
        return;
    }
    const Json &options = optionsOf(rows[std::size_t(row)]);
    if (option < 0 || option >= int(options.size())) {
        return;
    }
    // Stores the option's own value, not its position: with options "1" and "2", picking index 1
    // writes "2". The text is copied out before the row is modified, since `options` refers into
    // that same row.
    rows[std::size_t(row)]["value"] = textOf(options[std::size_t(option)], "value").toStdString();
    redraw();
}

void StereoMonoDialog::restoreDefaults() {
    if (!store_->stereoMono.is_array()) {
        return;
    }
    for (Json &row : store_->stereoMono) {
        if (row.is_object()) {
            // Sets the text "1", which selects whichever option carries that value; a row without
            // such an option ends up with no match. Only the store changes here, and the
            // preferences follow on Save.
            row["value"] = "1";
        }
    }
    redraw();
}

// Completes at once, without a dialog, if there is no navigator or no anchor. Otherwise the caller
// resumes after the dialog's route has been left, whether by Save or by Cancel.
QCoro::Task<> showStereoMonoConversionOverlay(QWidget *anchor, SettingsNeeds needs) {
    Navigator *root = needs.navigatorKey.currentState();
    if (root == nullptr || anchor == nullptr) {
        co_return;
    }
    auto *dialog = new StereoMonoDialog(needs, root);
    root->showPopup(dialog);
    co_await waitForRouteLeft(dialog);
}

} // namespace kavrin

/*
 * Builds the import settings tab and keeps its controls in step with three stores. The
 * ImportTrackTab constructor sets changed_, subscribes to the stores and then calls buildBody,
 * which puts together the cards, the processing row and the Cancel / Confirm pair. The controls'
 * change handlers write to a store and call changed_; that and a store's own notification both go
 * through syncSoon_ to sync, which carries the stores' values back into the controls. Saves, file
 * loads and overlays run as tasks in the TaskScope of the widget that started them, with the error
 * presenter passed along.
 */
#include "features/settings/internal/view/controls/import_track_view.h"

#include "features/kit/settings_picker.h"
#include "features/kit/settings_toggle.h"
#include "features/settings/internal/import/instrument_category_row.h"
#include "features/settings/internal/import/settings_dialogs.h"
#include "features/settings/internal/settings_actions/import_presets.h"
#include "features/settings/internal/view/controls/cancel_save.h"
#include "features/settings/internal/view/controls/category_list.h"
#include "features/settings/internal/view/controls/style_pickers.h"
#include "features/settings/settings_needs.h"
#include "models/import/instrument_catalogue.h"
#include "state/providers.h"
#include "ui/controls/picker_menu.h"
#include "ui/controls/zelta_text_button.h"
#include "ui/shell/error_presenter.h"
#include "ui/theme/apple_hig_theme.h"
#include "ui/theme/line_icons.h"
#include "ui/theme/painting.h"
#include "ui/theme/zelta_font.h"
#include "ui/theme/zelta_theme.h"

#include <QAbstractButton>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWidgetAction>

namespace kavrin {

namespace {

using namespace Qt::StringLiterals;

constexpr qreal kCardRadius = 16;
constexpr int kCardPadding = 16;
// The name of the dynamic property that holds the scroll offset; buildBody reads and writes it
// through this one constant, so the two can't drift apart.
constexpr char kScrollProperty[] = "importTrackScrollOffset";

QFont spacedFont(int size, QFont::Weight weight, qreal spacing) {
    QFont font = zeltaFont(size, weight);
    font.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
    return font;
}

QLabel *plainLabel(const QString &text, const QFont &font, const QColor &color, QWidget *parent) {
    auto *label = new QLabel(text, parent);
    // Plain text, so that a caption with markup characters in it is shown as written rather than
    // read as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    label->setStyleSheet(u"color: %1;"_s.arg(cssColor(color)));
    return label;
}

// A card on the translucent card colour, as both cards of the tab are.
class TabCard : public QWidget {
public:
    explicit TabCard(QWidget *parent) : QWidget(parent) { setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred); }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        fillRoundedRect(p, QRectF(rect()), kCardRadius, appTheme(this).translucentFill);
    }
};

// A one-line title cut with an ellipsis at its column's width.
class ColumnTitle : public QLabel {
public:
    ColumnTitle(const QString &title, int width, QWidget *parent) : QLabel(parent), title_(title) {
        setFixedWidth(width);
        setFont(spacedFont(11, QFont::DemiBold, 0.4));
        setTextFormat(Qt::PlainText);
        setStyleSheet(u"color: %1;"_s.arg(cssColor(appTheme(parent).secondaryLabel)));
        // The cut is worked out once, which is enough because the width is fixed. It must come
        // after setFont, as the metrics are those of the font set above; the tooltip keeps the
        // full title.
        setText(fontMetrics().elidedText(title_, Qt::ElideRight, width));
        setToolTip(title_);
    }

private:
    QString title_;
};

QWidget *tableHeader(QWidget *parent) {
    auto *header = new QWidget(parent);
    header->setObjectName(u"categoriesHeader"_s);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    namespace col = categoryColumns;
    const std::vector<std::pair<QString, int>> columns = {
        {u"#"_s, col::number},          {u"CATEGORY"_s, col::category}, {u"COLOR"_s, col::color},
        {u"INSTRUMENTS"_s, col::instruments}, {u"ROUTING"_s, col::routing}, {QString(), col::remove},
    };
    // Spread like the rows below, which share these widths; each row brings its handle in its
    // first column, so no column of the list's own handles closes the line.
    for (std::size_t i = 0; i < columns.size(); ++i) {
        // Stretches go between columns only: six columns get five, so the first and last stay at
        // the edges.
        if (i > 0) {
            row->addStretch(1);
        }
        row->addWidget(new ColumnTitle(columns[i].first, columns[i].second, header));
    }
    return header;
}

QFrame *separator(QWidget *parent) {
    auto *line = new QFrame(parent);
    line->setFixedHeight(1);
    line->setStyleSheet(u"background-color: %1; border: none;"_s.arg(cssColor(appTheme(parent).separatorSoft)));
    return line;
}

// The box of the preset picker: the name cut to fit, and a chevron pointing down.
class PresetBox : public QAbstractButton {
public:
    // The size is fixed to kBoxSize, so a long name is cut when painted instead of widening the
    // box.
    PresetBox(QString name, bool dim, QWidget *parent)
        : QAbstractButton(parent), name_(std::move(name)), dim_(dim) {
        setObjectName(u"presetBox"_s);
        setFixedSize(PresetPicker::kBoxSize);
        setCursor(Qt::PointingHandCursor);
        setFont(zeltaFont(12));
        setAccessibleName(name_);
    }
    QString name() const { return name_; }
    bool dim() const { return dim_; }
    void display(QString name, bool dim) {
        // Repaints only when something differs, since refresh() calls this on every sync, mostly
        // with the same name.
        if (name != name_ || dim != dim_) {
            name_ = std::move(name);
            dim_ = dim;
            setAccessibleName(name_);
            update();
        }
    }

protected:
    void paintEvent(QPaintEvent *) override {
        const AppleHigTheme hig = appTheme(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Half a pixel in on each side, so that the 1 px outline falls on whole pixels and isn't
        // cut at the widget's edge.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        fillRoundedRect(p, box, 10, hig.recessedFill);
        p.setPen(QPen(hig.separatorLine, 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(box, 10, 10);
        constexpr int chevron = 11;
        // Leaves 12 at the left, and at the right 12 for the margin, 11 for the chevron and 6
        // between it and the text. In a box 190 wide the name gets 190 - 12 - 29 = 149.
        const QRect textBox = rect().adjusted(12, 0, -(12 + chevron + 6), 0);
        p.setFont(font());
        p.setPen(dim_ ? hig.tertiaryLabel : hig.primaryLabel);
        p.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft,
                   fontMetrics().elidedText(name_, Qt::ElideRight, textBox.width()));
        // The middle of the chevron's 11 px column: 190 - 12 - 5.5 = 172.5 in a box 190 wide.
        const QPointF c(width() - 12 - chevron / 2.0, height() / 2.0);
        p.setPen(QPen(hig.secondaryLabel, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(QPolygonF({c + QPointF(-4, -2), c + QPointF(0, 2), c + QPointF(4, -2)}));
    }

private:
    QString name_;
    bool dim_;
};

} // namespace

void addCategory(const SettingsNeeds &needs) {
    needs.providers.read(instrumentProvider)
        ->addInstrument(InstrumentClass({.color = classColorPalette[2][22], .id = u"Custom"_s}));
}

void moveCategory(const SettingsNeeds &needs, int oldIndex, int insertionIndex) {
    const auto classes = needs.providers.read(instrumentProvider);
    const int count = int(classes->instruments.size());
    // An insertion index equal to the count is valid and means the end of the list. The two gaps
    // beside the class itself change nothing, so the stores are left alone for them.
    if (oldIndex < 0 || oldIndex >= count || insertionIndex < 0 || insertionIndex > count ||
        insertionIndex == oldIndex || insertionIndex == oldIndex + 1) {
        return;
    }
    // A copy, taken before the removal below drops the element from the store.
    InstrumentClass moved = classes->instruments[std::size_t(oldIndex)];
    classes->removeInstrumentAt(oldIndex);
    // Taking the class out shifts those after it down by one, so a target beyond it must shift
    // too. With A B C D, moving 0 to 3 removes A and inserts it at 2, giving B C A D; moving 3 to
    // 1 needs no shift and gives A D B C.
    classes->insertInstrumentAt(insertionIndex > oldIndex ? insertionIndex - 1 : insertionIndex, std::move(moved));
    // Collected after the move, as the import list is sorted by the order these names stand in.
    QStringList names;
    for (const InstrumentClass &instrumentClass : classes->instruments) {
        names << instrumentClass.getName();
    }
    needs.providers.read(instrumentNotifierProvider)->sortInstrumentsByListOfStrings(names);
}

PresetPicker::PresetPicker(const SettingsNeeds &needs, QWidget *anchor, QWidget *parent)
    : QWidget(parent), needs_(needs), anchor_(anchor) {
    setObjectName(u"presetPicker"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(plainLabel(u"Track import preset"_s, zeltaFont(12, QFont::DemiBold),
                                 appTheme(this).primaryLabel, this));
    box_ = new PresetBox(QString(), false, this);
    connect(box_, &QAbstractButton::clicked, this, &PresetPicker::showMenu);
    column->addWidget(box_);
    // The box was made with an empty name, so this first refresh is what gives it its text.
    refresh();
}

void PresetPicker::refresh() {
    const std::optional<QString> name = needs_.providers.read(instrumentNotifierProvider)->presetName;
    // An empty name counts as no preset, just like an unset one.
    const bool none = !name || name->isEmpty();
    // The header knows box_ only as a QAbstractButton because PresetBox is local to this file; the
    // constructor always puts a PresetBox there, and the casts here and in the two getters depend
    // on that.
    static_cast<PresetBox *>(box_)->display(none ? u"Default"_s : *name, none);
}

QString PresetPicker::shownName() const {
    return static_cast<PresetBox *>(box_)->name();
}

bool PresetPicker::isDim() const {
    return static_cast<PresetBox *>(box_)->dim();
}

void PresetPicker::showMenu() {
    // Must come before menu_ is pointed at the new menu, since the former one can't be reached
    // from here afterwards.
    PickerMenu::closeOpen(menu_);
    auto *menu = new PickerMenu(u"presetMenu"_s, this);
    const QColor iconColour = appTheme(this).primaryLabel;
    menu->addHeading(u"Setting presets"_s);
    // Local names for the members, so that the commands capture copies of them. Capturing needs_
    // or anchor_ directly would capture `this`, which the commands reach only through the guarded
    // `self`.
    const SettingsNeeds &needs = needs_;
    QPointer<QWidget> anchor = anchor_;
    QPointer<PresetPicker> self(this);
    menu->addCommand(lineIcon(LineIcon::folder, 16, iconColour), u"Open file"_s, [self, needs, anchor] {
        if (self) {
            startOwned(self->scope_, needs.errorPresenter, loadSettingsFromFile(needs, anchor));
        }
    });
    menu->addCommand(lineIcon(LineIcon::plus, 16, iconColour), u"Save preset as"_s, [self, needs, anchor] {
        if (self) {
            startOwned(self->scope_, needs.errorPresenter, saveSettingsToFile(needs, anchor));
        }
    });
    menu_ = menu;
    menu->popupUnder(box_, 4);
}

ImportTrackTab::ImportTrackTab(const SettingsNeeds &needs, QWidget *anchor, QWidget *parent)
    : QWidget(parent), needs_(needs), anchor_(anchor), syncSoon_(this, [this] { sync(); }) {
    setObjectName(u"importTrackTab"_s);
    // What the controls call after a change. The update comes on the next turn: the control
    // that called may be a row the update takes away.
    const QPointer<ImportTrackTab> self(this);
    // Set before buildBody, which hands copies of this function to the controls; built earlier,
    // they would hold an empty one and throw when calling it.
    changed_ = [self] {
        if (self) {
            self->syncSoon_.request();
        }
    };
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    const std::vector<std::shared_ptr<ChangeNotifier>> stores = {
        needs.providers.read(instrumentProvider), needs.providers.read(utilityStatesProvider),
        needs.providers.read(instrumentNotifierProvider)};
    for (const auto &store : stores) {
        // A store's notification takes the same delayed route as a control's change, so one action
        // that touches several stores needn't update the tab in the middle of its work.
        subscriptions_.listen(store, [this] { syncSoon_.request(); });
    }
    buildBody();
}

ImportTrackTab::~ImportTrackTab() = default;

// Called once, from the constructor. The cards scroll, while the processing row and the Cancel /
// Confirm pair are laid out below the scroll area and stay in view.
void ImportTrackTab::buildBody() {
    // The page builds the tab afresh when it comes back to it; the offset lives on the page's tab
    // (`anchor`), which outlasts the tab, so the list doesn't jump back to its top.
    QObject *keeper = anchor_ != nullptr ? static_cast<QObject *>(anchor_) : this;
    // With nothing stored yet the property is an invalid QVariant, which toInt() turns into 0, the
    // top of the list.
    const int scrolled = keeper->property(kScrollProperty).toInt();
    auto *body = new QWidget(this);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);

    scroll_ = new QScrollArea(body);
    scroll_->setObjectName(u"importTrackScroll"_s);
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setStyleSheet(u"QScrollArea { background: transparent; }"_s);
    // Made without a parent, as setWidget below hands it to the scroll area, which then owns it.
    auto *content = new QWidget();
    content->setObjectName(u"importTrackContent"_s);
    content->setAutoFillBackground(false);
    auto *cards = new QVBoxLayout(content);
    cards->setContentsMargins(0, 0, 0, 0);
    cards->setSpacing(16);
    cards->addWidget(presetCard());
    cards->addWidget(categoriesCard());
    cards->addStretch(1);
    scroll_->setWidget(content);
    scroll_->viewport()->setAutoFillBackground(false);
    column->addWidget(scroll_, 1);
    column->addWidget(processingRow(body));
    column->addWidget(new CancelSave(needs_, body));

    layout()->addWidget(body);
    QScrollBar *bar = scroll_->verticalScrollBar();
    // The range is known only once the content is laid out.
    auto restore = std::make_shared<QMetaObject::Connection>();
    *restore = connect(bar, &QScrollBar::rangeChanged, bar, [bar, scrolled, restore](int, int maximum) {
        if (maximum >= scrolled) {
            bar->setValue(scrolled);
            QObject::disconnect(*restore);
        }
    });
    // The keeper is the connection's context, so the link ends when either the keeper or the
    // scroll bar is destroyed.
    connect(bar, &QScrollBar::valueChanged, keeper, [keeper](int value) { keeper->setProperty(kScrollProperty, value); });
}

// Runs on a later turn through syncSoon_, never straight from a control's handler. It uses the
// pointers that buildBody filled, so the body must have been built.
void ImportTrackTab::sync() {
    // Each control takes up what the stores hold now and keeps the rest: the focus, what is being
    // typed, open menus and running animations.
    preset_->refresh();
    const auto settings = needs_.providers.read(instrumentNotifierProvider);
    strip_->setValue(settings->isStripSilenceActive);
    stereo_->setValue(settings->isStereoMonoActive);
    naming_->setValue(settings->renamingStyle);
    const bool logic = needs_.providers.read(utilityStatesProvider)->daw == RunningDaw::logic;
    if (logic != colorStyleLogic_) {
        // Another DAW's styles: another picker.
        auto *picker = colorStylePicker(needs_, changed_, 150, colorStyle_->parentWidget());
        // replaceWidget returns the old layout item, which the caller has to delete; the old
        // picker itself stays a child of the row, so it is hidden at once and deleted later.
        delete processingLine_->replaceWidget(colorStyle_, picker);
        colorStyle_->hide();
        colorStyle_->deleteLater();
        colorStyle_ = picker;
        // Changed together with colorStyle_, as the comparison above takes it to describe the
        // picker now shown.
        colorStyleLogic_ = logic;
    } else {
        colorStyle_->setValue(logic ? settings->colorCodeSettingsLogic : settings->colorCodeSettings);
    }

    const int count = int(needs_.providers.read(instrumentProvider)->instruments.size());
    // Rows are added and dropped only at the end, whichever class came or went. If the second of
    // five classes is removed, the fifth row goes and the other four are refreshed, each from the
    // class now at its place.
    while (list_->rowCount() > count) {
        list_->removeLastRow();
    }
    while (list_->rowCount() < count) {
        // The row count before the call is the index of the class that the new row stands for.
        list_->addRow(instrumentCategory(needs_, list_->rowCount(), changed_, anchor_));
    }
    for (int i = 0; i < count; ++i) {
        // The cast gives null for a row that is gone or of another type, and such a row is passed
        // over.
        if (auto *row = qobject_cast<InstrumentCategoryRow *>(list_->rowAt(i))) {
            row->refresh();
        }
    }
}

QWidget *ImportTrackTab::presetCard() {
    // Without a parent at first; adding the card to the layout in buildBody gives it one. The same
    // goes for categoriesCard.
    auto *card = new TabCard(nullptr);
    card->setObjectName(u"presetCard"_s);
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(kCardPadding, kCardPadding, kCardPadding, kCardPadding);
    row->setSpacing(12);
    preset_ = new PresetPicker(needs_, anchor_, card);
    row->addWidget(preset_, 0, Qt::AlignBottom);
    const SettingsNeeds &needs = needs_;
    QPointer<QWidget> anchor = anchor_;
    auto *save = new ZeltaTextButton(
        u"Save preset"_s, ZeltaTextButtonVariant::secondary, Sizes::sm,
        [this, needs, anchor] {
            // Read at the click, so a preset loaded since the build is the one saved to. The
            // menu's "Save preset as" passes no name.
            const auto name = needs.providers.read(instrumentNotifierProvider)->presetName;
            startOwned(scope_, needs.errorPresenter, saveSettingsToFile(needs, anchor, name));
        },
        card);
    save->setObjectName(u"savePreset"_s);
    // Level with the picker's box, below its caption.
    auto *saveColumn = new QVBoxLayout();
    // Half the difference in height, so the button is centred on the box although both are aligned
    // at the bottom: a button 28 high beside the box of 34 is raised by 3.
    saveColumn->setContentsMargins(0, 0, 0, (PresetPicker::kBoxSize.height() - save->sizeHint().height()) / 2);
    saveColumn->addStretch(1);
    saveColumn->addWidget(save);
    row->addLayout(saveColumn);
    row->addStretch(1);
    return card;
}

QWidget *ImportTrackTab::categoriesCard() {
    auto *card = new TabCard(nullptr);
    card->setObjectName(u"categoriesCard"_s);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(kCardPadding, kCardPadding, kCardPadding, kCardPadding);
    column->setSpacing(8);
    column->addWidget(tableHeader(card));
    column->addWidget(separator(card));

    const SettingsNeeds &needs = needs_;
    const std::function<void()> changed = changed_;
    list_ = new CategoryList(
        [needs, changed](int oldIndex, int insertionIndex) {
            moveCategory(needs, oldIndex, insertionIndex);
            changed();
        },
        &needs_.clock, card);
    const int count = int(needs_.providers.read(instrumentProvider)->instruments.size());
    // Rows are made in the order of the store, so a row's index in the list is its class's index
    // there; moveCategory relies on this for the indexes it is given.
    for (int i = 0; i < count; ++i) {
        list_->addRow(instrumentCategory(needs_, i, changed_, anchor_));
    }
    column->addWidget(list_);

    auto *add = new ZeltaTextButton(u"+ Add category"_s, ZeltaTextButtonVariant::ghost, Sizes::md, [needs, changed] {
        addCategory(needs);
        changed();
    }, card);
    add->setObjectName(u"addCategory"_s);
    add->setFixedWidth(170);
    column->addWidget(add, 0, Qt::AlignHCenter);
    return card;
}

QWidget *ImportTrackTab::processingRow(QWidget *parent) {
    auto *row = new QWidget(parent);
    row->setObjectName(u"processingRow"_s);
    processingLine_ = new QHBoxLayout(row);
    processingLine_->setContentsMargins(0, 0, 0, 0);
    processingLine_->setSpacing(16);

    auto *switches = new QVBoxLayout();
    switches->setSpacing(8);
    switches->addWidget(plainLabel(u"PROCESSING"_s, spacedFont(12, QFont::DemiBold, 0.6),
                                   appTheme(row).secondaryLabel, row));
    const SettingsNeeds &needs = needs_;
    QPointer<QWidget> anchor = anchor_;
    const std::function<void()> changed = changed_;
    // The handlers below keep this store and write to it directly, each followed by changed().
    const auto settings = needs_.providers.read(instrumentNotifierProvider);
    strip_ = new SettingsToggle(
        u"Strip Silence"_s, settings->isStripSilenceActive,
        [settings, changed](bool on) {
            settings->setStripSilenceActive(on);
            changed();
        },
        [this, needs, anchor] {
            // The DAW detected at the click, not at the build.
            const bool logic = needs.providers.read(utilityStatesProvider)->daw == RunningDaw::logic;
            startOwned(scope_, needs.errorPresenter, logic ? showStripSilenceLogicOverlay(anchor, needs)
                                             : showStripSilenceOverlay(anchor, needs));
        },
        210, row);
    strip_->setObjectName(u"stripSilenceToggle"_s);
    stereo_ = new SettingsToggle(
        u"Stereo-to-mono"_s, settings->isStereoMonoActive,
        [settings, changed](bool on) {
            settings->setStereoMonoActive(on);
            changed();
        },
        [this, needs, anchor] {
            startOwned(scope_, needs.errorPresenter, showStereoMonoConversionOverlay(anchor, needs));
        },
        210, row);
    stereo_->setObjectName(u"stereoMonoToggle"_s);
    switches->addWidget(strip_);
    switches->addWidget(stereo_);
    processingLine_->addLayout(switches);
    processingLine_->addStretch(1);

    naming_ = new SettingsPicker<QString>(
        u"Naming style"_s, settings->renamingStyle, namingStyleItems(),
        [settings, changed](const QString &style) {
            // The style is stored first: the two calls after it are not passed the style, so they
            // can only go by what the store holds.
            settings->setRenamingStyle(style);
            settings->setCasingStyle();
            settings->changeRenamingStyleToInstruments();
            changed();
        },
        150, nullptr, row);
    naming_->setObjectName(u"namingStylePicker"_s);
    processingLine_->addWidget(naming_, 0, Qt::AlignBottom);
    // Records which DAW the picker below is made for, so that sync can tell when it has to be
    // replaced rather than given a new value.
    colorStyleLogic_ = needs_.providers.read(utilityStatesProvider)->daw == RunningDaw::logic;
    colorStyle_ = colorStylePicker(needs_, changed_, 150, row);
    processingLine_->addWidget(colorStyle_, 0, Qt::AlignBottom);
    return row;
}

} // namespace kavrin

/*
 * Builds the file configuration card of the print settings and keeps it in step with the export
 * model. The file name field is made once, while the other controls are thrown away and made anew
 * by rebuild(), which reads the current DAW, the model and the last known width. A control writes
 * its value to the model and then runs the owner's refresh callback. Reading the outputs again
 * runs as a coroutine started through scope_, and refreshingOutputs_ marks the time it takes so
 * that rebuilt controls can show it.
 */
#include "engines/daw/daw_outputs.h"
#include "features/export/internal/print_settings_card.h"
#include "features/kit/settings_card.h"
#include "features/kit/settings_picker.h"
#include "features/routing/export_output_pickers.h"
#include "state/providers.h"
#include "state/route_output_notifier.h"
#include "ui/controls/dialog_info_icon.h"
#include "ui/controls/pressable.h"
#include "ui/controls/zelta_checkbox.h"
#include "ui/controls/zelta_spinner.h"
#include "ui/shell/app_context.h"
#include "ui/shell/error_presenter.h"
#include "ui/theme/line_icons.h"
#include "ui/theme/zelta_font.h"
#include "ui/theme/zelta_theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace kavrin {

namespace {

// Stands in until the body has reported a real width; it gives fields of (720 - 24) / 2 = 348.
constexpr int kNominalBodyWidth = 720;
constexpr int kFieldGap = 24;
constexpr QSize kRefreshButtonSize{44, 38};

const QString kTimelineRecallInfo =
    u"This feature applies only to the Shortcut Print flow. When enabled, Zelta uses the timeline selection that the "
    u"user decides for each print. If disabled, Zelta uses the Pro Tools standard selection instead."_s;
const QString kMuteNeedsMaster = u"If at least one of your prints is set to Mute, Bounce in Master is required."_s;
const QString kTracksNeedMaster = u"Some selected tracks are not exportable without master."_s;

QLabel *fieldLabel(const QString &text, QWidget *parent) {
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(zeltaFont(12, QFont::DemiBold));
    return label;
}

// The square beside the mix source: the refresh icon, or a turning spinner while the outputs are
// read, when it takes no press.
class OutputsRefreshButton : public Pressable {
public:
    // `busy` is fixed for the life of the button: rebuild() makes a new one when the state
    // changes.
    OutputsRefreshButton(bool busy, QWidget *parent) : Pressable(parent) {
        setObjectName(u"mixSourceRefresh"_s);
        setAccessibleName(u"Refresh outputs"_s);
        setCursor(Qt::PointingHandCursor);
        setFixedSize(kRefreshButtonSize);
        auto *spinner = new ZeltaSpinner(16, 2, this);
        spinner->setObjectName(u"mixSourceRefreshSpinner"_s);
        // Needs the fixed size set above, as width() and height() are read here: (44 - 16) / 2 =
        // 14 and (38 - 16) / 2 = 11.
        spinner->move((width() - 16) / 2, (height() - 16) / 2);
        spinner->setVisible(busy);
        setEnabled(!busy);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const AppleHigTheme hig = appTheme(this);
        // The half-pixel inset keeps the one-pixel border inside the widget and centred on whole
        // pixels.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(hig.separatorLine, 1));
        p.setBrush(QColor(255, 255, 255, isHovered() && isEnabled() ? 18 : 10));
        p.drawRoundedRect(box, 10, 10);
        if (isEnabled()) {
            constexpr qreal icon = 18;
            paintLineIcon(p, LineIcon::refresh,
                           QRectF((width() - icon) / 2, (height() - icon) / 2, icon, icon), hig.primaryLabel);
        }
        if (focusRingShown()) {
            paintFocusRing(p, this, box, 10);
        }
    }
};

// Empties the export outputs, reads them again and, when no mix source is chosen yet, takes the
// first one quietly. `done` hears whether the read ran to its end.
QCoro::Task<> readExportOutputs(AppContext &context, std::function<void(bool)> done) {
    // The coroutine holds references to the context and its providers across the await, so both
    // must outlive it.
    ProviderContainer &providers = context.providers;
    const auto routes = providers.read(routeOutputProvider);
    // Emptied before the read so that the check after it cannot pick a source left from an earlier
    // read.
    routes->routeOutputsExport.clear();
    try {
        co_await providers.read(dawOutputsProvider)->getOutputsExport(providers);
    } catch (...) {
        // Told before the exception goes on, so the caller can end its busy state on failure as
        // well.
        done(false);
        throw;
    }
    const auto data = providers.read(exportProvider);
    // Fills in only a missing source: one already chosen stays, and a read that brings no outputs
    // leaves it unset.
    if (!data->routeOutput && !routes->routeOutputsExport.empty()) {
        data->routeOutput = routes->routeOutputsExport.front();
    }
    done(true);
}

} // namespace

// The card's child: the wrapping row of fields, then Logic Pro's master row. It reports the width
// its card gives it, since the fields are built for a width.
class PrintFileSettingsSection::Body : public QWidget {
public:
    Body(PrintFileSettingsSection *section, QWidget *parent) : QWidget(parent), section_(section) {
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(12);
        fields = new QWidget(this);
        fields->setObjectName(u"fileSettingsFields"_s);
        wrap = new WrapLayout(fields, kFieldGap, 12);
        wrap->setContentsMargins(0, 0, 0, 0);
        column->addWidget(fields);
    }

    // The parent of the controls in the wrapping row; `wrap` is its layout.
    QWidget *fields;
    WrapLayout *wrap;
    // Null until the first rebuild, and again whenever Pro Tools is the DAW.
    QWidget *master = nullptr;

protected:
    void resizeEvent(QResizeEvent *event) override {
        QWidget::resizeEvent(event);
        // The width is only reported here; the section decides whether it calls for a rebuild.
        section_->bodyWidthChanged(width());
    }

private:
    PrintFileSettingsSection *section_;
};

PrintFileSettingsSection::PrintFileSettingsSection(AppContext &context, std::function<void()> refresh,
                                                   bool canChangeMaster, bool hasMutePrint, QWidget *parent)
    : QWidget(parent), context_(context), refresh_(std::move(refresh)), canChangeMaster_(canChangeMaster),
      hasMutePrint_(hasMutePrint) {
    setObjectName(u"printFileSettingsSection"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    body_ = new Body(this, nullptr);
    body_->setObjectName(u"fileSettingsBody"_s);

    const auto data = context_.providers.read(exportProvider);
    nameField_ = new QWidget(body_->fields);
    nameField_->setObjectName(u"fileNameField"_s);
    auto *nameColumn = new QVBoxLayout(nameField_);
    nameColumn->setContentsMargins(0, 0, 0, 0);
    nameColumn->setSpacing(6);
    nameColumn->addWidget(fieldLabel(u"File name"_s, nameField_));
    auto *edit = new QLineEdit(nameField_);
    edit->setObjectName(u"fileName"_s);
    edit->setAccessibleName(u"File name"_s);
    edit->setPlaceholderText(u"Insert file name"_s);
    edit->setFixedHeight(34);
    // Only here: later rebuilds leave the text, the caret and the focus as the user has them.
    edit->setText(data->baseFileName);
    // Shares ownership of the model through `data`. The text is stored before listeners and the
    // owner are told, so both read the new name.
    connect(edit, &QLineEdit::textEdited, this, [this, data](const QString &text) {
        data->baseFileName = text;
        data->notifyListeners();
        // A copy, because the owner's callback may replace this section while it runs.
        const auto call = refresh_;
        if (call) {
            call();
        }
    });
    nameColumn->addWidget(edit);

    auto *card = new PrintSettingsCard(u"File configuration"_s, body_, nullptr, this);
    card->setObjectName(u"fileSettingsCard"_s);
    column->addWidget(card);
    // Comes after the name field and the body exist, since it places the one inside the other.
    rebuild();
}

// An unchanged width is dropped. A rebuild can itself cause resizes, and without this test each of
// them would ask for another rebuild.
void PrintFileSettingsSection::bodyWidthChanged(int width) {
    if (width <= 0 || width == bodyWidth_) {
        return;
    }
    bodyWidth_ = width;
    // Queued because this runs inside the body's resize event, where replacing its children would
    // disturb the layout pass under way. Qt drops the queued call if the section is destroyed
    // first.
    QMetaObject::invokeMethod(this, &PrintFileSettingsSection::rebuild, Qt::QueuedConnection);
}

void PrintFileSettingsSection::rebuild() {
    const auto data = context_.providers.read(exportProvider);
    const bool proTools = context_.providers.read(utilityStatesProvider)->currentDaw == Daw::protools;
    const int width = bodyWidth_ > 0 ? bodyWidth_ : kNominalBodyWidth;
    // Two fields and the gap fill a row: 720 gives 348 each. At 300 the half would be 138, so it
    // is raised to 160 and the fields wrap one below the other.
    const int half = std::max(160, (width - kFieldGap) / 2);
    // Controls keep this callback and may outlive the section for a moment, hence the guarded
    // pointer. refresh_ is read at the time of the call and copied before it runs.
    const auto refresh = [section = QPointer<PrintFileSettingsSection>(this)] {
        if (section && section->refresh_) {
            const auto call = section->refresh_;
            call();
        }
    };

    // Every field but the name goes; a control that asked for this rebuild is still on the stack.
    while (QLayoutItem *item = body_->wrap->takeAt(0)) {
        // Taken before the item is deleted; deleting a layout item leaves its widget alive.
        QWidget *widget = item->widget();
        delete item;
        if (widget != nullptr && widget != nameField_) {
            // deleteLater() waits for the event loop, so without hiding, the old control could
            // still be seen among the new ones.
            widget->hide();
            widget->deleteLater();
        }
    }
    nameField_->setFixedWidth(half);
    // Added back first, which keeps the name at the head of the row after each rebuild.
    body_->wrap->addWidget(nameField_);

    // Outside Pro Tools the method is offered only while the master is bounced, so ticking the
    // master box makes this field appear at the next rebuild.
    if (proTools || data->includeMaster) {
        body_->wrap->addWidget(new SettingsPicker<Method>(
            u"Method"_s, data->method,
            {{Method::online, proTools ? u"Online"_s : u"Realtime"_s},
             {Method::offline, u"Offline"_s},
             {Method::auto_, u"Auto"_s}},
            [data, refresh](const Method &value) {
                data->method = value;
                data->notifyListeners();
                refresh();
            },
            half));
    }

    if (proTools) {
        auto *mixSource = new QWidget(body_->fields);
        mixSource->setObjectName(u"mixSourceField"_s);
        mixSource->setFixedWidth(half);
        auto *mixColumn = new QVBoxLayout(mixSource);
        mixColumn->setContentsMargins(0, 0, 0, 0);
        mixColumn->setSpacing(6);
        mixColumn->addWidget(fieldLabel(u"Mix source"_s, mixSource));
        auto *mixRow = new QHBoxLayout;
        mixRow->setSpacing(8);
        // The picker takes the width left over: of 348, the button uses 44 and the spacing 8,
        // which leaves 296.
        mixRow->addWidget(selectMixSourcePrint(mixSource, context_.providers, refresh), 1);
        // refreshOutputs() sets the flag before it rebuilds, so the button made here comes up
        // already spinning.
        auto *refreshButton = new OutputsRefreshButton(refreshingOutputs_, mixSource);
        connect(refreshButton, &QAbstractButton::clicked, this, &PrintFileSettingsSection::refreshOutputs);
        mixRow->addWidget(refreshButton);
        mixColumn->addLayout(mixRow);
        body_->wrap->addWidget(mixSource);

        body_->wrap->addWidget(new SettingsPicker<bool>(
            u"Timeline recall"_s, data->timelineRecall, {{true, u"Enabled"_s}, {false, u"Disabled"_s}},
            [data, refresh](const bool &value) {
                data->setTimelineRecall(value);
                refresh();
            },
            half, dialogInfoIcon(this, kTimelineRecallInfo)));
    }

    QWidget *master = nullptr;
    if (!proTools) {
        master = new QWidget;
        master->setObjectName(u"bounceInMasterRow"_s);
        auto *row = new QHBoxLayout(master);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(2);
        // Stays empty when the master may not be changed, so the box has no way to write to the
        // model.
        std::function<void(bool)> onChanged;
        if (canChangeMaster_) {
            onChanged = [data, refresh](bool value) {
                data->includeMaster = value;
                data->notifyListeners();
                refresh();
            };
        }
        auto *box = new ZeltaCheckbox(data->includeMaster, std::move(onChanged), master);
        box->setObjectName(u"bounceInMaster"_s);
        box->setAccessibleName(u"Bounce in Master"_s);
        row->addWidget(box);
        auto *label = new QLabel(u"Bounce in Master"_s, master);
        label->setFont(zeltaFont(13));
        row->addWidget(label);
        if (!canChangeMaster_) {
            row->addSpacing(6);
            // A mute print is named as the reason first, even if some tracks need the master too.
            row->addWidget(dialogInfoIcon(master, hasMutePrint_ ? kMuteNeedsMaster : kTracksNeedMaster));
        }
        row->addStretch();
    }
    // Body's constructor installs a QVBoxLayout, which makes this cast valid. The master row goes
    // below the wrapping fields, not among them.
    auto *column = static_cast<QVBoxLayout *>(body_->layout());
    if (body_->master != nullptr) {
        column->removeWidget(body_->master);
        body_->master->hide();
        // Deferred for the same reason as the fields: the checkbox in this row may be what asked
        // for the rebuild.
        body_->master->deleteLater();
    }
    // Stored even when null, so that no pointer to the discarded row is left after a change to Pro
    // Tools.
    body_->master = master;
    if (master != nullptr) {
        column->addWidget(master);
    }
}

// Allows one read at a time; a call during a read does nothing.
void PrintFileSettingsSection::refreshOutputs() {
    if (refreshingOutputs_) {
        return;
    }
    refreshingOutputs_ = true;
    rebuild();
    startOwned(scope_, context_, readExportOutputs(context_, scope_.bind(std::function<void(bool)>([this](bool completed) {
                   refreshingOutputs_ = false;
                   // The flag is already down, so either path brings the refresh icon back. After
                   // a completed read the owner's callback is left to renew the controls, as the
                   // mix source may have changed; after a failure, or with no callback, the
                   // section rebuilds itself.
                   if (completed && refresh_) {
                       const auto call = refresh_;
                       call();
                   } else {
                       rebuild();
                   }
               }))));
}

} // namespace kavrin

/*
 * Fills the row of numbered format buttons and turns their clicks into changes of two shared
 * stores, the format list and the selected index. The constructor reads both once and ties each
 * button to its position; select(), askToRemove() and add() write the stores and then call
 * onChanged_, which has to lead to a new row, since nothing here redraws the buttons. Removal goes
 * through a confirmation first, so its changes come later, from a callback.
 */
#include "features/export/internal/multiple_buttons_row.h"

#include "features/export/internal/delete_confirmation.h"
#include "features/export/internal/print_format_rules.h"
#include "state/providers.h"
#include "ui/controls/custom_circular_button.h"
#include "ui/controls/pressable.h"
#include "ui/shell/app_context.h"
#include "ui/shell/error_presenter.h"
#include "ui/theme/line_icons.h"
#include "ui/theme/zelta_theme.h"

#include <QHBoxLayout>
#include <QPainter>

using namespace Qt::StringLiterals;

namespace kavrin {

namespace {

// The round "+" after the numbers, as large as a numbered circle.
class AddFormatButton : public Pressable {
public:
    explicit AddFormatButton(QWidget *parent) : Pressable(parent) {
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(u"Add audio format"_s);
        setToolTip(u"Add audio format"_s);
        setFixedSize(CustomCircularButton::kDiameter + 4, CustomCircularButton::kDiameter + 4);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const AppleHigTheme hig = appTheme(this);
        // The inset of 2.5 on each side turns a box of kDiameter + 4 into an ellipse of kDiameter
        // - 1; the 1 px pen, centred on that edge, brings the drawn circle to kDiameter and leaves
        // 2 px free around it.
        const QRectF circle = QRectF(rect()).adjusted(2.5, 2.5, -2.5, -2.5);
        p.setPen(QPen(hig.separatorLine, 1));
        p.setBrush(QColor(255, 255, 255, isHovered() ? 26 : 12));
        p.drawEllipse(circle);
        const qreal icon = 14;
        paintLineIcon(p, LineIcon::plus,
                          QRectF(circle.center().x() - icon / 2, circle.center().y() - icon / 2, icon, icon),
                          hig.primaryLabel);
        if (focusRingShown()) {
            paintFocusRing(p, this, circle, circle.width() / 2);
        }
    }
};

} // namespace

MultipleButtonsRow::MultipleButtonsRow(AppContext &context, std::function<void()> onChanged, QWidget *parent)
    : QWidget(parent), context_(context), onChanged_(std::move(onChanged)) {
    setObjectName(u"multipleButtonsRow"_s);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    const auto &formats = context_.providers.read(exportAudioFormatsProvider)->formats();
    const int count = int(formats.size());
    const int selected = context_.providers.read(selectedAudioFormatIndexProvider)->value();
    for (int i = 0; i < count; ++i) {
        // The third argument is false only for the first format, which gets no badge. The handlers
        // capture the position as built, so it holds only while the list keeps its order and
        // length.
        auto *button = new CustomCircularButton(i + 1, i == selected, i != 0, this);
        button->setObjectName(u"formatButton%1"_s.arg(i + 1));
        connect(button, &CustomCircularButton::tapped, this, [this, i] { select(i); });
        connect(button, &CustomCircularButton::closeTapped, this, [this, i] { askToRemove(i); });
        row->addWidget(button);
    }
    if (count < kMaxAudioFormats) {
        row->addSpacing(4);
        auto *plus = new AddFormatButton(this);
        plus->setObjectName(u"addFormatButton"_s);
        connect(plus, &QAbstractButton::clicked, this, [this] { add(); });
        row->addWidget(plus);
    }
}

void MultipleButtonsRow::select(int index) {
    const auto selected = context_.providers.read(selectedAudioFormatIndexProvider);
    if (index == selected->value()) {
        return;
    }
    selected->setValue(index);
    // A copy: the card builds a new row in there.
    const auto onChanged = onChanged_;
    if (onChanged) {
        onChanged();
    }
}

void MultipleButtonsRow::askToRemove(int index) {
    const auto list = context_.providers.read(exportAudioFormatsProvider);
    // Keeps at least one format in the list: with a single one left, the request ends before a
    // dialog opens.
    if (list->formats().size() <= 1) {
        return;
    }
    const auto selected = context_.providers.read(selectedAudioFormatIndexProvider);
    // The row may be gone by the time "Delete" is pressed; the stores stay, and the row's refresh
    // goes with the row.
    const std::function<void()> onChanged = onChanged_ ? scope_.bind(onChanged_) : std::function<void()>();
    auto remove = [list, selected, index, onChanged] {
        // The size tells whether the removal took place; if the list is unchanged, the selection
        // must stay too and no refresh is needed.
        const std::size_t before = list->formats().size();
        list->removeAudioFormatAt(index);
        if (list->formats().size() == before) {
            return;
        }
        // Worked out from the removed index and the selection as it was before, since the formats
        // behind the removed one have moved down by one.
        selected->setValue(selectedIndexAfterRemoval(index, selected->value()));
        if (onChanged) {
            onChanged();
        }
    };
    startOwned(scope_, context_, showDeleteConfirmationDialog(this, context_, std::move(remove)));
}

// Has no limit check of its own: the button that leads here is built only below kMaxAudioFormats.
// The selected index is not set here.
void MultipleButtonsRow::add() {
    context_.providers.read(exportAudioFormatsProvider)->addAudioFormat();
    const auto onChanged = onChanged_;
    if (onChanged) {
        onChanged();
    }
}

} // namespace kavrin

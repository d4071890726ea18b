/*
 * Builds one row of an instrument type list and reports what the user does to it. The row keeps
 * the Fields it was last given and changes none of the data itself: ticks, names and deletions go
 * out through callbacks, and the owner answers with setFields. A callback may replace fields_
 * while it runs, so callbacks and types are copied before the call. Drag events pass from
 * DragHandle through the row to the owner. Call detach() before taking a row away, or its loss of
 * focus would submit a name.
 */
#include "features/settings/internal/import/custom_instrument_row.h"

#include "features/settings/settings_needs.h"
#include "ui/controls/zelta_checkbox.h"
#include "ui/shell/confirmation_dialog.h"
#include "ui/shell/navigator.h"
#include "ui/theme/line_icons.h"
#include "ui/theme/zelta_font.h"
#include "ui/theme/zelta_theme.h"

#include <QFocusEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QToolButton>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace kavrin {

InstrumentNameField::InstrumentNameField(QWidget *parent) : QLineEdit(parent) {}

void InstrumentNameField::focusOutEvent(QFocusEvent *event) {
    QLineEdit::focusOutEvent(event);
    // The field's own context menu gives PopupFocusReason and another window
    // ActiveWindowFocusReason, so neither submits a half-typed name. Tab or a click on another
    // field in the window does.
    const bool leftTheWindow =
        event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason;
    if (!leftTheWindow && onFocusLost) {
        onFocusLost();
    }
}

DragHandle::DragHandle(QWidget *parent) : QWidget(parent) {
    // Only the width is fixed. The layout sets the height, and paintEvent centres the dots in it.
    setFixedWidth(kWidth);
    setCursor(Qt::OpenHandCursor);
}

void DragHandle::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(themeOf(this).colorScheme.onSurfaceVariant);
    // Six dots around the centre: columns at -3 and 3, rows at -5, 0 and 5. With a radius of 1.6
    // they span 9.2 by 13.2, well within the width of 20.
    const QPointF centre = QRectF(rect()).center();
    for (int column : {-1, 1}) {
        for (int row : {-1, 0, 1}) {
            painter.drawEllipse(centre + QPointF(column * 3.0, row * 5.0), 1.6, 1.6);
        }
    }
}

void DragHandle::mousePressEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton && onPressed) {
        onPressed(event->globalPosition().toPoint());
    }
}

void DragHandle::mouseMoveEvent(QMouseEvent *event) {
    // A move event's button() is always NoButton, so the held buttons are tested instead. Qt keeps
    // sending moves to the pressed widget, so the drag goes on outside the grip.
    if ((event->buttons() & Qt::LeftButton) && onMoved) {
        onMoved(event->globalPosition().toPoint());
    }
}

void DragHandle::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton && onReleased) {
        onReleased(event->globalPosition().toPoint());
    }
}

CustomInstrumentReordableRow::CustomInstrumentReordableRow(const SettingsNeeds &needs, Fields fields, QWidget *parent)
    : QWidget(parent), needs_(needs), fields_(std::move(fields)) {
    const ZeltaTheme theme = themeOf(parent);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 2, 4, 2);
    layout->setSpacing(8);

    handle_ = new DragHandle(this);
    handle_->setObjectName(u"handle"_s);
    handle_->onPressed = [this](QPoint at) {
        if (onDragStarted) {
            onDragStarted(this, at);
        }
    };
    handle_->onMoved = [this](QPoint at) {
        if (onDragMoved) {
            onDragMoved(at);
        }
    };
    handle_->onReleased = [this](QPoint at) {
        if (onDragEnded) {
            onDragEnded(at);
        }
    };
    // As wide as the grip and shown whenever the grip is hidden, so the tick boxes of all rows
    // stay in line.
    gap_ = new QWidget(this);
    gap_->setFixedWidth(DragHandle::kWidth);
    layout->addWidget(handle_);
    layout->addWidget(gap_);

    checkbox_ = new ZeltaCheckbox(isTicked(), [this](bool ticked) {
        // Copies: the callback rebuilds the dialog, which hands this row new fields.
        if (const auto onToggle = fields_.onToggle) {
            onToggle(InstrumentType(type()), ticked);
        }
    }, this);
    checkbox_->setObjectName(u"tick"_s);
    layout->addWidget(checkbox_);

    field_ = new InstrumentNameField(this);
    field_->setObjectName(u"name"_s);
    field_->setFont(zeltaFont(12));
    field_->setFrame(false);
    field_->setStyleSheet(u"QLineEdit { background: transparent; color: %1; border: 1px solid %2; "
                          u"border-radius: 4px; padding: 3px 6px; }"_s
                              .arg(cssColor(theme.colorScheme.onSurface), cssColor(theme.colorScheme.outlineVariant)));
    field_->setText(type().name);
    field_->onFocusLost = [this] { _submitChanges(); };
    // Enter only ends the editing; leaving the field is what submits.
    connect(field_, &QLineEdit::returnPressed, field_, [this] { field_->clearFocus(); });

    if (fields_.isCustom) {
        field_->setPlaceholderText(type().name);
        layout->addWidget(field_, 1);
    } else {
        idLabel_ = new QLabel(type().id, this);
        idLabel_->setObjectName(u"id"_s);
        idLabel_->setFont(zeltaFont(12));
        idLabel_->setTextFormat(Qt::PlainText);
        layout->addWidget(idLabel_, 1);
        // An emptied field shows the id, which is also what _submitChanges() hands over for it.
        field_->setPlaceholderText(type().id);
        field_->setMinimumWidth(kFieldMinWidth);
        field_->setMaximumWidth(kFieldMaxWidth);
        layout->addWidget(field_);
    }
    // Decided once, when the row is built: a later setFields neither adds nor removes the button.
    if (fields_.onDelete) {
        auto *button = new QToolButton(this);
        button->setObjectName(u"delete"_s);
        button->setAutoRaise(true);
        // A click on the button takes no focus, so pressing it doesn't make the name field submit
        // first.
        button->setFocusPolicy(Qt::TabFocus);
        button->setIcon(lineIcon(LineIcon::rowTrash, kDeleteIconSize, theme.colorScheme.onSurfaceVariant));
        button->setIconSize(QSize(kDeleteIconSize, kDeleteIconSize));
        button->setAccessibleName(u"Delete"_s);
        connect(button, &QToolButton::clicked, this, [this] { confirmDelete(); });
        delete_ = button;
        layout->addWidget(button);
    }
    applyFields();

    if (fields_.startEditing) {
        // The zero timer runs once control is back in the event loop, when the owner has had the
        // chance to place and show the row. With field_ as its context it is dropped if the field
        // is destroyed first.
        QTimer::singleShot(0, field_, [field = field_] {
            field->setFocus(Qt::OtherFocusReason);
            field->selectAll();
        });
    }
}

// Compares ids alone, so a type whose name differs between the two lists still counts as ticked.
// type() indexes without a check, so fields_.index must lie within fields_.types.
bool CustomInstrumentReordableRow::isTicked() const {
    const QString &id = type().id;
    return std::any_of(fields_.selectedTypes.begin(), fields_.selectedTypes.end(),
                       [&](const InstrumentType &selected) { return selected.id == id; });
}

void CustomInstrumentReordableRow::applyFields() {
    const bool grip = fields_.canReorder && isTicked();
    handle_->setVisible(grip);
    gap_->setVisible(!grip);
    checkbox_->setValue(isTicked());
    checkbox_->setAccessibleName(type().name);
}

void CustomInstrumentReordableRow::setFields(Fields fields) {
    fields_ = std::move(fields);
    applyFields();
    const QString shown = type().name;
    // An unchanged name leaves cursor and selection alone. Otherwise text typed but not submitted
    // gives way to the new name.
    if (field_->text() == shown) {
        return;
    }
    // Read before setText(), which moves the cursor to the end. A selection from 4 to 9 on a new
    // name of 6 letters becomes 4 to 6; on one of 3 letters both ends clamp to 3 and only the
    // cursor is set.
    const int start = field_->hasSelectedText() ? field_->selectionStart() : field_->cursorPosition();
    const int end = field_->hasSelectedText() ? field_->selectionEnd() : start;
    field_->setText(shown);
    const int length = int(shown.size());
    const int from = std::clamp(start, 0, length);
    const int to = std::clamp(end, 0, length);
    if (from == to) {
        field_->setCursorPosition(from);
    } else {
        field_->setSelection(from, to - from);
    }
}

void CustomInstrumentReordableRow::endEditing() {
    // Clearing the focus already submits through onFocusLost, so submitting here as well would
    // report the name twice.
    if (field_->hasFocus()) {
        field_->clearFocus();
    } else {
        _submitChanges();
    }
}

void CustomInstrumentReordableRow::detach() {
    field_->onFocusLost = nullptr;
    onDragStarted = nullptr;
    onDragMoved = nullptr;
    onDragEnded = nullptr;
}

void CustomInstrumentReordableRow::_submitChanges() {
    // "  Kick " is submitted as "Kick", and a blank field falls back to the current name or id. An
    // unchanged name is reported too.
    QString name = field_->text().trimmed();
    if (name.isEmpty()) {
        name = fields_.isCustom ? type().name : type().id;
    }
    // Copies: the callback may rebuild the dialog and hand this row new fields.
    if (const auto onNameChanged = fields_.onNameChanged) {
        onNameChanged(InstrumentType(type()), name);
    }
}

void CustomInstrumentReordableRow::confirmDelete() {
    // The lambda captures nothing because it is a temporary, while parameters are copied into the
    // coroutine and outlive its first wait. The type is the one shown when the button was pressed,
    // even if the row gets new fields meanwhile.
    scope_.start([](CustomInstrumentReordableRow *self, SettingsNeeds needs, InstrumentType type) -> QCoro::Task<> {
        const bool confirmed = co_await self->scope_.guard(showConfirmationDialog(
            self, needs.navigatorKey,
            {.title = u"Delete custom instrument"_s,
             .message = u"Are you sure you want to delete \u201C"_s + type.name + u"\u201D?"_s}));
        if (!confirmed) {
            co_return;
        }
        // Nothing touches the row after this call, since the owner may take it away in answer.
        if (const auto onDelete = self->fields_.onDelete) {
            onDelete(type);
        }
    }(this, needs_, type()));
}

} // namespace kavrin

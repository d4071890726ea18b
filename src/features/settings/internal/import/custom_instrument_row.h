#pragma once

#include "base/async/task_scope.h"
#include "features/settings/settings_needs.h"
#include "models/import/instrument_type.h"

#include <QLineEdit>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <vector>

class QLabel;

namespace kavrin {

class ZeltaCheckbox;

// The name field of a type row: a single 12 pt line whose every loss of focus within its window
// is reported. Focus leaving for another window (a dialog opening over it) is not a submit.
class InstrumentNameField : public QLineEdit {
    Q_OBJECT
public:
    explicit InstrumentNameField(QWidget *parent = nullptr);
    std::function<void()> onFocusLost;

protected:
    void focusOutEvent(QFocusEvent *event) override;
};

// The press-and-drag grip of a row; it reports the pointer in global coordinates.
class DragHandle : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 20;
    explicit DragHandle(QWidget *parent = nullptr);

    std::function<void(QPoint)> onPressed;
    std::function<void(QPoint)> onMoved;
    std::function<void(QPoint)> onReleased;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
};

// One type of the custom instruments dialog's lists: grip, tick box, name field and, on a custom
// type, its delete button. It changes no data: every change goes to the dialog's callbacks.
class CustomInstrumentReordableRow : public QWidget {
    Q_OBJECT
public:
    struct Fields {
        int index = 0;
        std::vector<InstrumentType> types;
        std::vector<InstrumentType> selectedTypes;
        std::function<void(const InstrumentType &, bool)> onToggle;
        bool canReorder = false;
        std::function<void(const InstrumentType &)> onDelete;
        bool isCustom = false;
        std::function<void(const InstrumentType &, const QString &)> onNameChanged;
        bool startEditing = false;
    };

    static constexpr int kFieldMinWidth = 60;
    static constexpr int kFieldMaxWidth = 120;
    static constexpr int kDeleteIconSize = 15;

    CustomInstrumentReordableRow(const SettingsNeeds &needs, Fields fields, QWidget *parent = nullptr);

    // The dialog hands a kept row its new fields; a shown name the field doesn't hold comes back
    // into it with the selection clamped.
    void setFields(Fields fields);
    const Fields &fields() const { return fields_; }
    const InstrumentType &type() const { return fields_.types[std::size_t(fields_.index)]; }
    bool isTicked() const;

    // Submits the name as leaving the field does.
    void endEditing();
    // Stops reporting focus changes, so taking the row away submits nothing.
    void detach();

    InstrumentNameField *nameField() const { return field_; }
    DragHandle *handle() const { return handle_; }
    ZeltaCheckbox *checkbox() const { return checkbox_; }
    QWidget *deleteButton() const { return delete_; }

    // Called with the handle's press, moves and release (global positions).
    std::function<void(CustomInstrumentReordableRow *, QPoint)> onDragStarted;
    std::function<void(QPoint)> onDragMoved;
    std::function<void(QPoint)> onDragEnded;

private:
    void _submitChanges();
    void applyFields();
    void confirmDelete();

    SettingsNeeds needs_;
    Fields fields_;
    DragHandle *handle_;
    QWidget *gap_;
    ZeltaCheckbox *checkbox_;
    QLabel *idLabel_ = nullptr;
    InstrumentNameField *field_;
    QWidget *delete_ = nullptr;
    // The delete confirmation: it goes with the row.
    TaskScope scope_;
};

} // namespace kavrin

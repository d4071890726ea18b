#pragma once

#include "features/batch/batch_needs.h"
#include "ui/shell/popup_backdrop.h"

#include <QCoroTask>
#include <QString>

#include <functional>

class QLineEdit;

namespace kavrin {

class InstrumentNotifier;
class SettingsPickerWidget;

// A caption over a rounded box holding a one-line field. Enter runs `onSubmitted`.
class BatchRenameField : public QWidget {
    Q_OBJECT
public:
    BatchRenameField(const QString &label, QString &controller, std::function<void()> onSubmitted,
                     const QString &hint, bool autofocus, QWidget *parent = nullptr);

    QLineEdit *field() const { return field_; }
    // Digits only, at most seven: other characters are dropped as they are typed or pasted.
    void acceptDigitsOnly();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QLineEdit *field_;
};

// Renames the selected tracks of the import list at once: replace a text, add a text before or
// after the name, or one name with running numbers. The typed texts stay while the mode changes;
// every opening starts empty in "Replace text".
class BatchRenameDialog : public PopupBackdrop {
    Q_OBJECT
public:
    static constexpr int kWidth = 560;
    static constexpr int kMargin = 28;
    static constexpr qreal kRadius = 16;

    BatchRenameDialog(ProviderContainer &providers, QWidget *parent = nullptr);

    int mode() const { return mode_; }
    bool addAfter() const { return addAfter_; }
    SettingsPickerWidget *modePicker() const { return modePicker_; }
    // The fields of the shown mode, in order.
    QList<BatchRenameField *> fields() const;
    // What "Rename" does: the shown mode's rename, which closes the dialog unless it renamed
    // nothing.
    void apply();

private:
    void setMode(int mode);
    void setAddAfter(bool after);
    void rebuildModeContent();
    void applyReplace();
    void applyAdd();
    void applyFormat();

    InstrumentNotifier &store_;
    int mode_ = 0;
    bool addAfter_ = true;
    QString find_;
    QString replaceWith_;
    QString textToAdd_;
    QString format_;
    QString startAt_;
    QWidget *panel_ = nullptr;
    SettingsPickerWidget *modePicker_ = nullptr;
    QWidget *modeContent_ = nullptr;
};

// Opens the dialog on the root navigator and completes when it has closed.
QCoro::Task<> batchRename(QWidget *anchor, BatchNeeds needs);

} // namespace kavrin

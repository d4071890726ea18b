#pragma once

#include "base/async/task_scope.h"

#include <QString>
#include <QWidget>

#include <functional>

namespace kavrin {

struct AppContext;

// A card of the print settings dialog: a full-width frame with a thin border, a bold title row
// carrying the optional `trailing` control at its right end, a divider, then `child`.
class PrintSettingsCard : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal kRadius = 12;
    static constexpr int kPadding = 16;

    PrintSettingsCard(const QString &title, QWidget *child, QWidget *trailing = nullptr, QWidget *parent = nullptr);

    QString title() const { return title_; }
    QWidget *child() const { return child_; }
    QWidget *trailing() const { return trailing_; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString title_;
    QWidget *child_;
    QWidget *trailing_;
};

// The "Audio format" card: the numbered format buttons, the shown format's pickers, "Add suffix
// format" and the Logic Pro options. `refresh` is the dialog's rebuild; the dialog calls
// `rebuild()` on each refresh so the card shows the stores' current state.
class PrintAudioFormatSection : public QWidget {
    Q_OBJECT
public:
    PrintAudioFormatSection(AppContext &context, std::function<void()> refresh, QWidget *parent = nullptr);
    void rebuild();

private:
    class Body;
    // Builds the body for a width; a new width builds it again.
    void bodyWidthChanged(int width);

    AppContext &context_;
    std::function<void()> refresh_;
    PrintSettingsCard *card_ = nullptr;
    int bodyWidth_ = 0;
};

// The "File configuration" card: file name, method, mix source, timeline recall, and Logic Pro's
// "Bounce in Master". The two flags are fixed for one opening of the dialog.
class PrintFileSettingsSection : public QWidget {
    Q_OBJECT
public:
    PrintFileSettingsSection(AppContext &context, std::function<void()> refresh, bool canChangeMaster,
                             bool hasMutePrint, QWidget *parent = nullptr);
    void rebuild();

private:
    class Body;
    void bodyWidthChanged(int width);
    // Runs the outputs' refresh; the button stays busy until it ends.
    void refreshOutputs();

    AppContext &context_;
    std::function<void()> refresh_;
    bool canChangeMaster_;
    bool hasMutePrint_;
    Body *body_ = nullptr;
    // Built once, so that it keeps its focus and caret over every rebuild.
    QWidget *nameField_ = nullptr;
    int bodyWidth_ = 0;
    bool refreshingOutputs_ = false;
    // The outputs' refresh: its answer reaches the card only while the card is there.
    TaskScope scope_;
};

} // namespace kavrin

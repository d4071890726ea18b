#pragma once

#include "base/async/task_scope.h"
#include "features/settings/settings_needs.h"
#include <QWidget>

#include <functional>

class QAbstractButton;
class QVBoxLayout;

namespace kavrin {

class ZeltaSegmentedControl;

// The body of the settings page: the back chevron and the "Import track" / "Module" segments over
// the selected tab. Only the selected index is its own; it starts at 0 with every page.
class SettingsTab : public QWidget {
    Q_OBJECT
public:
    SettingsTab(const SettingsNeeds &needs, std::function<void()> rebuild, std::function<void()> back,
                QWidget *parent = nullptr);

    int selectedIndex() const { return selectedIndex_; }
    // What choosing a segment does: keeps the index and rebuilds.
    void selectTab(int index);
    // Builds the selected tab afresh from the stores.
    void rebuildBody();

    QWidget *body() const { return body_; }
    ZeltaSegmentedControl *segments() const { return segments_; }
    QAbstractButton *backButton() const { return back_; }

private:
    SettingsNeeds needs_;
    std::function<void()> rebuild_;
    int selectedIndex_ = 0;
    QVBoxLayout *layout_;
    QAbstractButton *back_;
    ZeltaSegmentedControl *segments_;
    QWidget *body_ = nullptr;
    // The tabs' work (a restore asked for), called off with the page.
    TaskScope scope_;
};

// The settings page as a navigator route: an inset rounded card holding the SettingsTab. It keeps
// no copy of any setting, so closing it, however, throws nothing away.
class SettingsRoutePage : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal kRadius = 7;
    static constexpr int kInset = 12;

    explicit SettingsRoutePage(const SettingsNeeds &needs, QWidget *parent = nullptr);

    SettingsTab *tab() const { return tab_; }
    // The rebuild callback the tabs get: one rebuild of the tab at the next turn of the event
    // loop, however often it was asked for before.
    void scheduleRebuild();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    SettingsTab *tab_;
    bool rebuildPending_ = false;
};

} // namespace kavrin

#pragma once

#include "features/kit/settings_picker.h"

#include <QAbstractButton>
#include <QAction>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

namespace kavrin::test {

// Opens the picker's menu with a click and clicks the entry, as a person would.
inline void clickPickerEntry(SettingsPickerWidget *picker, const QString &entry) {
    ASSERT_NE(picker, nullptr);
    QTest::mouseClick(picker->box(), Qt::LeftButton);
    QMenu *menu = picker->openMenu();
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
    QAction *hit = nullptr;
    for (QAction *action : menu->actions()) {
        if (action->text() == entry) {
            hit = action;
        }
    }
    ASSERT_NE(hit, nullptr) << entry.toStdString();
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(hit).center());
}

} // namespace kavrin::test

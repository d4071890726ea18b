#pragma once

// For the output pickers' tests: opening a picker as a user does.

#include "features/kit/output_picker_button.h"
#include "features/kit/routing_menu_body.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

namespace kavrin::test {

// The picker menu that is up, if any.
inline OutputMenuPopup *openMenu() { return qobject_cast<OutputMenuPopup *>(QApplication::activePopupWidget()); }

// Clicks the picker and lets the menu's first frame pass, which gives the search the focus.
inline RoutingMenuBody *openPicker(QWidget *picker) {
    QTest::mouseClick(picker, Qt::LeftButton);
    OutputMenuPopup *menu = openMenu();
    if (!menu) {
        return nullptr;
    }
    EXPECT_TRUE(QTest::qWaitForWindowExposed(menu));
    QCoreApplication::processEvents();
    return menu->body();
}

} // namespace kavrin::test

#include "ui/controls/text_field_style.h"

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QStyleOptionFrame>

#include <gtest/gtest.h>

namespace kavrin {
namespace {

// A field's panel, drawn by `style` into a clear image of the field's size, as its paint draws it.
QImage panel(const QStyle &style, QSize size, QStyle::State state, int lineWidth, const QLineEdit &field) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QStyleOptionFrame option;
    option.initFrom(&field);
    option.rect = QRect(QPoint(0, 0), size);
    option.state = state;
    option.lineWidth = lineWidth;
    QPainter painter(&image);
    style.drawPrimitive(QStyle::PE_PanelLineEdit, &option, &painter, &field);
    return image;
}

// The panel copied from what was drawn once is the platform's own, pixel for pixel, at every size
// and in every state it is kept for (drawn twice, the second time from what was kept).
TEST(TextFieldStyle, PaintsAFieldsPanelAsThePlatformDoes) {
    QLineEdit field;
    const QStyle &platform = *QApplication::style();
    ASSERT_EQ(platform.name().compare(u"fusion", Qt::CaseInsensitive), 0) << "only Fusion's panel is kept and copied";
    const QStyle::State enabled = QStyle::State_Enabled;
    for (const QSize size : {QSize(240, 28), QSize(11, 11), QSize(57, 31)}) {
        for (const QStyle::State state : {enabled, enabled | QStyle::State_HasFocus, QStyle::State(QStyle::State_None),
                                          enabled | QStyle::State_MouseOver}) {
            for (const int lineWidth : {0, 2}) {
                SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height() << " state "
                                                << int(state) << " frame " << lineWidth);
                const QImage expected = panel(platform, size, state, lineWidth, field);
                for (int paint = 0; paint < 2; ++paint) {
                    EXPECT_EQ(panel(*textFieldStyle(), size, state, lineWidth, field), expected);
                }
            }
        }
    }
}

} // namespace
} // namespace kavrin

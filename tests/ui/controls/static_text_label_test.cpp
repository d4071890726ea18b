/*
 * Checks that StaticTextLabel measures and places text as a QLabel does, and that it follows later
 * changes of text, font and colour. The comparison grabs both widgets as images and reduces each
 * to the box of its inked pixels through inkedBox. match first gives both the same font, palette,
 * alignment and size, so a difference in the boxes comes from the text drawing itself.
 */
#include "ui/controls/static_text_label.h"
#include "ui/theme/zelta_font.h"
#include "widget_harness.h"

#include <QLabel>

#include <gtest/gtest.h>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;

// The box holding every pixel the text inked on a plain ground.
QRect inkedBox(QWidget &label) {
    const QImage image = label.grab().toImage();
    // The top left pixel stands for the background, so text must not reach that corner.
    const QColor ground = image.pixelColor(0, 0);
    // Starts null, and uniting a null rectangle with another gives the other, so a label without
    // ink yields an empty box.
    QRect box;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixelColor(x, y) != ground) {
                box |= QRect(x, y, 1, 1);
            }
        }
    }
    return box;
}

// The same text as a plain label, in the same font, colour, size and alignment.
void match(QLabel &label, const QLabel &like) {
    label.setFont(like.font());
    label.setPalette(like.palette());
    label.setAlignment(like.alignment());
    // Both labels fill their own background, which gives inkedBox one even colour to compare
    // against.
    label.setAutoFillBackground(true);
    label.resize(like.size());
}

TEST(StaticTextLabel, MeasuresAndPlacesItsTextAsAPlainLabel) {
    const struct {
        const char *what;
        QString text;
        QFont font;
        Qt::Alignment alignment;
    } cases[] = {
        {"a caption", u"Name"_s, zeltaFont(12, QFont::DemiBold), Qt::AlignLeft | Qt::AlignVCenter},
        {"a title", u"Create custom print"_s, zeltaFont(20, QFont::DemiBold), Qt::AlignLeft | Qt::AlignVCenter},
        {"a long line", u"Select tracks from the list below or select them directly in your Pro Tools session"_s,
         zeltaFont(13), Qt::AlignLeft | Qt::AlignVCenter},
        {"right and bottom", u"Selected: 12 tracks"_s, zeltaFont(13), Qt::AlignRight | Qt::AlignBottom},
        {"centred", u"Tracks"_s, zeltaFont(14), Qt::AlignCenter},
    };
    for (const auto &c : cases) {
        QLabel plain(c.text);
        plain.setTextFormat(Qt::PlainText);
        plain.setFont(c.font);
        plain.setAlignment(c.alignment);
        plain.setAutoFillBackground(true);
        StaticTextLabel kept(c.text);
        kept.setFont(c.font);
        // The hints are compared before match runs, so they depend on the text and font alone.
        EXPECT_EQ(kept.sizeHint(), plain.sizeHint()) << c.what;
        EXPECT_EQ(kept.minimumSizeHint(), plain.minimumSizeHint()) << c.what;

        // The spare 40 by 20 pixels give the alignment room to act; at the exact hint, left and
        // right aligned text would land in nearly the same place.
        plain.resize(plain.sizeHint() + QSize(40, 20));
        match(kept, plain);
        const QRect plainInk = inkedBox(plain);
        const QRect keptInk = inkedBox(kept);
        // Two blank images would also have matching boxes, so real ink is required first.
        ASSERT_FALSE(plainInk.isEmpty()) << c.what;
        // One pixel of drift is allowed in position and width, while the height must match
        // exactly.
        EXPECT_LE((keptInk.topLeft() - plainInk.topLeft()).manhattanLength(), 1) << c.what;
        EXPECT_LE(std::abs(keptInk.width() - plainInk.width()), 1) << c.what;
        EXPECT_EQ(keptInk.height(), plainInk.height()) << c.what;
    }
}

TEST(StaticTextLabel, FollowsANewTextFontAndColour) {
    StaticTextLabel label(u"Selected: 1 track"_s);
    label.setAutoFillBackground(true);
    const QSize one = label.sizeHint();
    label.setText(u"Selected: 100 tracks"_s);
    EXPECT_GT(label.sizeHint().width(), one.width());
    label.setFont(zeltaFont(24));
    EXPECT_GT(label.sizeHint().height(), one.height());

    label.resize(label.sizeHint());
    setTextColor(&label, QColor(255, 0, 0));
    QImage image = label.grab().toImage();
    bool red = false;
    for (int y = 0; y < image.height() && !red; ++y) {
        for (int x = 0; x < image.width() && !red; ++x) {
            // A pixel that a glyph covers partly is blended with the background, so pure red is
            // found where a stroke covers a pixel fully.
            red = image.pixelColor(x, y) == QColor(255, 0, 0);
        }
    }
    EXPECT_TRUE(red) << "the text takes the label's colour";
    EXPECT_EQ(inkedBox(label).right() >= label.width() / 2, true) << "the whole new text is drawn";
}

} // namespace
} // namespace kavrin

#pragma once

#include "ui/controls/pressable.h"
#include "ui/theme/painting.h"

#include <QFont>
#include <QIcon>
#include <QMargins>

#include <functional>
#include <optional>

namespace kavrin {

struct ZeltaTheme;

enum class ZeltaTextButtonVariant { primary, hero, secondary, disabled, ghost };
enum class Sizes { sm, md, md2lg, lg, adaptableLg };

// "ZeltaTextButtonVariant.primary", "Sizes.sm", ...
QString toString(ZeltaTextButtonVariant variant);
QString toString(Sizes size);

// What a size fixes: the box height, its width (none: as wide as the content) and the font size.
struct ZeltaButtonMetrics {
    int height;
    std::optional<int> width;
    int fontSize;
};
ZeltaButtonMetrics buttonMetrics(Sizes size);

// What a variant paints: the box fill, its border (width 0: none) and the label colour.
struct ZeltaButtonLook {
    QColor fill;
    qreal borderWidth;
    QColor border;
    QColor label;
};
ZeltaButtonLook buttonLook(ZeltaTextButtonVariant variant, const ZeltaTheme &theme);

// The app's text button: a rounded box in one of five looks and five sizes, holding an optional
// icon, the label and an optional trailing icon. It acts only with an onPressed and never in the
// `disabled` variant; otherwise it is disabled, also for the keyboard and assistive technology.
class ZeltaTextButton : public Pressable {
    Q_OBJECT
public:
    static constexpr qreal kRadius = 22;
    static constexpr int kIconSize = 12;
    static constexpr int kTrailingGap = 5;
    // The inner flat button's own padding and minimum width at desktop density.
    static constexpr int kInnerPadding = 8;
    static constexpr int kInnerMinWidth = 56;

    ZeltaTextButton(const QString &label, ZeltaTextButtonVariant variant, Sizes size,
                    std::function<void()> onPressed = {}, QWidget *parent = nullptr);

    void setLabel(const QString &label);
    void setVariant(ZeltaTextButtonVariant variant);
    void setOnPressed(std::function<void()> onPressed);
    void setIcon(const QIcon &icon);
    void setTrailingIcon(const QIcon &icon);
    void setPadding(const QMargins &padding);
    void setFontWeight(std::optional<QFont::Weight> weight);

    QString label() const { return label_; }
    ZeltaTextButtonVariant variant() const { return variant_; }
    Sizes size() const { return size_; }
    // Whether a tap does anything.
    bool isActionable() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QFont labelFont() const;
    const ShapedLine &labelLine() const;
    int labelWidth() const;
    int contentWidth() const;
    void relayout();
    void fire();

    QString label_;
    ZeltaTextButtonVariant variant_;
    Sizes size_;
    std::function<void()> onPressed_;
    QIcon icon_;
    QIcon trailingIcon_;
    QMargins padding_;
    std::optional<QFont::Weight> fontWeight_;
    // The label shaped in its font, until the label or its font changes.
    mutable std::optional<ShapedLine> labelLine_;
};

} // namespace kavrin

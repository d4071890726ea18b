#include "ui/shell/placeholder_page.h"

#include "ui/controls/zelta_text_button.h"
#include "ui/theme/zelta_font.h"
#include "ui/theme/zelta_theme.h"

#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace kavrin {

namespace {

QVBoxLayout *fillWithName(QWidget *widget, const QString &name) {
    // name() in both classes reads the object name back, so renaming the object changes it.
    widget->setObjectName(name);
    auto *layout = new QVBoxLayout(widget);
    layout->addStretch(1);
    auto *title = new QLabel(name, widget);
    title->setFont(zeltaFont(20, QFont::DemiBold));
    title->setAlignment(Qt::AlignCenter);
    auto *note = new QLabel(u"Not built yet"_s, widget);
    note->setFont(zeltaFont(14));
    note->setAlignment(Qt::AlignCenter);
    QPalette palette = note->palette();
    palette.setColor(QPalette::WindowText, appTheme(widget).secondaryLabel);
    note->setPalette(palette);
    layout->addWidget(title);
    layout->addWidget(note);
    layout->addStretch(1);
    return layout;
}

} // namespace

PlaceholderPage::PlaceholderPage(const QString &name, QWidget *parent) : QWidget(parent) {
    fillWithName(this, name);
}

void PlaceholderPage::setHeader(QWidget *header) {
    // The cast holds because the constructor installs this layout; index 0 lies above the first
    // stretch, so the bar stays at the top edge.
    static_cast<QVBoxLayout *>(layout())->insertWidget(0, header);
}

PlaceholderDialog::PlaceholderDialog(const QString &name, QWidget *parent) : QDialog(parent) {
    setWindowTitle(name);
    QVBoxLayout *layout = fillWithName(this, name);
    auto *close = new ZeltaTextButton(u"Close"_s, ZeltaTextButtonVariant::secondary, Sizes::sm,
                                      [this] { reject(); }, this);
    layout->addWidget(close, 0, Qt::AlignCenter);
    resize(360, 200);
}

} // namespace kavrin

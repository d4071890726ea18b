#pragma once

// For the category rows' tests: a small stand-in for the settings tab that lays the rows out under
// a header with the shared column widths and rebuilds them as the tab does.

#include "features/settings/import/instrument_category_row.h"
#include "shared/shell/app_context.h"
#include "shared/theme/zelta_font.h"
#include "shared/theme/zelta_theme.h"
#include "state/providers.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace kavrin::test {

class CategoryRowsHost : public QWidget {
public:
    explicit CategoryRowsHost(AppContext &access) : access_(access) {
        resize(640, 420);
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(16, 12, 16, 12);
        column->setSpacing(0);
        column->addWidget(header());
        rows_ = new QVBoxLayout;
        rows_->setSpacing(0);
        column->addLayout(rows_);
        column->addStretch();
        rebuild();
    }

    // As the tab does it: every row made again; the old ones leave through the event loop, since
    // a rebuild may come from inside one of their own handlers.
    void rebuild() {
        ++rebuilds;
        for (const QPointer<InstrumentCategoryRow> &row : made_) {
            if (row) {
                row->hide();
                rows_->removeWidget(row);
                row->deleteLater();
            }
        }
        made_.clear();
        const int count = int(access_.providers.read(instrumentProvider)->instruments.size());
        for (int i = 0; i < count; ++i) {
            auto *row = static_cast<InstrumentCategoryRow *>(instrumentCategory(access_, i, [this] { rebuild(); }, this));
            rows_->addWidget(row);
            made_ << row;
        }
    }

    InstrumentCategoryRow *row(int index) const {
        return index < made_.size() ? made_[index].data() : nullptr;
    }

    int rebuilds = 0;

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), appTheme(this).windowBackground); }

private:
    QWidget *header() {
        auto *bar = new QWidget(this);
        bar->setFixedHeight(28);
        auto *cells = new QHBoxLayout(bar);
        cells->setContentsMargins(0, 0, 0, 0);
        cells->setSpacing(0);
        const std::pair<const char *, int> titles[] = {
            {"#", categoryColumns::number},          {"CATEGORY", categoryColumns::category},
            {"COLOR", categoryColumns::color},       {"INSTRUMENTS", categoryColumns::instruments},
            {"ROUTING", categoryColumns::routing},   {"", categoryColumns::remove},
        };
        bool first = true;
        for (const auto &[title, width] : titles) {
            if (!first) {
                cells->addStretch();
            }
            first = false;
            auto *label = new QLabel(QString::fromLatin1(title), bar);
            label->setFont(zeltaFont(11, QFont::DemiBold));
            label->setFixedWidth(width);
            QPalette shades = label->palette();
            shades.setColor(QPalette::WindowText, appTheme(this).secondaryLabel);
            label->setPalette(shades);
            cells->addWidget(label);
        }
        return bar;
    }

    AppContext &access_;
    QVBoxLayout *rows_;
    QList<QPointer<InstrumentCategoryRow>> made_;
};

} // namespace kavrin::test

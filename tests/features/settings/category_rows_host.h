#pragma once

// For the category rows' tests: a small stand-in for the settings tab that lays the rows out under
// a header with the shared column widths and, as the tab does, keeps its rows and brings them in
// line with the stores when a row asks.

#include "features/settings/internal/import/instrument_category_row.h"
#include "features/settings/settings_needs.h"
#include "state/providers.h"
#include "ui/theme/zelta_font.h"
#include "ui/theme/zelta_theme.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace kavrin::test {

class CategoryRowsHost : public QWidget {
public:
    explicit CategoryRowsHost(SettingsNeeds needs) : needs_(std::move(needs)) {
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

    // As the tab does it: rows for classes that came are added, rows of classes that went are
    // dropped (later: a rebuild may come from inside one of their own handlers), and every row
    // refreshes itself.
    void rebuild() {
        ++rebuilds;
        const int count = int(needs_.providers.read(instrumentProvider)->instruments.size());
        while (made_.size() > count) {
            const QPointer<InstrumentCategoryRow> row = made_.takeLast();
            if (row) {
                row->hide();
                rows_->removeWidget(row);
                row->deleteLater();
            }
        }
        while (made_.size() < count) {
            auto *row = static_cast<InstrumentCategoryRow *>(
                instrumentCategory(needs_, int(made_.size()), [this] { rebuild(); }, this));
            rows_->addWidget(row);
            made_ << row;
        }
        for (const QPointer<InstrumentCategoryRow> &row : made_) {
            if (row) {
                row->refresh();
            }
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

    SettingsNeeds needs_;
    QVBoxLayout *rows_;
    QList<QPointer<InstrumentCategoryRow>> made_;
};

} // namespace kavrin::test

#pragma once

// The two DAW palettes as ARGB colours, and the translation between their swatch codes. A class
// colour is normally a swatch of one palette or the other; each import engine translates whichever
// it meets.

#include <QHash>
#include <QString>
#include <QtGlobal>

#include <optional>
#include <vector>

namespace kavrin {

struct ProToolsPaletteColor {
    quint32 argb;
    // The palette code "<row>_<column>", as the palette window is addressed.
    QString name;
    // "<code>_template.ptx"; kept with the entry though nothing reads it.
    QString templ;
};

struct LogicPaletteColor {
    quint32 argb;
    // The Logic Pro colour number, "2" to "97".
    QString name;
};

// An ARGB-keyed table in its insertion order; looking up a colour not in it gives nothing.
template <typename Entry>
class ArgbColourMap {
public:
    explicit ArgbColourMap(std::vector<Entry> entries) : entries_(std::move(entries)) {
        for (qsizetype i = 0; i < qsizetype(entries_.size()); ++i) {
            index_.insert(entries_[i].argb, i);
        }
    }

    const Entry *find(quint32 argb) const {
        const auto at = index_.constFind(argb);
        return at == index_.cend() ? nullptr : &entries_[*at];
    }
    const std::vector<Entry> &entries() const { return entries_; }
    qsizetype size() const { return qsizetype(entries_.size()); }

private:
    std::vector<Entry> entries_;
    QHash<quint32, qsizetype> index_;
};

// 69 swatches, rows 1 to 3 by columns 1 to 23, row by row.
const ArgbColourMap<ProToolsPaletteColor> &proToolsPaletteColors();
// 96 swatches, numbers 2 to 97 in order.
const ArgbColourMap<LogicPaletteColor> &logicPaletteColors();

// Logic colour number to Pro Tools palette code, and back; built from their rules on first use.
// The two are not inverses of each other.
const QHash<QString, QString> &logicColorsToProTools();
const QHash<QString, QString> &proToolsColorsToLogic();

// The Pro Tools palette code of a colour: its own swatch, else the code of its Logic swatch.
std::optional<QString> proToolsPaletteCodeOf(quint32 argb);
// The Logic colour number of a colour: its own swatch, else the number of its Pro Tools swatch.
std::optional<QString> logicColorNumberOf(quint32 argb);

} // namespace kavrin

#pragma once

#include "state/instrument_notifier.h"

#include <QString>

namespace kavrin {

// The three renames of the batch rename dialog. Each renames only the selected tracks of the list
// it is given, in list order, writing name and name field and handing each track back to the store.
class BatchRenameService {
public:
    explicit BatchRenameService(InstrumentNotifier &access) : access_(access) {}

    // The whole name lower-cased, every occurrence of `find` (any case) replaced by `replace`
    // lower-cased; then the list's repeated names are numbered.
    void applyReplace(const InstrumentNotifier::Tracks &tracks, const QString &find, const QString &replace);
    // `text` as typed, after or before the name.
    void applyAdd(const InstrumentNotifier::Tracks &tracks, const QString &text, bool after);
    // `format` followed by start, start + 1, ... without leading zeros. `start` holds only digits
    // (the field lets no other through); empty renames nothing and answers false.
    bool applyFormat(const InstrumentNotifier::Tracks &tracks, const QString &format, const QString &start);

private:
    void writeName(const std::shared_ptr<Instrument> &track, const QString &name);

    InstrumentNotifier &access_;
};

} // namespace kavrin

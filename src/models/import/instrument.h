#pragma once

#include "models/change_notifier.h"
#include "models/import/extended_file.h"
#include "models/import/wave_peaks.h"
#include "models/json_read.h"
#include "models/local_server/audio_info.h"
#include "models/route_output.h"

#include <QString>
#include <QtGlobal>

#include <memory>
#include <optional>
#include <vector>

namespace kavrin {

// One dropped audio file together with the track it becomes. Each instance has its own identity
// key and selection notifier, so instruments are held through shared pointers and never copied;
// copy() makes a new instrument with the same values.
class Instrument {
public:
    struct Args {
        quint32 color = 0xFF000000;
        InstrumentFile file;
        AudioInfo info = {};
        QString name;
        QString oldName;
        QString type;
    };

    explicit Instrument(Args args);
    Instrument(const Instrument &) = delete;
    Instrument &operator=(const Instrument &) = delete;
    static std::shared_ptr<Instrument> create(Args args);

    // Unique per instance, never written.
    const quint64 key;
    // The file's name when the track was made.
    QString oldName;
    // The track name.
    QString name;
    quint32 color = 0xFF000000;
    std::optional<RouteOutput> outputRoute;
    // Audio information of the file, as the local server reported it.
    AudioInfo info;
    // Stereo-to-mono analysis; its "type" is "Fake Stereo", "Hard Panned Left" or "Hard Panned Right".
    Json f2m = Json::object();
    // Name of the instrument class the file was classified into.
    QString type;
    bool routeSet = false;
    bool selected = false;
    bool isopened = false;
    bool hasF2m = false;
    std::optional<QString> instrumentType;
    bool isplaying = false;
    // Playback position in ms; none is the start. Not written.
    std::optional<double> position;
    InstrumentFile file;
    std::optional<QString> originalFilePath;
    // Set once the file was classified.
    bool processed = false;
    // Waveform peaks, as compact as the rows draw them.
    WavePeaks samples;
    // The name editor's current text; starts as the name.
    QString nameText;
    bool sent = false;

    // Row selection; views listen to the notifier to redraw one row, which hears only real changes.
    bool isSelected() const { return isSelected_.value(); }
    void setIsSelected(bool selectedRow) { isSelected_.setValue(selectedRow); }
    ValueNotifier<bool> &isSelectedNotifier() { return isSelected_; }

    // "none", "Fake Stereo", "Hard Panned L" or "Hard Panned R".
    QString getF2m() const;

    // A new instrument with its own key and the values toJson() writes; the editor starts on the
    // name and playback at the start, as for one read back from JSON.
    std::shared_ptr<Instrument> copy() const;

    Json toJson() const;
    // The row sent to the backend with an import.
    Json toSupa() const;
    static std::shared_ptr<Instrument> fromJson(const Json &map);

private:
    ValueNotifier<bool> isSelected_{false};
};

} // namespace kavrin

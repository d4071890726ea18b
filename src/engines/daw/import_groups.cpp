#include "engines/daw/import_groups.h"

namespace kavrin {

using namespace Qt::StringLiterals;

QStringList importClassNames(const std::vector<InstrumentClass> &classes) {
    QStringList names;
    for (const InstrumentClass &instrumentClass : classes) {
        names << instrumentClass.getName();
    }
    if (!names.contains(u"others"_s)) {
        names << u"others"_s;
    }
    return names;
}

bool isSilentFile(const Instrument &track) {
    const auto silence = track.info.find("is_silence");
    return silence != track.info.end() && silence->is_string() && silence->get<std::string>() == "True";
}

bool isMonoFile(const Instrument &track) {
    const auto channels = track.info.find("channels");
    if (channels == track.info.end()) {
        return false;
    }
    // The local server writes a number; one that came through JSON as text counts too.
    if (channels->is_string()) {
        return QString::fromStdString(channels->get<std::string>()).toDouble() == 1.0;
    }
    return channels->is_number() && channels->get<double>() == 1.0;
}

ImportTracks importTracksOfClass(const ImportTracks &tracks, const QString &className) {
    ImportTracks found;
    for (const auto &track : tracks) {
        if (track->type.compare(className, Qt::CaseInsensitive) == 0 && !isSilentFile(*track)) {
            found.push_back(track);
        }
    }
    return found;
}

} // namespace kavrin

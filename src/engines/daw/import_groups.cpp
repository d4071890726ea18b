#include "engines/daw/import_groups.h"

#include <cmath>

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

int fileChannelCount(const Instrument &track) {
    const auto channels = track.info.find("channels");
    if (channels == track.info.end()) {
        return 0;
    }
    // The local server writes a number; one that came through JSON as text counts too.
    double count = 0;
    if (channels->is_string()) {
        count = QString::fromStdString(channels->get<std::string>()).toDouble();
    } else if (channels->is_number()) {
        count = channels->get<double>();
    }
    return count >= 1 && count == std::floor(count) && count <= 1024 ? static_cast<int>(count) : 0;
}

bool isMonoFile(const Instrument &track) { return fileChannelCount(track) == 1; }

QString multichannelLabel(const Instrument &track) {
    const int count = fileChannelCount(track);
    return count > 2 ? QString::number(count) + u" ch"_s : QString();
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

#include "ptsl/ptsl_track_names.h"

#include "base/utils/bounded_json.h"
#include "ptsl/ptsl_client.h"

#include <cstddef>

namespace kavrin {

namespace {

// Follows the answer's parse events and keeps what the decoded answer would hold: where a key
// repeats in an object its last value counts, as it does once decoded.
class TrackNames {
public:
    using string_t = PtslJson::string_t;

    bool null() { return scalar(); }
    bool boolean(bool) { return scalar(); }
    bool number_integer(PtslJson::number_integer_t) { return scalar(); }
    bool number_unsigned(PtslJson::number_unsigned_t) { return scalar(); }
    bool number_float(PtslJson::number_float_t, const string_t &) { return scalar(); }
    bool binary(PtslJson::binary_t &) { return scalar(); }

    bool string(string_t &text) {
        if (nameComes()) {
            name_ = QString::fromStdString(text);
            nameNext_ = false;
        }
        return scalar();
    }

    bool key(string_t &key) {
        if (depth_ == rootDepth) {
            listNext_ = key == "track_list";
            if (listNext_) {
                names_.clear();
                hasList_ = false;
            }
        } else if (depth_ == trackDepth && inTrack_) {
            nameNext_ = key == "name";
        }
        return true;
    }

    bool start_object(std::size_t) { return open(true); }
    bool start_array(std::size_t) { return open(false); }

    bool end_object() {
        if (depth_ == trackDepth && inTrack_) {
            if (!name_.isEmpty()) {
                names_.insert(name_);
            }
            inTrack_ = false;
        }
        --depth_;
        return true;
    }

    bool end_array() {
        if (depth_ == listDepth) {
            inList_ = false;
        }
        --depth_;
        return true;
    }

    bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &) { return false; }

    std::optional<QSet<QString>> names() && {
        if (!rootIsObject_ || !hasList_) {
            return std::nullopt;
        }
        return std::move(names_);
    }

private:
    static constexpr int rootDepth = 1;
    static constexpr int listDepth = 2;
    static constexpr int trackDepth = 3;

    bool nameComes() const { return depth_ == trackDepth && inTrack_ && nameNext_; }

    // Any value other than a text where a track's name goes leaves the track without one.
    bool scalar() {
        if (nameComes()) {
            name_.clear();
        }
        nameNext_ = false;
        listNext_ = false;
        return true;
    }

    bool open(bool object) {
        // As deep as a decoded answer may nest: past that it is refused as a whole.
        if (depth_ >= maxJsonDepth) {
            return false;
        }
        if (depth_ == 0) {
            rootIsObject_ = object;
        } else if (depth_ == rootDepth && listNext_ && !object) {
            hasList_ = true;
            inList_ = true;
        } else if (depth_ == listDepth && inList_ && object) {
            inTrack_ = true;
            name_.clear();
        }
        scalar();
        ++depth_;
        return true;
    }

    int depth_ = 0;
    bool rootIsObject_ = false;
    bool listNext_ = false;
    bool hasList_ = false;
    bool inList_ = false;
    bool inTrack_ = false;
    bool nameNext_ = false;
    QString name_;
    QSet<QString> names_;
};

} // namespace

std::optional<QSet<QString>> ptslTrackNamesOf(const std::string &answerText) {
    TrackNames reader;
    if (!PtslJson::sax_parse(answerText, &reader)) {
        return std::nullopt;
    }
    return std::move(reader).names();
}

} // namespace kavrin

#pragma once

#include "models/enum_names.h"

namespace kavrin {

// The value sets of the export settings. JSON holds the member name; the text form is
// "<Type>.<member>". `auto` is a keyword, so that bounce method is spelled auto_ in code and
// "auto" everywhere else.
enum class AudioFormat { aiff, wav, mp3 };
enum class Method { online, offline, auto_ };
enum class Normalize { on, overload, off };
enum class FileFormat { interleaved, multipleMono, mono };
// A print's channel layout.
enum class Channel { mono, stereo };
enum class MP3Quality { low, medium, high };

template <>
struct EnumNames<AudioFormat> {
    static constexpr std::string_view type = "AudioFormat";
    static constexpr std::array<std::string_view, 3> names{"aiff", "wav", "mp3"};
};
template <>
struct EnumNames<Method> {
    static constexpr std::string_view type = "Method";
    static constexpr std::array<std::string_view, 3> names{"online", "offline", "auto"};
};
template <>
struct EnumNames<Normalize> {
    static constexpr std::string_view type = "Normalize";
    static constexpr std::array<std::string_view, 3> names{"on", "overload", "off"};
};
template <>
struct EnumNames<FileFormat> {
    static constexpr std::string_view type = "FileFormat";
    static constexpr std::array<std::string_view, 3> names{"interleaved", "multipleMono", "mono"};
};
template <>
struct EnumNames<Channel> {
    static constexpr std::string_view type = "Channel";
    static constexpr std::array<std::string_view, 2> names{"mono", "stereo"};
};
template <>
struct EnumNames<MP3Quality> {
    static constexpr std::string_view type = "MP3Quality";
    static constexpr std::array<std::string_view, 3> names{"low", "medium", "high"};
};

} // namespace kavrin

#pragma once

#include <QString>

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace kavrin {

// Each model enum specialises this with its type name and member names in declaration order:
//   template <> struct EnumNames<AudioFormat> {
//       static constexpr std::string_view type = "AudioFormat";
//       static constexpr std::array<std::string_view, 3> names{"aiff", "wav", "mp3"};
//   };
template <typename E>
struct EnumNames;

// The member name, as JSON holds it ("multipleMono").
template <typename E>
QString enumName(E value) {
    const std::string_view name = EnumNames<E>::names.at(static_cast<std::size_t>(value));
    return QString::fromUtf8(name.data(), qsizetype(name.size()));
}

// The text form: type, full stop, member ("AudioFormat.wav").
template <typename E>
QString enumText(E value) {
    const std::string_view type = EnumNames<E>::type;
    return QString::fromUtf8(type.data(), qsizetype(type.size())) + u'.' + enumName(value);
}

// The member whose name equals `name` exactly (case-sensitive), if any.
template <typename E>
std::optional<E> enumFromName(std::string_view name) {
    const auto &names = EnumNames<E>::names;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i] == name) {
            return static_cast<E>(i);
        }
    }
    return std::nullopt;
}

} // namespace kavrin

#pragma once

// The key names of the local server's answers. The server writes its answers with them and the
// app reads them with them, so a key is named in one place and a rename reaches both ends.
// Kept free of Qt: the companion includes it.
namespace kavrin::local_server_key {

// /instrument and /instrument_refresh
inline constexpr char corrupted[] = "corrupted";
inline constexpr char info[] = "info";
inline constexpr char instrument[] = "instrument";
inline constexpr char category[] = "category";
inline constexpr char name[] = "name";

// The audio facts under "info".
inline constexpr char duration[] = "duration";
inline constexpr char channels[] = "channels";
inline constexpr char sampleRate[] = "sample_rate";
inline constexpr char bitDepth[] = "bit_depth";
inline constexpr char isSilence[] = "is_silence";
inline constexpr char nonFiniteSamples[] = "non_finite_samples";
// The flags under "info" are texts.
inline constexpr char yes[] = "True";
inline constexpr char no[] = "False";

// /wave
inline constexpr char wave[] = "wave";

// /session_name, with "sample_rate" and "bit_depth" as above.
inline constexpr char message[] = "message";
inline constexpr char sessionPath[] = "session_path";

// /get_selected_tracks: a "tracks" list of tracks with these keys and "name".
inline constexpr char tracks[] = "tracks";
inline constexpr char color[] = "color";
inline constexpr char type[] = "type";
inline constexpr char id[] = "id";

// Any failed answer.
inline constexpr char error[] = "error";

} // namespace kavrin::local_server_key

// The maker's media storage as the tour reaches it: each video a short still clip made here, so a
// run on the stand-ins plays something without leaving this machine, and the demo project an
// empty archive.

#include "routes.h"

#include <httplib.h>

#include <algorithm>
#include <string>

namespace services_sim {

namespace {

// A few seconds of a dark still picture as an animated GIF: Qt Multimedia's FFmpeg back end
// decodes it to BGRA frames that it hands on as they are, with no conversion of its own, whatever
// the name's extension says. The pixels go out uncompressed: a clear code before every two
// keeps the codes three bits wide, so no compressor is needed.
std::string stillClip() {
    constexpr int width = 320, height = 180, frames = 10, delayCentiseconds = 50;
    const auto le16 = [](std::string &out, int value) {
        out += static_cast<char>(value & 0xff);
        out += static_cast<char>((value >> 8) & 0xff);
    };
    std::string clip = "GIF89a";
    le16(clip, width);
    le16(clip, height);
    // A global table of four colours (the frame's dark grey first), no background, square pixels.
    clip += std::string("\xf1\x00\x00", 3);
    clip += std::string("\x20\x20\x20\x2c\x2c\x2e\x80\x80\x80\x00\x00\x00", 12);
    // Loop for ever.
    clip += std::string("\x21\xff\x0bNETSCAPE2.0\x03\x01\x00\x00\x00", 19);

    // Codes 0-3 are the colours, 4 clears the table, 5 ends the picture.
    std::string codes;
    unsigned bits = 0;
    int held = 0;
    const auto put = [&](unsigned code) {
        bits |= code << held;
        held += 3;
        while (held >= 8) {
            codes += static_cast<char>(bits & 0xff);
            bits >>= 8;
            held -= 8;
        }
    };
    for (int pixel = 0; pixel < width * height; pixel += 2) {
        put(4);
        put(0);
        put(0);
    }
    put(5);
    if (held > 0) {
        codes += static_cast<char>(bits & 0xff);
    }

    for (int i = 0; i < frames; ++i) {
        clip += std::string("\x21\xf9\x04\x00", 4);
        le16(clip, delayCentiseconds);
        clip += std::string("\x00\x00", 2);
        clip += '\x2c';
        le16(clip, 0);
        le16(clip, 0);
        le16(clip, width);
        le16(clip, height);
        clip += '\x00';
        clip += '\x02';
        for (std::size_t at = 0; at < codes.size(); at += 255) {
            const std::size_t length = std::min<std::size_t>(255, codes.size() - at);
            clip += static_cast<char>(length);
            clip.append(codes, at, length);
        }
        clip += '\x00';
    }
    clip += '\x3b';
    return clip;
}

// An empty zip archive: its end-of-directory record alone.
std::string emptyArchive() { return std::string("PK\x05\x06", 4) + std::string(18, '\0'); }

} // namespace

void addMediaRoutes(httplib::Server &server) {
    server.Get(R"(/media/([^/]+\.mp4))", [](const httplib::Request &, httplib::Response &res) {
        static const std::string clip = stillClip();
        res.set_content(clip, "image/gif");
    });
    server.Get(R"(/media/([^/]+\.zip))", [](const httplib::Request &, httplib::Response &res) {
        res.set_header("Content-Disposition", "attachment");
        res.set_content(emptyArchive(), "application/zip");
    });
}

} // namespace services_sim

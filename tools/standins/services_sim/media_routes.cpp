// The maker's media storage as the tour reaches it: each video a short still clip made here, so a
// run on the stand-ins plays something without leaving this machine, and the demo project an
// empty archive.

#include "routes.h"

#include <httplib.h>

#include <string>

namespace services_sim {

namespace {

// A few seconds of a dark still frame as raw YUV 4:2:0 (YUV4MPEG2), which the media backends
// read whatever the name's extension says.
std::string stillClip() {
    constexpr int width = 320, height = 180, frames = 10;
    std::string clip = "YUV4MPEG2 W" + std::to_string(width) + " H" + std::to_string(height) +
                       " F2:1 Ip A1:1 C420jpeg\n";
    const std::string luma(static_cast<std::size_t>(width * height), '\x20');
    const std::string chroma(static_cast<std::size_t>(width * height / 2), '\x80');
    for (int i = 0; i < frames; ++i) {
        clip += "FRAME\n";
        clip += luma;
        clip += chroma;
    }
    return clip;
}

// An empty zip archive: its end-of-directory record alone.
std::string emptyArchive() { return std::string("PK\x05\x06", 4) + std::string(18, '\0'); }

} // namespace

void addMediaRoutes(httplib::Server &server) {
    server.Get(R"(/media/([^/]+\.mp4))", [](const httplib::Request &, httplib::Response &res) {
        static const std::string clip = stillClip();
        res.set_content(clip, "video/x-yuv4mpeg");
    });
    server.Get(R"(/media/([^/]+\.zip))", [](const httplib::Request &, httplib::Response &res) {
        res.set_header("Content-Disposition", "attachment");
        res.set_content(emptyArchive(), "application/zip");
    });
}

} // namespace services_sim

#pragma once

#include <string_view>

namespace kavrin::companions {

// Whether libsndfile's log of an opened file (SFC_GET_LOG_INFO) shows a sample data chunk that
// claims more bytes than follow it, as an interrupted copy leaves it. libsndfile then shortens the
// frame count to what is there, so only its log tells.
bool logShowsShortData(std::string_view log);

} // namespace kavrin::companions

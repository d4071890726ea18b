#pragma once

// The generated PTSL types by name only: the generated headers (protobuf, and gRPC's above it) cost
// every file that includes them seconds to parse, and most callers pass these types on unopened.
namespace grpc {
class Channel;
}

namespace ptsl {
enum CommandId : int;
class Request;
class Response;
} // namespace ptsl

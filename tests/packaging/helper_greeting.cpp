// Writes one frame of the connection service's greeting to standard output, as the client's
// dial layer encodes it: `helper_greeting hello` (what a client sends first) or
// `helper_greeting welcome` (what the service answers a user it serves). tests/vm/package-check
// carries both into the machine, where a user sends the first with socat and compares the answer
// with the second.

#include "common/helper_protocol.h"

#include <cstdio>
#include <cstring>

int main(int argc, char* argv[]) {
    using namespace kvt::helper;
    std::optional<QByteArray> frame;
    if (argc == 2 && std::strcmp(argv[1], "hello") == 0)
        frame = EncodeFrame(Hello{});
    else if (argc == 2 && std::strcmp(argv[1], "welcome") == 0)
        frame = EncodeFrame(Welcome{});
    else {
        std::fprintf(stderr, "usage: helper_greeting hello|welcome\n");
        return 2;
    }
    if (!frame ||
        std::fwrite(frame->constData(), 1, size_t(frame->size()), stdout) != size_t(frame->size()))
        return 1;
    return std::fflush(stdout) == 0 ? 0 : 1;
}

#pragma once

namespace lumivale::HevcDecoder {

// Registers with libheif an HEVC decoder that decodes one picture on several cores (libde265 with worker
// threads, over the picture's wavefront rows): libheif's own decodes on one, some four seconds for a
// 24 MP picture. Its pictures are libde265's, as libheif's own plugin gives them. Once per process;
// HeifCodec::prepare calls it.
void install();

// While one lives, decoders started on this thread use at most `threads` cores (at least 1): callers that
// decode several pictures side by side already keep the cores busy.
class ThreadLimit {
public:
    explicit ThreadLimit(int threads);
    ~ThreadLimit();
    ThreadLimit(const ThreadLimit&) = delete;
    ThreadLimit& operator=(const ThreadLimit&) = delete;

private:
    int previous_;
};

} // namespace lumivale::HevcDecoder

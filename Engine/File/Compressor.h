#pragma once
// Lossless compression of byte blocks (zlib's deflate format), as the
// lobby's badge and banner transfer uses it.
//
// Compressor is fed its whole input once and hands its output out in
// pieces of the caller's size, so a writer can put it straight into a
// message. Expander inflates a whole compressed block into storage of a
// known size and accepts only a block that fills it exactly.
#include <cstddef>
#include <cstdint>
#include <memory>

class Compressor {
public:
    // The input is not copied: it must stay alive and unchanged until
    // IsFinished.
    Compressor(const void* input, size_t size);
    ~Compressor();
    Compressor(const Compressor&) = delete;
    Compressor& operator=(const Compressor&) = delete;

    // Writes up to `capacity` bytes of output; returns how many. Returns 0
    // once finished.
    size_t Compress(void* output, size_t capacity);
    // True once every output byte was handed out.
    bool IsFinished() const { return m_finished; }

private:
    struct State;
    std::unique_ptr<State> m_state;
    bool m_finished = false;
};

class Expander {
public:
    // Inflates `input` into `output`: true only when the block is complete,
    // produces exactly `outputSize` bytes and has nothing after its end.
    // On false the output's content is unspecified.
    static bool Expand(const void* input, size_t inputSize, void* output, size_t outputSize);
};

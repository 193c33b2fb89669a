#pragma once
// The channel a game-rules library uses to exchange its own small messages
// between the players' machines during a network game, beside the lockstep
// command stream. The program owns the object and hands it to the library's
// game UI (GameUIInterface::Initialize); main thread only.
#include <cstdint>
#include <vector>

class MessageInterface {
public:
    virtual ~MessageInterface() = default;

    // Sends `size` bytes at `data`, from the library's own sender id, to
    // `recipientCount` recipient ids at `recipients`, to every other
    // machine of the session. False when the arguments are refused or the
    // message cannot be written; true once handed to the network (also
    // when there is no session, where it is dropped). A machine never
    // receives its own messages.
    virtual bool Send(uint32_t from, const uint8_t* data, uint32_t size, const uint32_t* recipients,
                      uint32_t recipientCount) = 0;
    // The oldest arrived message addressed to `recipient`: true with its
    // payload and sender id; false with an empty payload and from 0 when
    // none is queued. Messages for other recipients stay queued.
    virtual bool Receive(uint32_t recipient, std::vector<uint8_t>& payload, uint32_t& from) = 0;
};

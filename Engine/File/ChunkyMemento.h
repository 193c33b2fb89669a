#pragma once
// A saved copy of a folder chunk's content (the bytes of its child chunks),
// taken while reading, from which a chunk reader can be opened later: the
// game keeps an AI player's or the game UI's saved state this way until the
// object that reads it exists.
#include "Engine/File/ByteStreamAdapter.h"
#include "Engine/File/Chunky.h"
#include "Engine/File/RamStream.h"

#include <cstdint>
#include <memory>
#include <vector>

class ChunkyMemento {
public:
    ChunkyMemento() = default;
    explicit ChunkyMemento(std::vector<uint8_t> content) : m_content(std::move(content)) {}

    // Copies the whole content of the folder chunk the reader has just
    // entered and moves the reader to that folder's end (the caller still
    // pops it). Throws Chunky::Exception (type 7) when the innermost entered
    // chunk is not a folder.
    static std::unique_ptr<ChunkyMemento> Capture(Chunky& reader);

    // A reader over the content: its outermost level is the folder's
    // children. It owns its stream and adapter, and views the memento's
    // bytes, so the memento must outlive it.
    class Reader {
    public:
        explicit Reader(const std::vector<uint8_t>& content);
        Chunky& GetChunky() { return m_chunky; }
        ByteStreamAdapter& GetAdapter() { return m_adapter; }

    private:
        std::unique_ptr<RamStream> m_stream;
        ByteStreamAdapter m_adapter;
        Chunky m_chunky;
    };
    std::unique_ptr<Reader> OpenReader() const { return std::make_unique<Reader>(m_content); }

    // Writes the content back as the children of the folder chunk open for
    // writing (so a state nobody claimed survives the next save).
    void WriteTo(Chunky& writer) const;

    const std::vector<uint8_t>& GetContent() const { return m_content; }
    size_t GetSize() const { return m_content.size(); }

private:
    std::vector<uint8_t> m_content;
};

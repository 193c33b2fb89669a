/*
 * Copies the raw bytes of an entered folder chunk into memory, then either parses them again
 * through a reader of their own or writes them back unchanged. Chunk headers hold sizes and no
 * stream positions, so the copied children stay valid wherever they land.
 */
#include "Engine/File/ChunkyMemento.h"

std::unique_ptr<ChunkyMemento> ChunkyMemento::Capture(Chunky& reader)
{
    if (reader.GetStackSize() == 0) Chunky::ThrowBadData("ChunkyMemento: no folder entered");
    const Chunky::ChunkHeader& header = reader.GetCurrentHeader();
    if (header.GetType() != Chunky::Type_Folder)
        Chunky::ThrowBadData("ChunkyMemento: chunk '" + Chunky::IDToString(header.GetID()) + "' is not a folder");
    const uint64_t start = reader.GetCurrentPayloadStart();
    const uint64_t end = reader.GetCurrentEnd();
    ByteStreamAdapter& adapter = reader.GetAdapter();
    // Children may have been read already; going back to the payload start makes the copy whole.
    if (!adapter.GetStream()->Seek(start)) Chunky::ThrowBadData("ChunkyMemento: seek failed");
    // The folder's extent was checked against the stream when it was
    // entered, so this size is backed by real bytes.
    std::vector<uint8_t> content(static_cast<size_t>(end - start));
    try {
        adapter.ReadGenericStruct(content.data(), content.size());
    } catch (const ByteStream::Exception& error) {
        Chunky::ThrowBadData(std::string("ChunkyMemento: ") + error.what());
    }
    return std::make_unique<ChunkyMemento>(std::move(content));
}

// Members are built in declaration order: the adapter needs the stream, and the chunk reader needs
// the adapter.
ChunkyMemento::Reader::Reader(const std::vector<uint8_t>& content)
    : m_stream(RamStream::CreateView(content.data(), content.size())), m_adapter(m_stream.get()), m_chunky(m_adapter)
{}

void ChunkyMemento::WriteTo(Chunky& writer) const
{
    if (writer.GetStackSize() == 0 || writer.GetCurrentHeader().GetType() != Chunky::Type_Folder)
        Chunky::ThrowBadData("ChunkyMemento: no folder open for writing");
    // PopChunk later counts these bytes into the folder's size.
    writer.GetAdapter().WriteGenericStruct(m_content.data(), m_content.size());
}

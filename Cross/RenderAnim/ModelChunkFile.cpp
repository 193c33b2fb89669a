/*
 * Runs a caller's read or write function over a chunked file and turns failures into false with a
 * reason. Both directions stack a Chunky on an adapter on a stream, and a callback reports failure
 * by throwing.
 */
#include "Cross/RenderAnim/ModelChunkFile.h"

#include "Engine/File/AtomicWrite.h"
#include "Engine/File/ByteStream.h"
#include "Engine/File/ByteStreamAdapter.h"
#include "Engine/File/Chunky.h"
#include "Engine/File/FilePath.h"

#include <exception>

bool ReadModelChunkFile(const char* path, const std::function<void(Chunky&)>& read, std::string& reason)
{
    reason.clear();
    // The holder is declared outside the try block, so the stream outlives the adapter and Chunky
    // that use it.
    ByteStreamProxy holder = FilePath::OpenStream(path ? path : "", FilePath::Mode_Read);
    if (!holder) {
        reason = "cannot open the file";
        return false;
    }
    try {
        ByteStreamAdapter adapter(holder.Get());
        Chunky chunky(adapter);
        read(chunky);
        return true;
    } catch (const std::exception& e) {
        reason = e.what();
    }
    return false;
}

bool WriteModelChunkFile(const char* path, const std::function<void(Chunky&)>& write, std::string& reason)
{
    reason.clear();
    try {
        const AtomicWrite::Result result = AtomicWrite::WriteFile(path ? path : "", [&](ByteStream& stream) {
            ByteStreamAdapter adapter(stream);
            Chunky chunky(adapter);
            write(chunky);
            // Reached only when the writer did not throw, so the result then depends on
            // AtomicWrite alone.
            return true;
        });
        if (result.Ok()) return true;
        reason = result.Reason();
    } catch (const std::exception& e) {
        reason = e.what();
    }
    return false;
}

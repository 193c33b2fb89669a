#include "Src/GameObj/GameRecorder.h"

#include <cstring>

#include "Engine/File/ByteStream.h"
#include "Engine/File/ByteStreamAdapter.h"
#include "Engine/File/Chunky.h"
#include "Engine/File/FilePath.h"

void GameRecorder::ClearRecords()
{
    m_playingBack = false;
    m_frameCount = 0;
}

bool IsValidRecordedGame(const char* fileName)
{
    if (fileName == nullptr || *fileName == '\0') {
        return false;
    }
    ByteStreamProxy stream = FilePath::OpenStream(fileName, 1 /* read */);
    if (!stream) {
        return false;
    }
    try {
        ByteStreamAdapter adapter(*stream);
        if (adapter.ReadInt32() != GameRecorder::kFileVersion) {
            return false;
        }
        char modName[32];
        adapter.ReadGenericStruct(modName, sizeof(modName));
        Chunky chunky(adapter);
        chunky.ReadFolderChunk(Chunky::MakeID("POST"), 1);
        chunky.ReadDataChunk(Chunky::MakeID("DATA"), 1);
        adapter.ReadInt32(); // frame count
        chunky.PopChunk();
        chunky.PopChunk();
        chunky.ReadFolderChunk(Chunky::MakeID("INFO"), 1);
        chunky.PopChunk();
        return true;
    } catch (const std::exception&) {
        // Truncated or broken data of any kind: not a recording we can play.
        return false;
    }
}

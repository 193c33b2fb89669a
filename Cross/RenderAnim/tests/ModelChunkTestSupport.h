#pragma once
// What the tests of the model chunk readers share: a chunked stream in
// memory (written with the real writers or by hand, for inputs the writers
// never make), reading bytes back through a Chunky, and a small model with
// a skeleton, a camera, an anim list and a warehouse.
#include "Cross/RenderAnim/Anim.h"
#include "Cross/RenderAnim/AnimList.h"
#include "Cross/RenderAnim/BoneList.h"
#include "Cross/RenderAnim/RenderModel.h"
#include "Engine/Debug/Debug.h"
#include "Engine/File/ByteStreamAdapter.h"
#include "Engine/File/Chunky.h"
#include "Engine/File/RamStream.h"
#include "Engine/Util/Dictionary.h"
#include "Engine/Util/Inventory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace chunktest {

using Bytes = std::vector<uint8_t>;

class ChunkMaker {
public:
    ChunkMaker() : m_adapter(m_stream), m_chunky(m_adapter) {}
    Chunky& Writer() { return m_chunky; }
    ByteStreamAdapter& Out() { return m_adapter; }
    Bytes GetBytes() const { return Bytes(m_stream.GetData(), m_stream.GetData() + m_stream.GetSize()); }

private:
    RamStream m_stream;
    ByteStreamAdapter m_adapter;
    Chunky m_chunky;
};

// Little-endian fields of a hand-written expectation.
struct LeBytes {
    Bytes bytes;
    LeBytes& U32(uint32_t v)
    {
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
        return *this;
    }
    LeBytes& F32(float f)
    {
        uint32_t v;
        std::memcpy(&v, &f, 4);
        return U32(v);
    }
    LeBytes& Text(const char* s)
    {
        U32(static_cast<uint32_t>(std::strlen(s)));
        bytes.insert(bytes.end(), s, s + std::strlen(s));
        return *this;
    }
    LeBytes& U8(uint8_t v)
    {
        bytes.push_back(v);
        return *this;
    }
};

inline Bytes Written(const std::function<void(Chunky&)>& write)
{
    ChunkMaker maker;
    write(maker.Writer());
    return maker.GetBytes();
}

inline void ReadBytes(const Bytes& bytes, const std::function<void(Chunky&)>& read)
{
    auto stream = RamStream::CreateView(bytes.data(), bytes.size());
    ByteStreamAdapter adapter(*stream);
    Chunky chunky(adapter);
    read(chunky);
}

inline Dictionary::Key Key(const char* name)
{
    return KeyFromName(name);
}

inline std::string Text(Dictionary::Key key)
{
    const char* name = NameFromKey(key);
    return name ? name : "";
}

// An anim with one channel per name, each with the given number of keys.
inline std::unique_ptr<Anim> MakeKeyedAnim(const char* name, const std::vector<const char*>& bones, int32_t keys)
{
    auto anim = std::make_unique<Anim>();
    anim->SetName(name);
    anim->SetFrameCount(30);
    anim->SetDuration(1.5f);
    anim->ResizeBoneChannels(static_cast<int32_t>(bones.size()));
    for (size_t b = 0; b < bones.size(); ++b) {
        const auto i = static_cast<int32_t>(b);
        anim->SetBoneChannelName(i, Key(bones[b]).value);
        anim->SetBoneChannelActive(i, 1);
        if (keys == 0) continue;
        auto positions = AnimStaticNew<PositionKeyArray>();
        auto rotations = AnimStaticNew<RotationKeyArray>();
        for (int32_t k = 0; k < keys; ++k) {
            const float t = keys == 1 ? 0.0f : static_cast<float>(k) / static_cast<float>(keys - 1);
            positions->push_back(PositionKey{t, 1.0f + static_cast<float>(b), 2.0f, 3.0f});
            rotations->push_back(RotationKey{t, 0.0f, 0.0f, 0.0f, 1.0f});
        }
        anim->SetBonePositionKeys(i, std::move(positions));
        anim->SetBoneRotationKeys(i, std::move(rotations));
    }
    return anim;
}

// A warehouse and the model "soldier" with the bones hip and head, the
// camera "eyes" and an empty anim list.
class ModelChunkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Inv::Warehouse::Setup();
        db::SetFatalThrows(true);
        m_model = MakeModel("soldier", {"hip", "head"});
    }
    void TearDown() override
    {
        m_model.reset();
        Inv::Warehouse::Shutdown();
    }

    static std::unique_ptr<RenderModel> MakeModel(const char* name, const std::vector<const char*>& bones)
    {
        auto model = std::make_unique<RenderModel>();
        model->SetName(name);
        auto skeleton = std::make_unique<BoneList>(static_cast<int32_t>(bones.size()));
        for (size_t b = 0; b < bones.size(); ++b) skeleton->SetNameKey(static_cast<int32_t>(b), Key(bones[b]).value);
        skeleton->ComputeBindTransforms();
        model->SetSkeleton(std::move(skeleton));
        model->ResizeCameras(1);
        ModelCamera camera;
        camera.nameKey = Key("eyes").value;
        model->SetCamera(0, camera);
        model->SetAnimList(std::make_unique<AnimList>(*model));
        return model;
    }

    // Registers the anim and appends its entry to the model's list.
    static int32_t AddAnim(RenderModel& model, std::unique_ptr<Anim> anim, const char* sourceModel = nullptr)
    {
        const int32_t controls = anim->GetControlChannelCount();
        Inv::Resource* holder = nullptr;
        EXPECT_NE(AddAnimToWarehouse(holder, std::move(anim)), nullptr);
        auto entry = std::make_unique<AnimListEntry>(model.GetBoneCount(), model.GetCameraCount(), controls);
        entry->SetAnim(holder);
        entry->SetSourceName(sourceModel);
        holder->Release();
        return model.GetAnimList()->Add(std::move(entry), false);
    }

    std::unique_ptr<RenderModel> m_model;
};

} // namespace chunktest

#pragma once
// What the model-data harnesses share: a model with the skeleton hip and
// head, the cameras asked for and an anim of its own for each name, as a
// model stream would leave it before its blueprint data is read.
#include "Cross/RenderAnim/Anim.h"
#include "Cross/RenderAnim/AnimList.h"
#include "Cross/RenderAnim/BoneList.h"
#include "Cross/RenderAnim/RenderModel.h"
#include "Engine/Util/Dictionary.h"
#include "Engine/Util/Inventory.h"

#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <memory>

inline std::unique_ptr<RenderModel> MakeFuzzModel(std::initializer_list<const char*> anims, int32_t cameras)
{
    auto model = std::make_unique<RenderModel>();
    model->SetName("fuzz");
    auto bones = std::make_unique<BoneList>(2);
    bones->SetNameKey(0, KeyFromName("hip").value);
    bones->SetNameKey(1, KeyFromName("head").value);
    bones->ComputeBindTransforms();
    model->SetSkeleton(std::move(bones));
    model->ResizeCameras(cameras);
    model->SetAnimList(std::make_unique<AnimList>(*model));
    for (const char* name : anims) {
        auto anim = std::make_unique<Anim>();
        anim->SetName(name);
        anim->SetDuration(1.0f);
        anim->ResizeBoneChannels(2);
        Inv::Resource* holder = nullptr;
        if (!AddAnimToWarehouse(holder, std::move(anim))) std::abort();
        auto entry = std::make_unique<AnimListEntry>(2, cameras, 0);
        entry->SetAnim(holder);
        holder->Release();
        model->GetAnimList()->Add(std::move(entry), false);
    }
    return model;
}

#include "simvis/SimVisAnimator.h"

#include "Cross/RenderAnim/ActionSlot.h"
#include "Cross/RenderAnim/AnimList.h"
#include "Cross/RenderAnim/AnimatorBlueprint.h"
#include "Cross/RenderAnim/MotionController.h"
#include "Cross/RenderAnim/MotionTree.h"
#include "Cross/RenderAnim/RenderModel.h"
#include "Engine/Memory/MemoryPool.h"
#include "simvis/SimVis.h"

namespace {

MemoryPool* AnimatorPool()
{
    static MemoryPool* pool = MemoryPoolObj("SimVisAnimatorMem", 0, 2097152, false);
    return pool;
}

} // namespace

void* SimVisAnimatorAlloc(size_t size)
{
    return MemPoolAlloc(AnimatorPool(), size);
}

void SimVisAnimatorFree(void* memory, size_t size)
{
    (void)size;
    MemPoolFree(AnimatorPool(), memory);
}

SimVisAnimator::SimVisAnimator(Entity& entity, const AnimatorBlueprint* visual)
    : EntityAnimator(entity), m_visual(visual)
{
    SetCreationMark(1);
    const RenderModel* model = visual ? visual->GetRenderModel() : nullptr;
    if (model == nullptr) return;
    m_instance.Init(*model);
    if (model->GetActionList().GetCount() > 0) return;
    MotionController& controller = *m_instance.GetMotionController();
    const AnimList* anims = model->GetAnimList();
    if (model->GetMotionTree().GetCount() == 1 && model->GetMotionTree().Get(0)) {
        controller.PlayMotionAsAction(*model->GetMotionTree().Get(0));
    } else if (anims && anims->GetCount() == 1) {
        controller.PlayAnimAsAction(&anims->GetEntry(0));
    }
}

void SimVisAnimator::UpdateTransform()
{
    if (m_instance.GetModel() == nullptr) return;
    m_instance.SetEventsEnabled(2);
    m_instance.UpdateMotions(kTickSeconds);
    m_instance.UpdatePoseEvents();
    m_instance.FlushMotionNotifications();
}

const ActionSlot* SimVisAnimator::FindAction(const char* name) const
{
    const RenderModel* model = m_instance.GetModel();
    if (model == nullptr || name == nullptr) return nullptr;
    const ActionSlotList& actions = model->GetActionList();
    const int32_t index = actions.Find(KeyFromName(name));
    return index < 0 ? nullptr : actions.Get(index);
}

void SimVisAnimator::AddAction(const char* name)
{
    if (const ActionSlot* action = FindAction(name)) m_instance.GetMotionController()->AddSlot(action);
}

void SimVisAnimator::PushAction(const char* name)
{
    if (const ActionSlot* action = FindAction(name)) m_instance.GetMotionController()->PushAction(action);
}

void SimVisAnimator::PopAction(const char* name)
{
    if (const ActionSlot* action = FindAction(name)) m_instance.GetMotionController()->PopAction(action);
}

void SimVisAnimator::SetMotion(const char* name)
{
    if (const ActionSlot* action = FindAction(name)) m_instance.GetMotionController()->SetMotion(action);
}

void SimVisAnimator::ClearMotion(const char* name)
{
    if (const ActionSlot* action = FindAction(name)) m_instance.GetMotionController()->ClearMotion(action);
}

SimVisAnimator::~SimVisAnimator()
{
    // An entity destroyed without the factory (its world went away) leaves
    // no node pointing at a deleted animator.
    if (SimVis* visuals = SimVis::Instance()) visuals->DropAnimator(*this);
}

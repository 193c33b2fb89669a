// The animator's decorators (bars and icons over the entity) and the ground
// footprint they and the selection outlines are placed by.
#include "Cross/RenderAnim/RenderModel.h"
#include "simvis/Decorator.h"
#include "simvis/SimVisAnimator.h"

namespace {

// Which decorators show, by their style: always, while selected or under
// the cursor, only under the cursor; any other style never.
enum DecoratorShown : int32_t { Shown_Always = 1, Shown_SelectedOrHovered = 2, Shown_Hovered = 3 };

} // namespace

// Deleting needs Decorator's full type, which this file includes, so code that knows only its
// declaration can still hold an owning pointer with this deleter.
void SimVisAnimator::DecoratorDelete::operator()(Decorator* decorator) const
{
    delete decorator;
}

// The first two footprint values are the half sizes. They are returned unscaled by the render
// transform, and both are zero without a model.
void SimVisAnimator::GetGroundHalfSizes(float& halfX, float& halfZ) const
{
    const RenderModel* model = m_instance.GetModel();
    halfX = model ? model->GetFootprint()[0] : 0.0f;
    halfZ = model ? model->GetFootprint()[1] : 0.0f;
}

// Footprint values 2 and 3 are the centre's offset in the model's own space. Taking it through the
// render transform makes an off-centre footprint turn and move with the entity.
Math::Vector3f SimVisAnimator::GetGroundCentre() const
{
    const RenderModel* model = m_instance.GetModel();
    Math::Vector3f centre{model ? model->GetFootprint()[2] : 0.0f, 0.0f, model ? model->GetFootprint()[3] : 0.0f};
    return centre.TransformPoint(GetRenderTransform());
}

// Fills out with the centre x and z, the half sizes, then the x and z parts of the transform's
// first and third rows. An identity transform and the footprint {2, 3, 0, 0} give {0, 0, 2, 3, 1,
// 0, 0, 1}.
void GroundRectOf(const RenderModel* model, const Math::Matrix43f& transform, float out[8])
{
    static constexpr float kNoFootprint[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    const float* footprint = model ? model->GetFootprint() : kNoFootprint;
    const Math::Vector3f t = transform.GetTranslation();
    out[0] = footprint[2] + t.x;
    out[1] = footprint[3] + t.z;
    out[2] = footprint[0];
    out[3] = footprint[1];
    out[4] = transform.m[0][0];
    out[5] = transform.m[0][2];
    out[6] = transform.m[2][0];
    out[7] = transform.m[2][2];
}

void SimVisAnimator::GetGroundRect(float out[8]) const
{
    GroundRectOf(m_instance.GetModel(), GetRenderTransform(), out);
}

// Appends the decorator and returns its place in the list, which the Get and Set methods take; the
// index parameter is only handed to the decorator. The half sizes are those of the model at this
// moment, and an unlisted kind becomes a continuous bar.
int32_t SimVisAnimator::CreateDecorator(int32_t kind, float heightOffset, int32_t index)
{
    float halfX = 0.0f, halfZ = 0.0f;
    GetGroundHalfSizes(halfX, halfZ);
    Decorator* decorator = nullptr;
    switch (kind) {
    case 1:
        decorator = new PowerBarDecorator(this, halfX, halfZ, heightOffset, index, PowerBarDecorator::kSegmented);
        break;
    case 2: decorator = new BonusDecorator(this, halfX, halfZ, heightOffset, index, 0); break;
    case 3: decorator = new BonusDecorator(this, halfX, halfZ, heightOffset, index, 1); break;
    default:
        decorator = new PowerBarDecorator(this, halfX, halfZ, heightOffset, index, PowerBarDecorator::kContinuous);
        break;
    }
    m_decorators.emplace_back(decorator);
    return static_cast<int32_t>(m_decorators.size() - 1);
}

// The list keeps ownership of the result. The setters below rely on the null for a bad index,
// which makes them do nothing.
Decorator* SimVisAnimator::GetDecorator(int32_t index) const
{
    if (index < 0 || static_cast<size_t>(index) >= m_decorators.size()) return nullptr;
    return m_decorators[static_cast<size_t>(index)].get();
}

void SimVisAnimator::SetDecoratorValue(int32_t index, float value)
{
    if (Decorator* decorator = GetDecorator(index)) decorator->SetValue(value);
}

void SimVisAnimator::SetDecoratorRange(int32_t index, float low, float high)
{
    if (Decorator* decorator = GetDecorator(index)) decorator->SetRange(low, high);
}

void SimVisAnimator::SetDecoratorStyle(int32_t index, int32_t style)
{
    if (Decorator* decorator = GetDecorator(index)) decorator->SetStyle(style);
}

void SimVisAnimator::DrawDecorators(const DecoratorSettings& settings, const DecoratorView& view)
{
    const bool selected = (m_flags & Flag_Selected) != 0;
    const bool hover = (m_flags & Flag_Hovered) != 0;
    for (const auto& decorator : m_decorators) {
        const int32_t shown = decorator->GetStyle();
        // A selected entity without the cursor over it shows styles 1 and 2; with the cursor over
        // it, selected or not, style 3 shows as well.
        const bool draw = shown == Shown_Always || (shown == Shown_SelectedOrHovered && (selected || hover)) ||
                          (shown == Shown_Hovered && hover);
        if (draw) decorator->Draw(settings, view, selected, hover);
    }
}

/*
 * Lets the player mark war gear in a Flash movie, with limits and prerequisites applied, and buy
 * the marked items on continuing. The base class fills m_warGear on entering; the handlers bound
 * in OnCreate then work on that shared list by the id the movie reports as selected. Each change
 * of a mark passes through Refresh, which settles dependent items and updates the movie, before
 * the model is brought up to date. Leaving takes two steps: OnContinue starts the movie's exit and
 * queues Close, and the movie's end event runs it.
 */
#include "Src/FrontEnd/UIFrontEnd/Forms/MetaMapWarGearSelectionForm.h"

#include <charconv>
#include <cmath>
#include <system_error>
#include <utility>

#include "Engine/Debug/Debug.h"
#include "Engine/Plat/Input.h"
#include "Engine/Plat/Time.h"
#include "Engine/UI/ScreenManager.h"
#include "Mods/ModApi/CampaignInterface.h"
#include "Src/GameObj/GUI/CursorManager.h"

namespace {

const char* SelectionText(const char* text)
{
    // Lets a missing icon name reach the movie as an empty text instead of a null pointer.
    return text != nullptr ? text : "";
}

void SetWarGearCursor(const char* name)
{
    if (CursorManager* cursors = CursorManager::Instance()) cursors->SetCursor(name);
}

// Reads a float at `p` and moves past it; false when none stands there.
bool ReadWarGearFloat(const char*& p, const char* end, float& value)
{
    const std::from_chars_result read = std::from_chars(p, end, value);
    // "nan" and "inf" parse without an error, so they are turned away by the finite test; p moves
    // only on success.
    if (read.ec != std::errc() || !std::isfinite(value)) return false;
    p = read.ptr;
    return true;
}

// "x<c>y<c>dx<c>dy": four finite floats, each pair apart by one character.
bool ReadWarGearMouseMove(const std::string& text, float (&values)[4])
{
    // "5;6;0.5;-1" yields 5, 6, 0.5 and -1, as the separator is skipped without looking at it.
    // Missing numbers make the read fail, while anything after the fourth is left unread.
    const char* p = text.data();
    const char* end = p + text.size();
    for (int i = 0; i < 4; ++i) {
        if (i > 0) {
            if (p == end) return false;
            ++p;
        }
        if (!ReadWarGearFloat(p, end, values[i])) return false;
    }
    return true;
}

} // namespace

MetaMapWarGearSelection::MetaMapWarGearSelection()
    : MetaMapWarGearBase(kScreenName, "Wargear Customization Camera", "wargear_cam", false, false)
{}

MetaMapWarGearSelection::~MetaMapWarGearSelection()
{
    UnbindAndUnloadScreen(kScreenName);
}

void MetaMapWarGearSelection::OnCreate(UI::Screen* screen)
{
    // The base binds m_swf to the screen, which the handlers below depend on.
    MetaMapWarGearBase::OnCreate(screen);
    m_swf.BindButtonClicked("Continue", [this](const std::string&) { OnContinue(); });
    m_swf.BindButtonClicked("AddRemoveItem", [this](const std::string&) { OnAddRemove(); });
    m_swf.BindButtonClicked("HighlightedItem", [this](const std::string&) { OnHighlighted(); });
    m_swf.BindUnrecognizedCommand([this](UI::SwfWidget*, const std::string& command, const std::string& arguments) {
        OnUnrecognizedCommand(command, arguments);
    });
    m_swf.BindEvent("OnScreenExitEnd", [this](const std::string&) { RunPendingAction(); });
}

void MetaMapWarGearSelection::OnEnter()
{
    MetaMapWarGearBase::OnEnter();
    // The activation's reset removed the registrations of an earlier visit.
    RegisterTutorial(kTutorial, nullptr, nullptr);
    // Turns the states from the base's fill, which are only owned or unavailable, into the ones
    // shown, so it cannot run before that fill.
    Refresh();
    // Overrides whatever Refresh chose for the button, so a visit starts with adding disabled and
    // the item texts empty.
    m_swf.Invoke("_root.SetAddRemoveButtonDisabledAdd", "");
    m_swf.Invoke("_root.SetWargearInformation", "%ls,%ls,%s", u"", u"", "");
}

int32_t MetaMapWarGearSelection::GetSelectedId()
{
    const std::string text = m_swf.Invoke("_root.GetSelectedWargearID", "");
    int32_t id = -1;
    const std::from_chars_result read = std::from_chars(text.data(), text.data() + text.size(), id);
    // A failed read, such as from an empty text, is reported as -1, which callers treat as no
    // item.
    return read.ec == std::errc() ? id : -1;
}

void MetaMapWarGearSelection::Refresh()
{
    // First of all, since both the count of taken items and the states drawn below depend on its
    // result.
    WalkStates(m_warGear);
    const auto taken = static_cast<int32_t>(TakenIds(m_warGear).size());
    for (const WarGearEntry& entry : m_warGear) {
        const char* command = "_root.SetItemEntryWidgetStatusUnavailable";
        switch (entry.state) {
        case kExisting: command = "_root.SetItemEntryWidgetStatusExisting"; break;
        case kPurchase: command = "_root.SetItemEntryWidgetStatusPurchase"; break;
        case kAvailable:
            // With a limit of 3 and 3 items taken, an available item keeps the default command and
            // is drawn as unavailable; its state is not changed.
            if (taken < m_maxWarGear) command = "_root.SetItemEntryWidgetStatusAvailable";
            break;
        default: break;
        }
        // Uses the entry's own slot, as its place in the list can be lower when items before it
        // were left out.
        m_swf.Invoke(command, "%d", entry.slot);
    }
    const int32_t selected = GetSelectedId();
    if (selected == -1) {
        m_swf.Invoke("_root.SetAddRemoveButtonDisabledAdd", "");
    } else {
        UpdateAddRemoveButton(selected);
    }
    CampaignInterface* campaign = Campaign();
    // Without a campaign the three statistics are shown as zeros.
    const CommanderStatistics stats = campaign != nullptr ? ComputeStatistics(*campaign) : CommanderStatistics{};
    m_swf.Invoke("_root.SetCommanderStatusInformation", "%d,%d,%d,%d", stats.first, stats.second, stats.third,
                 m_maxWarGear - taken);
}

void MetaMapWarGearSelection::UpdateAddRemoveButton(int32_t id)
{
    const WarGearEntry* entry = FindEntry(id);
    // An unlisted id becomes -1, matches no branch below and leaves the add button disabled.
    const int32_t state = entry != nullptr ? entry->state : -1;
    const auto taken = static_cast<int32_t>(TakenIds(m_warGear).size());
    const char* command = "_root.SetAddRemoveButtonDisabledAdd";
    // An owned item gets a remove button that cannot be pressed, as only marks made during this
    // visit can be taken back.
    if (state == kExisting) {
        command = "_root.SetAddRemoveButtonDisabledRemove";
    } else if (state == kPurchase) {
        command = "_root.SetAddRemoveButtonEnabledRemove";
    } else if (state == kAvailable && taken < m_maxWarGear) {
        command = "_root.SetAddRemoveButtonEnabledAdd";
    }
    m_swf.Invoke(command, "");
}

void MetaMapWarGearSelection::OnHighlighted()
{
    const int32_t id = GetSelectedId();
    if (CampaignInterface* campaign = Campaign()) {
        m_swf.Invoke("_root.SetWargearInformation", "%ls,%ls,%s", campaign->GetWarGearTitle(m_army, id),
                     campaign->GetWarGearDescription(m_army, id), SelectionText(campaign->GetWarGearIcon(m_army, id)));
    }
    UpdateAddRemoveButton(id);
}

void MetaMapWarGearSelection::OnAddRemove()
{
    const int32_t id = GetSelectedId();
    WarGearEntry* entry = FindEntry(id);
    if (entry == nullptr) {
        dbWarningf(DB_CODE("FEND"), "Invalid Wargear ID from selected ItemEntryWidget (%s).",
                   "Invalid wargear (research) ID");
        return;
    }
    const auto taken = static_cast<int32_t>(TakenIds(m_warGear).size());
    // With a limit of 3, 2 owned and 1 marked, another item cannot be added, but the marked one
    // can still be removed, which frees a place.
    if (entry->state == kAvailable && taken < m_maxWarGear) {
        entry->state = kPurchase;
    } else if (entry->state == kPurchase) {
        // Only this item is changed here; those that need it lose their marks in the walk that
        // Refresh starts.
        entry->state = kAvailable;
    } else {
        return;
    }
    Refresh();
    // Chooses the clauses from the states Refresh has settled, so an item dropped by the walk also
    // leaves the model.
    ApplyWarGearToPreview();
}

void MetaMapWarGearSelection::OnContinue()
{
    if (CampaignInterface* campaign = Campaign()) {
        for (const WarGearEntry& entry : m_warGear) {
            // Marks live only in the list until here, so leaving the screen any other way buys
            // nothing.
            if (entry.state == kPurchase) campaign->PurchaseWarGear(entry.id);
        }
    }
    m_swf.Invoke("_root.OnScreenExit", "");
    // Close is queued and not called directly, so that the movie can play its exit before the
    // screen goes.
    SetPendingAction([this] { Close(); });
}

void MetaMapWarGearSelection::Close()
{
    // Taken out first: leaving the screen clears it.
    const Completion completion = m_completion;
    DeactivateScreenByName(kScreenName);
    // Works on the copy, as m_completion has been cleared by the deactivation above.
    if (completion) completion(1);
}

void MetaMapWarGearSelection::OnUnrecognizedCommand(const std::string& command, const std::string& arguments)
{
    if (command == "onMouseMove") {
        float values[4] = {};
        if (!ReadWarGearMouseMove(arguments, values)) {
            dbWarningf(DB_CODE("FEND"), "Invalid arguments for Scaleform widget command (%s).", command.c_str());
            return;
        }
        // Dragging over the movie turns the model as dragging over it does.
        Plat::InputEvent event;
        event.kind = Plat::InputEventKind::PointerMove;
        event.key = Plat::InputKey::PointerMove;
        event.x = values[0];
        event.y = values[1];
        event.dx = values[2];
        event.dy = values[3];
        event.time = Plat::Time::GetTimeMilliseconds();
        // The movie receives the pointer in place of the preview, so the movement is passed on as
        // an input event built by hand.
        m_preview.OnInput(event);
    } else if (command == "onMouseEnter") {
        SetWarGearCursor("pan");
    } else if (command == "onMouseExit") {
        SetWarGearCursor("default");
    }
}

bool ShowWarGearScreen(MetaMapWarGearSelection::Completion completion)
{
    MetaMapWarGearSelection* screen = FindCampaignForm<MetaMapWarGearSelection>();
    if (screen == nullptr) {
        // The caller gets its answer even when there is no form to show, and the false result
        // tells the two cases apart.
        if (completion) completion(1);
        return false;
    }
    screen->SetCompletion(std::move(completion));
    ActivateScreenByName(MetaMapWarGearSelection::kScreenName, 0);
    return true;
}

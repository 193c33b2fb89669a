/*
 * Keeps the loaded screens by name and the stack of active ones, whose last entry is on top. A
 * screen owns its widgets by name and keeps a second list of raw pointers in creation order.
 * Activating and deactivating only queue a change; Flush applies the queue in the order asked and
 * calls the screens' handlers. Unloading acts at once, but a screen or widget removed while the
 * manager is busy is parked until the outermost BusyScope ends, because a handler may still be
 * running on it.
 */
#include "Engine/UI/ScreenManager.h"

#include "Engine/Gfx/Movie.h"
#include "Engine/UI/SwfWidget.h"

#include "Engine/Debug/Debug.h"
#include "Engine/UI/RenderProxy.h"
#include "Engine/UI/ScreenFile.h"
#include "Engine/UI/Widget.h"
#include "Engine/Win/Text.h"

#include <algorithm>

namespace UI {

// ---------------------------------------------------------------- Screen

Screen::Screen(std::string name, ScreenManager* manager) : m_name(std::move(name)), m_manager(manager) {}

// Widgets go first so that proxies still bound to them are told while the
// screen is whole.
Screen::~Screen()
{
    // m_order holds raw pointers to the widgets m_widgets owns, so it is emptied before they are
    // destroyed.
    m_order.clear();
    m_widgets.clear();
}

// A managed screen is renamed through the manager, because the name is also its key in m_screens;
// writing m_name alone would leave the two apart. The call fails when the name is null, empty or
// taken by another screen.
bool Screen::SetName(const char* name)
{
    if (!name || !*name) return false;
    if (m_manager) return m_manager->RenameScreen(this, name);
    m_name = name;
    return true;
}

void Screen::UnbindAll()
{
    m_onActivate = nullptr;
    m_onUpdate = nullptr;
    m_onInput = nullptr;
    m_onTopMost = nullptr;
    m_onToolTip = nullptr;
}

void Screen::SetCustomData(int32_t value)
{
    m_customInt = value;
}

void Screen::SetCustomData(const char* text)
{
    m_customText = text ? text : "";
}

void Screen::ClearCustomData()
{
    m_customInt = 0;
    m_customText.clear();
}

Widget* Screen::FindWidget(const char* name) const
{
    if (!name) return nullptr;
    auto it = m_widgets.find(name);
    return it == m_widgets.end() ? nullptr : it->second.get();
}

// Asking again for an existing name returns the same widget if the kind matches and null if it
// differs, so a form can ask for a widget the screen file already made. A new widget goes to the
// end of m_order.
Widget* Screen::CreateWidget(const char* name, WidgetKind kind)
{
    if (!name || !*name) return nullptr;
    if (Widget* existing = FindWidget(name)) return existing->GetKind() == kind ? existing : nullptr;
    auto widget = std::make_unique<Widget>(name, kind);
    Widget* raw = widget.get();
    raw->SetScreen(this);
    m_widgets.emplace(name, std::move(widget));
    ++m_widgetsVersion;
    m_order.push_back(raw);
    return raw;
}

bool Screen::RemoveWidget(const char* name)
{
    if (!name) return false;
    auto it = m_widgets.find(name);
    if (it == m_widgets.end()) return false;
    std::unique_ptr<Widget> widget = std::move(it->second);
    m_widgets.erase(it);
    // The new version tells a running NotifyUpdate that its kept pointers are stale, so it looks
    // the remaining widgets up by name.
    ++m_widgetsVersion;
    std::erase(m_order, widget.get());
    if (m_manager) {
        m_manager->RetireWidget(std::move(widget));
    } else {
        widget.reset();
    }
    return true;
}

// Renaming to the same name succeeds only if the widget exists. An empty or taken target name is
// refused and changes nothing.
bool Screen::RenameWidget(const std::string& from, const std::string& to)
{
    if (from == to) return m_widgets.count(from) != 0;
    auto it = m_widgets.find(from);
    if (it == m_widgets.end() || to.empty() || m_widgets.count(to)) return false;
    // Moving the map node changes the key without touching the widget object, so the raw pointers
    // in m_order stay valid and the widget keeps its place there.
    auto node = m_widgets.extract(it);
    node.key() = to;
    node.mapped()->m_name = to;
    m_widgets.insert(std::move(node));
    ++m_widgetsVersion;
    return true;
}

std::vector<std::string> Screen::GetWidgetNames() const
{
    std::vector<std::string> names;
    for (const auto& entry : m_widgets) names.push_back(entry.first);
    return names;
}

bool Screen::ClickButton(const char* name)
{
    Widget* widget = FindWidget(name);
    if (!widget || widget->GetKind() != WidgetKind::Button) return false;
    if (!widget->IsUsable()) return false; // its groups' flags count too
    widget->FireClicked();
    return true;
}

namespace {

bool IsListKind(const Widget& widget)
{
    return widget.GetKind() == WidgetKind::TextListBox || widget.GetKind() == WidgetKind::TextComboBox ||
           widget.GetKind() == WidgetKind::CustomListBox;
}

} // namespace

bool Screen::SelectListItem(const char* name, int32_t index)
{
    Widget* widget = FindWidget(name);
    if (!widget || !IsListKind(*widget) || !widget->IsUsable()) return false;
    return widget->PickRow(index);
}

// Unlike SelectListItem, which leaves the index to PickRow, this checks it here: with three items,
// 0 to 2 pass, while -1 and 3 are refused. A disabled item is refused too.
bool Screen::ActivateListItem(const char* name, int32_t index)
{
    Widget* widget = FindWidget(name);
    if (!widget || !IsListKind(*widget) || !widget->IsUsable()) return false;
    if (index < 0 || static_cast<size_t>(index) >= widget->items.size()) return false;
    if (widget->items[static_cast<size_t>(index)].disabled) return false;
    widget->FireItemActivated(index);
    return true;
}

bool Screen::ClickCheckButton(const char* name)
{
    Widget* widget = FindWidget(name);
    if (!widget || widget->GetKind() != WidgetKind::CheckButton || !widget->IsUsable()) return false;
    widget->ToggleCheck();
    return true;
}

bool Screen::ClickRadioButton(const char* name)
{
    Widget* widget = FindWidget(name);
    if (!widget || widget->GetKind() != WidgetKind::RadioButton || !widget->IsUsable()) return false;
    widget->PickRadio();
    return true;
}

// Asks for an edit in progress (capturing) rather than for IsUsable, so a box that stopped being
// usable during the edit can still be completed or cancelled.
bool Screen::CompleteEdit(const char* name, bool cancelled)
{
    Widget* widget = FindWidget(name);
    if (!widget || widget->GetKind() != WidgetKind::EditText || !widget->capturing) return false;
    widget->FireEditComplete(cancelled);
    return true;
}

// True only when the widget exists, is of the Custom kind and its FireInput returned true.
bool Screen::SendWidgetEvent(const char* name, const Plat::InputEvent& event)
{
    Widget* widget = FindWidget(name);
    return widget && widget->GetKind() == WidgetKind::Custom && widget->FireInput(event);
}

void Screen::NotifyActivate(bool active)
{
    // Its movies start from their first frame, before the screen fills them.
    if (active) {
        for (Widget* widget : m_order) {
            SwfMovie* swf = widget->GetSwfMovie();
            if (swf && swf->GetPlayer()) swf->GetPlayer()->Rewind();
        }
    }
    if (m_onActivate) m_onActivate(this, active);
}

// The screen's own handler runs first, then the widgets'. The screen object must outlive the call
// even if a handler unloads it, since m_updateOrder is written after the loop; Retire sees to that
// while m_busy is above zero.
void Screen::NotifyUpdate(float timeStep, bool firstUpdate, bool topMost)
{
    if (m_onUpdate) m_onUpdate(this, timeStep, firstUpdate, topMost);
    // In the order of their names as they stand now, each looked up at its
    // turn: a handler may add, remove or rename widgets or unload the screen.
    // The names (and while no widget changed, the widgets they name) are
    // kept from the last update; taken out meanwhile, so that an update
    // started by a handler makes its own.
    UpdateOrder order = std::move(m_updateOrder);
    if (order.version != m_widgetsVersion) {
        order.names.clear();
        order.widgets.clear();
        for (const auto& entry : m_widgets) {
            order.names.push_back(entry.first);
            order.widgets.push_back(entry.second.get());
        }
        order.version = m_widgetsVersion;
    }
    for (size_t i = 0; i < order.names.size(); ++i) {
        if (m_manager && !m_manager->IsLoaded(this)) break; // unloaded by a handler
        // Example: the order was built at version 7 and the second widget's handler removes the
        // fourth, making it 8. From the third on, each name is looked up, the fourth is not found
        // and is skipped. A widget added meanwhile waits for the next update, which rebuilds the
        // list.
        Widget* widget = m_widgetsVersion == order.version ? order.widgets[i] : FindWidget(order.names[i].c_str());
        if (widget) widget->FireUpdate(timeStep);
    }
    m_updateOrder = std::move(order);
}

// Empty when there is no fault. For a screen Main with the fault "its file does not parse" it
// reads: Screen 'Main' did not load (its file does not parse); Escape leaves it.
std::u16string Screen::GetLoadFaultNotice() const
{
    if (m_loadFault.empty()) return {};
    return Win::Utf8ToUtf16("Screen '" + m_name + "' did not load (" + m_loadFault + "); Escape leaves it.");
}

bool Screen::NotifyInput(const Plat::InputEvent& event)
{
    return m_onInput ? m_onInput(this, event) : false;
}

void Screen::NotifyTopMost(bool topMost)
{
    if (m_onTopMost) m_onTopMost(this, topMost);
}

bool Screen::NotifyToolTip(const char* toolTipName, const char* widgetName, bool show)
{
    return m_onToolTip && m_onToolTip(this, toolTipName, widgetName, show);
}

// --------------------------------------------------------- ScreenManager

ScreenManager& ScreenManager::i()
{
    static ScreenManager manager;
    return manager;
}

ScreenManager::ScreenManager() = default;

ScreenManager::~ScreenManager()
{
    Shutdown();
}

// A second call is refused until Shutdown has run, and a refused call changes no settings. The two
// proxies are kept as plain pointers, which Shutdown drops without destroying them.
bool ScreenManager::Initialize(RenderProxy* renderProxy, SoundProxy* soundProxy, const char* artFolder, bool flag,
                               const char* language, bool useTextureGlyphs)
{
    if (m_initialized) {
        dbTracef("UI -- ScreenManager already initialized");
        return false;
    }
    if (!renderProxy || !soundProxy) {
        dbTracef("UI -- ScreenManager needs a render proxy and a sound proxy");
        return false;
    }
    m_renderProxy = renderProxy;
    m_soundProxy = soundProxy;
    m_artFolder = artFolder ? artFolder : "";
    m_flag = flag;
    m_language = language ? language : "";
    m_useTextureGlyphs = useTextureGlyphs;
    m_initialized = true;
    return true;
}

void ScreenManager::Shutdown()
{
    UnloadAllScreens();
    // UnloadAllScreens leaves queued "deactivate all" entries in place, so the queue still has to
    // be emptied here.
    m_pending.clear();
    m_appInput.clear();
    m_leaveFailed = nullptr;
    m_renderProxy = nullptr;
    m_soundProxy = nullptr;
    m_artFolder.clear();
    m_language.clear();
    m_flag = false;
    m_useTextureGlyphs = false;
    m_overrideClear = false;
    m_overrideColour = 0;
    m_topMost = true;
    m_drawCount = 0;
    for (WidgetRef& lock : m_locks) lock = {};
    m_hovered = {};
    m_pointerKnown = false;
    m_pointer = {};
    m_toolTip = {};
    m_toolTipRest = 0.0f;
    m_newScreenCount = 0;
    m_initialized = false;
}

// Binding a name again replaces its callback but keeps its position in the list; a new name goes
// to the end. A null name counts as the empty one, here and in UnbindInput.
void ScreenManager::BindInput(const char* name, AppInputCallback callback)
{
    const std::string key = name ? name : "";
    for (auto& entry : m_appInput) {
        if (entry.first == key) {
            entry.second = std::move(callback);
            return;
        }
    }
    m_appInput.emplace_back(key, std::move(callback));
}

bool ScreenManager::UnbindInput(const char* name)
{
    const std::string key = name ? name : "";
    const auto it =
        std::find_if(m_appInput.begin(), m_appInput.end(), [&](const auto& entry) { return entry.first == key; });
    if (it == m_appInput.end()) return false;
    m_appInput.erase(it);
    return true;
}

uint32_t ScreenManager::GetClearColour() const
{
    return m_overrideClear ? m_overrideColour : 0xFF000000u;
}

void ScreenManager::SetOverrideClearColour(bool enable, uint32_t colour)
{
    m_overrideClear = enable;
    m_overrideColour = colour;
}

void ScreenManager::SetTopMost(bool topMost)
{
    if (m_topMost == topMost) return;
    m_topMost = topMost;
    // The size is read again on each pass, because a handler may unload screens and so shorten
    // m_active.
    for (size_t i = 0; i < m_active.size(); ++i) m_active[i].screen->NotifyTopMost(topMost);
}

// The screen is entered in m_screens before its file is read, so it can be found by name while it
// is built and in OnCreate. A file that fails does not fail the call: the screen is returned with
// its load fault set. It is not active yet; that takes ActivateScreen and a Flush.
Screen* ScreenManager::CreateScreen(const char* name, ScreenImpl* impl)
{
    if (!name || !*name) {
        dbTracef("UI -- CreateScreen without a name");
        return nullptr;
    }
    if (m_screens.count(name)) {
        dbTracef("UI -- Screen '%s' already exists", name);
        return nullptr;
    }
    auto screen = std::make_unique<Screen>(name, this);
    Screen* raw = screen.get();
    m_screens.emplace(name, std::move(screen));
    // The screen's layout first: the form binds to the widgets it made.
    std::string fault;
    LoadScreenFile(*raw, ScreenFilePath(name).c_str(), &fault);
    raw->SetLoadFault(std::move(fault));
    if (impl) impl->OnCreate(raw);
    return raw;
}

Screen* ScreenManager::FindScreen(const char* name) const
{
    if (!name) return nullptr;
    auto it = m_screens.find(name);
    return it == m_screens.end() ? nullptr : it->second.get();
}

// Options gives DATA:Art/UI/Screens/Options.lua. A name with a slash, backslash, colon or two dots
// in a row gives an empty path, which keeps reads inside the folder; LoadScreenFile then builds
// nothing, so such a screen starts without widgets.
std::string ScreenManager::ScreenFilePath(const char* name)
{
    if (!name || !*name) return {};
    const std::string text = name;
    if (text.find_first_of("/\\:") != std::string::npos || text.find("..") != std::string::npos) return {};
    return "DATA:Art/UI/Screens/" + text + ".lua";
}

Screen* ScreenManager::LoadScreen(const char* name)
{
    if (!name || !*name) return nullptr;
    if (Screen* screen = FindScreen(name)) return screen;
    return CreateScreen(name, nullptr);
}

// Names run $new1, $new2 and so on. The loop passes over names already loaded, and the counter
// starts again only after Shutdown.
Screen* ScreenManager::LoadNewScreen()
{
    std::string name;
    do {
        name = "$new" + std::to_string(++m_newScreenCount);
    } while (FindScreen(name.c_str()));
    return CreateScreen(name.c_str(), nullptr);
}

bool ScreenManager::RenameScreen(Screen* screen, const char* name)
{
    if (!screen || !name || !*name) return false;
    auto it = std::find_if(m_screens.begin(), m_screens.end(),
                           [screen](const auto& entry) { return entry.second.get() == screen; });
    if (it == m_screens.end()) {
        screen->m_name = name; // not one of ours (any more)
        return true;
    }
    // Must come before the test for a taken name, which would otherwise find the screen's own
    // entry and refuse.
    if (screen->m_name == name) return true;
    if (m_screens.count(name)) {
        dbTracef("UI -- Cannot rename screen '%s' to '%s': the name is taken", screen->m_name.c_str(), name);
        return false;
    }
    const std::string old = screen->m_name;
    // The node moves with its Screen object unchanged, so the pointers in m_active stay valid.
    // Only records that hold the name, updated below, need to follow.
    auto node = m_screens.extract(it);
    node.key() = name;
    m_screens.insert(std::move(node));
    screen->m_name = name;
    // Queued changes and remembered widgets follow the screen.
    for (Change& change : m_pending) {
        if (!change.all && change.name == old) change.name = name;
    }
    for (WidgetRef* ref : {&m_locks[0], &m_locks[1], &m_hovered}) {
        if (ref->screen == old) ref->screen = name;
    }
    if (m_toolTip.screen == old) m_toolTip.screen = name;
    return true;
}

// Only queues the change. The screen must exist now, and Flush looks it up again because it may be
// unloaded in between.
bool ScreenManager::ActivateScreen(const char* name, int32_t type)
{
    if (!FindScreen(name)) {
        dbTracef("UI -- ActivateScreen: no screen '%s'", name ? name : "");
        return false;
    }
    m_pending.push_back({name, true, type, false});
    return true;
}

// The name is not checked here; Flush passes over a screen that is unknown or not active.
void ScreenManager::DeactivateScreen(const char* name)
{
    if (!name) return;
    m_pending.push_back({name, false, 0, false});
}

// Affects only what is active when Flush reaches this entry. With activate A, deactivate all,
// activate B queued, A is activated and deactivated again, and B stays active.
void ScreenManager::DeactivateAllScreens()
{
    m_pending.push_back({"", false, 0, true});
}

std::vector<ScreenManager::Active>::const_iterator ScreenManager::FindActive(const std::string& name) const
{
    return std::find_if(m_active.begin(), m_active.end(), [&](const Active& a) { return a.screen->GetName() == name; });
}

bool ScreenManager::IsScreenActive(const char* name) const
{
    return name && FindActive(name) != m_active.end();
}

int32_t ScreenManager::GetActivationType(const char* name) const
{
    if (!name) return -1;
    auto it = FindActive(name);
    return it == m_active.end() ? -1 : it->type;
}

std::vector<std::string> ScreenManager::GetActiveScreenNames() const
{
    std::vector<std::string> names;
    for (const Active& a : m_active) names.push_back(a.screen->GetName());
    return names;
}

// A negative type counts every active screen: with types 0, 0 and 1 active, 0 gives 2 and -1 gives
// 3.
int32_t ScreenManager::CountActiveScreens(int32_t type) const
{
    return static_cast<int32_t>(std::count_if(m_active.begin(), m_active.end(),
                                              [type](const Active& a) { return type < 0 || a.type == type; }));
}

// Compares addresses without reading through the pointer, so it may be asked about a screen that
// has already been destroyed.
bool ScreenManager::IsLoaded(const Screen* screen) const
{
    for (const auto& entry : m_screens) {
        if (entry.second.get() == screen) return true;
    }
    return false;
}

Screen* ScreenManager::GetCurrentScreen() const
{
    return m_active.empty() ? nullptr : m_active.back().screen;
}

// Takes effect at once and does not call NotifyActivate(false), unlike a deactivation through
// Flush. The screen's queued changes go too, so a later screen of the same name does not inherit
// them.
void ScreenManager::UnloadScreen(const char* name)
{
    if (!name) return;
    auto it = m_screens.find(name);
    if (it == m_screens.end()) return;
    const std::string key = name; // `name` may be the screen's own
    Screen* screen = it->second.get();
    std::erase_if(m_active, [screen](const Active& a) { return a.screen == screen; });
    std::erase_if(m_pending, [&](const Change& c) { return !c.all && c.name == key; });
    ForgetScreen(key);
    // Ownership leaves the map before the entry is erased, so code run while the screen is
    // destroyed no longer finds it loaded.
    std::unique_ptr<Screen> gone = std::move(it->second);
    m_screens.erase(it);
    Retire(std::move(gone));
}

void ScreenManager::UnloadAllScreens()
{
    m_active.clear();
    std::erase_if(m_pending, [](const Change& c) { return !c.all; });
    for (auto& entry : m_screens) {
        ForgetScreen(entry.first);
        Retire(std::move(entry.second));
    }
    m_screens.clear();
}

void ScreenManager::ForgetScreen(const std::string& name)
{
    for (WidgetRef* ref : {&m_locks[0], &m_locks[1], &m_hovered}) {
        if (ref->screen == name) *ref = {};
    }
    // The tooltip of a screen that goes is gone with it: nobody to ask to
    // hide it.
    if (m_toolTip.screen == name) {
        m_toolTip = {};
        m_toolTipRest = 0.0f;
    }
}

// Called by Screen::RemoveWidget once the widget is out of the screen's own lists, so from here on
// only this pointer owns it.
void ScreenManager::RetireWidget(std::unique_ptr<Widget> widget)
{
    if (!widget) return;
    // Proxies let go now; the object waits while a handler may run on it.
    widget->ReleaseProxies();
    if (m_busy > 0) {
        m_retiredWidgets.push_back(std::move(widget));
    } else {
        widget.reset();
    }
}

void ScreenManager::Retire(std::unique_ptr<Screen> screen)
{
    // Inside a handler the screen may be the one running: it dies once the
    // outermost call of the manager returns.
    if (m_busy > 0) {
        m_retired.push_back(std::move(screen));
    } else {
        screen.reset();
    }
}

// Scopes nest through the m_busy count: with one inside another it goes 1, 2, 1, 0, and parked
// objects are destroyed only at 0.
ScreenManager::BusyScope::BusyScope(ScreenManager& manager) : m_manager(manager)
{
    ++m_manager.m_busy;
}

ScreenManager::BusyScope::~BusyScope()
{
    if (--m_manager.m_busy == 0) {
        // Destroying a screen may run code that unloads more: take turns.
        while (!m_manager.m_retired.empty()) {
            std::vector<std::unique_ptr<Screen>> retired;
            // Swapping into a local leaves m_retired empty and usable while the destructors run,
            // and the loop picks up what they add.
            retired.swap(m_manager.m_retired);
            retired.clear();
        }
        m_manager.m_retiredWidgets.clear();
    }
}

void ScreenManager::Flush()
{
    const BusyScope busy(*this);
    // Handlers run by this flush may queue more changes; they wait for the
    // next flush, as they would had they come a moment later.
    std::vector<Change> changes;
    changes.swap(m_pending);
    for (const Change& change : changes) {
        if (change.all) {
            std::vector<Active> leaving;
            // m_active is emptied before the first handler runs, so handlers see no active screen.
            // They are told from the top screen down.
            leaving.swap(m_active);
            for (auto it = leaving.rbegin(); it != leaving.rend(); ++it) {
                // An earlier handler of this loop may have unloaded it.
                if (IsLoaded(it->screen)) it->screen->NotifyActivate(false);
            }
            continue;
        }
        Screen* screen = FindScreen(change.name.c_str());
        if (!screen) continue; // unloaded since it was asked
        auto it =
            std::find_if(m_active.begin(), m_active.end(), [screen](const Active& a) { return a.screen == screen; });
        if (change.activate) {
            // Activating an active screen only brings it to the top.
            const bool wasActive = it != m_active.end();
            if (wasActive) m_active.erase(it);
            // With A and B active, activating A with type 2 gives B, A: A is on top with its new
            // type and hears nothing, as it was active already.
            m_active.push_back({screen, change.type, false});
            if (!wasActive) screen->NotifyActivate(true);
        } else if (it != m_active.end()) {
            // The list is changed before the handler is called: the handler sees the new state,
            // and it may alter m_active, after which the iterator could not be used.
            m_active.erase(it);
            screen->NotifyActivate(false);
        }
    }
    ValidateLocks();
}

} // namespace UI

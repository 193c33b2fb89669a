// Custom lists: rows made from the screen file's row templates, their
// sub-item widgets named by row index and kept in step with the rows, and
// the row items that bind proxies to a row's sub-items.
#include "Engine/Debug/Debug.h"
#include "Engine/UI/ScreenManager.h"
#include "Engine/UI/Widget.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace UI {

namespace {

// Row tops are multiples of rowHeight below the list's top: with top 0.2 and rowHeight 0.05, row 3
// spans 0.35 to 0.40. Nothing clips a row that falls below the list's bottom edge.
Rect2f RowRect(const Widget& list, size_t index)
{
    const float top = list.rect.top + list.rowHeight * static_cast<float>(index);
    return {list.rect.left, list.rect.right, top, top + list.rowHeight};
}

// A rectangle given as fractions of the row.
Rect2f InRow(const Rect2f& row, const Rect2f& part)
{
    const float width = row.right - row.left;
    const float height = row.bottom - row.top;
    // With a row from 0.1 to 0.5 across, a part whose left is 0.25 starts at 0.1 + 0.25 * 0.4 =
    // 0.2. The braces follow Rect2f's order: left, right, top, bottom.
    return {row.left + part.left * width, row.left + part.right * width, row.top + part.top * height,
            row.top + part.bottom * height};
}

// The first template of that name wins. The result points into list.rowTemplates, so it holds only
// while that vector is unchanged.
const RowTemplate* FindTemplate(const Widget& list, const std::string& name)
{
    for (const RowTemplate& row : list.rowTemplates) {
        if (row.name == name) return &row;
    }
    return nullptr;
}

// Takes a null row, so FindTemplate's result can be passed on without a test.
const WidgetLayout* FindPart(const RowTemplate* row, const std::string& name)
{
    if (!row) return nullptr;
    for (const WidgetLayout& layout : row->items) {
        if (layout.name == name) return &layout;
    }
    return nullptr;
}

// Places the parts of one row from its template's fractions. Widgets are found by the row's
// current index, so their names must match it already. A part the template lacks, such as one
// added by BindPart, keeps the rectangle it has.
void LayOutRow(Screen& screen, Widget& list, size_t index)
{
    const ListItem& item = list.items[index];
    const RowTemplate* row = FindTemplate(list, item.name);
    for (const std::string& part : item.parts) {
        Widget* widget =
            screen.FindWidget(CustomListBox::SubItemName(list.GetName(), static_cast<int32_t>(index), part).c_str());
        const WidgetLayout* layout = FindPart(row, part);
        if (widget && layout) widget->SetRectangle(InRow(RowRect(list, index), layout->rect));
    }
}

// The rows were reordered (row i was row oldIndex[i]): their sub-items take
// the names of their new indices, through names no row has, and move to
// their new places.
void Renumber(Screen& screen, Widget& list, const std::vector<size_t>& oldIndex)
{
    const std::string& name = list.GetName();
    // Renaming straight to the final names would collide: when rows 0 and 1 swap, "list/0/x" wants
    // "list/1/x" while the other row's widget still holds it. The '~' keeps parked names apart,
    // since a row index never prints one.
    auto parked = [&name](size_t old, const std::string& part) {
        return name + "/~" + std::to_string(old) + "/" + part;
    };
    // list.items is in its new order here while the widgets still carry their old indices. This
    // pass has to finish for the whole list before the next one hands out final names.
    for (size_t i = 0; i < list.items.size(); ++i) {
        for (const std::string& part : list.items[i].parts) {
            screen.RenameWidget(CustomListBox::SubItemName(name, static_cast<int32_t>(oldIndex[i]), part),
                                parked(oldIndex[i], part));
        }
    }
    for (size_t i = 0; i < list.items.size(); ++i) {
        for (const std::string& part : list.items[i].parts) {
            screen.RenameWidget(parked(oldIndex[i], part),
                                CustomListBox::SubItemName(name, static_cast<int32_t>(i), part));
        }
        // Comes after the row's renames, because LayOutRow looks the widgets up by their new
        // names.
        LayOutRow(screen, list, i);
    }
}

// Removes the row's widgets but leaves the row itself in list.items. Callers run it before they
// erase the row, since the widget names are built from the row's index and its parts.
void RemoveParts(Widget& list, size_t index)
{
    Screen* screen = list.GetScreen();
    if (!screen) return;
    for (const std::string& part : list.items[index].parts) {
        screen->RemoveWidget(CustomListBox::SubItemName(list.GetName(), static_cast<int32_t>(index), part).c_str());
    }
}

} // namespace

// ------------------------------------------------------ CustomListBoxItem

void CustomListBoxItem::RegisterProxy(const char* name, WidgetProxy* proxy)
{
    // Registering binds nothing by itself. Null or empty names and null proxies are dropped
    // silently, and a name given twice is stored twice.
    if (!name || !*name || !proxy) return;
    m_proxies.emplace_back(name, proxy);
}

// ---------------------------------------------------------- CustomListBox

CustomListBox::CustomListBox() = default;

CustomListBox::CustomListBox(Screen* screen, const char* widgetName)
{
    // The result of Bind is not reported; the methods below test GetWidget and answer with false,
    // 0 or a null value when there is no widget.
    Bind(screen, widgetName);
}

CustomListBox::~CustomListBox() = default;

// The one place that forms a sub-item's widget name: list "scores", row 2, part "name" gives
// "scores/2/name". Creating, finding, renaming and removing parts all rely on this form.
std::string CustomListBox::SubItemName(const std::string& list, int32_t index, const std::string& subItem)
{
    return list + "/" + std::to_string(index) + "/" + subItem;
}

// Needs a bound widget when a row item exists, as GetWidget is used untested. Bind also puts the
// row item back at row 0, so an index set earlier has to be set again.
void CustomListBox::HookAdaptors()
{
    // A row item made for an earlier binding follows the list anew.
    if (m_oldItem) m_oldItem->Bind(GetWidget()->GetScreen(), GetWidget()->GetName().c_str());
}

// Appends a row and returns its index, which is the old row count. An unknown or null template
// name, or a list without a screen, still gives a row, only one without parts; `final` has no
// effect.
int32_t CustomListBox::AddItem(const char* templateName, bool final)
{
    (void) final;
    Widget* list = GetWidget();
    if (!list) return LBI_Null;
    const size_t index = list->items.size();
    ListItem item;
    item.name = templateName ? templateName : "";
    Screen* screen = list->GetScreen();
    if (const RowTemplate* row = FindTemplate(*list, item.name); row && screen) {
        for (const WidgetLayout& layout : row->items) {
            const std::string name = SubItemName(list->GetName(), static_cast<int32_t>(index), layout.name);
            Widget* part = screen->CreateWidget(name.c_str(), layout.kind);
            if (!part) {
                dbTracef("UI -- Row %zu of list '%s': '%s' is taken by a widget of another kind", index,
                         list->GetName().c_str(), name.c_str());
                // The name stays out of item.parts, so later renames and removals of this row
                // leave the other widget alone.
                continue;
            }
            ApplyLayout(*part, layout);
            // Inside the list's group, or inside a group of the same row.
            part->parentName = layout.parent.empty()
                                   ? list->GetName()
                                   : SubItemName(list->GetName(), static_cast<int32_t>(index), layout.parent);
            item.parts.push_back(layout.name);
        }
    }
    // The row has to be in the list before LayOutRow, which reads list->items[index].
    list->items.push_back(std::move(item));
    if (screen) LayOutRow(*screen, *list, index);
    return static_cast<int32_t>(index);
}

void CustomListBox::DeleteAllItems()
{
    Widget* list = GetWidget();
    if (!list) return;
    // A handler run by a proxy's unbinding may add rows: take them all out
    // of the list first.
    for (size_t i = 0; i < list->items.size(); ++i) RemoveParts(*list, i);
    // Cleared only after the widgets are gone, because RemoveParts takes their names from the
    // rows.
    list->items.clear();
    list->selected = LBI_Null;
}

// Removes one row with its widgets, then closes the gap in both the selection and the widget
// names. A bad index changes nothing and gives false.
bool CustomListBox::DeleteItem(int32_t index)
{
    Widget* list = GetWidget();
    if (!list || index < 0 || static_cast<size_t>(index) >= list->items.size()) return false;
    RemoveParts(*list, static_cast<size_t>(index));
    list->items.erase(list->items.begin() + index);
    // The selection stays with its row: with row 4 selected, deleting row 2 makes it 3, deleting
    // row 4 clears it, and deleting row 6 leaves it.
    if (list->selected == index) {
        list->selected = LBI_Null;
    } else if (list->selected > index) {
        --list->selected;
    }
    if (Screen* screen = list->GetScreen()) {
        std::vector<size_t> oldIndex(list->items.size());
        // Rows from the deleted one on came from one place further down: deleting row 1 of four
        // gives {0, 2, 3}.
        for (size_t i = 0; i < oldIndex.size(); ++i) oldIndex[i] = i < static_cast<size_t>(index) ? i : i + 1;
        Renumber(*screen, *list, oldIndex);
    }
    return true;
}

int32_t CustomListBox::GetItemCount() const
{
    const Widget* list = GetWidget();
    return list ? static_cast<int32_t>(list->items.size()) : 0;
}

bool CustomListBox::SetItemData(int32_t index, int32_t data)
{
    Widget* list = GetWidget();
    if (!list || index < 0 || static_cast<size_t>(index) >= list->items.size()) return false;
    list->items[static_cast<size_t>(index)].data = data;
    return true;
}

// NULLITEMDATA also answers a missing list or a bad index, so a row that stores that very value
// can't be told apart from those cases.
int32_t CustomListBox::GetItemData(int32_t index) const
{
    const Widget* list = GetWidget();
    if (!list || index < 0 || static_cast<size_t>(index) >= list->items.size()) return NULLITEMDATA;
    return list->items[static_cast<size_t>(index)].data;
}

// Gives the lowest matching index when several rows hold the same data.
int32_t CustomListBox::FindItemData(int32_t data) const
{
    const Widget* list = GetWidget();
    if (!list) return LBI_Null;
    for (size_t i = 0; i < list->items.size(); ++i) {
        if (list->items[i].data == data) return static_cast<int32_t>(i);
    }
    return LBI_Null;
}

int32_t CustomListBox::GetSelectedIndex() const
{
    const Widget* list = GetWidget();
    return list ? list->selected : LBI_Null;
}

// LBI_Null is accepted and clears the selection; another index outside the rows is refused and the
// old selection stays. No selection handler is called from here.
bool CustomListBox::SelectItem(int32_t index)
{
    Widget* list = GetWidget();
    if (!list) return false;
    if (index != LBI_Null && (index < 0 || static_cast<size_t>(index) >= list->items.size())) return false;
    list->selected = index;
    return true;
}

// `less` receives the data values of two rows, not their indices, and must be a strict weak
// ordering, as std::stable_sort requires. Rows that compare equal keep their order.
void CustomListBox::SortItems(const std::function<bool(int32_t a, int32_t b)>& less)
{
    Widget* list = GetWidget();
    if (!list || !less) return;
    std::vector<size_t> order(list->items.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    // Sorting indices leaves the rows in place for the comparisons and yields the old-index table
    // Renumber needs: data 30, 10, 20 gives order {1, 2, 0}.
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return less(list->items[a].data, list->items[b].data); });
    std::vector<ListItem> sorted;
    sorted.reserve(order.size());
    int32_t selected = LBI_Null;
    for (size_t i = 0; i < order.size(); ++i) {
        sorted.push_back(std::move(list->items[order[i]]));
        // The selection follows its row: in that example, selected row 0 becomes row 2.
        if (static_cast<int32_t>(order[i]) == list->selected) selected = static_cast<int32_t>(i);
    }
    list->items = std::move(sorted);
    list->selected = selected;
    // Runs after the sorted rows are stored, since Renumber reads list->items in the new order.
    if (Screen* screen = list->GetScreen()) Renumber(*screen, *list, order);
}

// The callback goes to the bound widget, registered with this object as its owner argument.
// Without a widget it is not kept for later, so bind the list first.
bool CustomListBox::BindListBoxSelChanged(Widget::SelChangedCallback callback)
{
    Widget* list = GetWidget();
    if (!list) return false;
    list->AddSelChanged(this, std::move(callback));
    return true;
}

bool CustomListBox::BindListBoxItemActivated(Widget::ItemActivatedCallback callback)
{
    Widget* list = GetWidget();
    if (!list) return false;
    list->AddItemActivated(this, std::move(callback));
    return true;
}

// Binds the item's proxies to the widgets of the row that has this index now. False can also mean
// that some proxies failed while the others are bound; an item without proxies gives true.
bool CustomListBox::BindCustomItem(int32_t index, CustomListBoxItem* item)
{
    Widget* list = GetWidget();
    if (!list || !item || !list->GetScreen() || index < 0 || static_cast<size_t>(index) >= list->items.size())
        return false;
    bool all = true;
    for (const auto& [name, proxy] : item->GetProxies()) {
        // Bind stands before `&& all` so that one failure doesn't stop the remaining proxies from
        // being bound.
        all = proxy->Bind(list->GetScreen(), SubItemName(list->GetName(), index, name).c_str()) && all;
    }
    return all;
}

// Made on first use and owned by the list box, so callers must not delete it. Without a widget it
// is returned unbound, and HookAdaptors binds it later.
CustomListBoxItemOld* CustomListBox::GetOldCustomItem()
{
    if (!m_oldItem) {
        m_oldItem = std::make_unique<CustomListBoxItemOld>();
        if (Widget* list = GetWidget()) m_oldItem->Bind(list->GetScreen(), list->GetName().c_str());
    }
    return m_oldItem.get();
}

void CustomListBox::SetRowHeight(float height)
{
    Widget* list = GetWidget();
    // Written as a negated range so that NaN, which fails both comparisons, is refused too.
    if (!list || !(height > 0.0f && height <= 1.0f)) return;
    list->rowHeight = height;
    if (Screen* screen = list->GetScreen()) {
        for (size_t i = 0; i < list->items.size(); ++i) LayOutRow(*screen, *list, i);
    }
}

// --------------------------------------------------- CustomListBoxItemOld

CustomListBoxItemOld::CustomListBoxItemOld(Screen* screen, const char* listName, int32_t index)
{
    // The index is set after Bind, because Bind resets it to 0.
    if (Bind(screen, listName)) SetItemIndex(index);
}

// With a manager the screen is looked up by name on each call, so no pointer to it is kept. A
// screen without a manager is held by plain pointer and must outlive its use here. Callers handle
// a null result.
Screen* CustomListBoxItemOld::ResolveScreen() const
{
    if (m_manager) return m_manager->FindScreen(m_screenName.c_str());
    return m_looseScreen;
}

// Refused arguments leave an earlier binding as it was. On success the item starts at row 0 and
// the parts registered so far are bound at once.
bool CustomListBoxItemOld::Bind(Screen* screen, const char* listName)
{
    if (!screen || !listName || !*listName) {
        dbTracef("UI -- A list row needs a screen and a list name");
        return false;
    }
    m_manager = screen->GetManager();
    m_screenName = screen->GetName();
    m_looseScreen = m_manager ? nullptr : screen;
    m_list = listName;
    m_index = 0;
    BindParts();
    return true;
}

// A negative index unbinds the registered parts; they are bound again when a valid index is set.
void CustomListBoxItemOld::SetItemIndex(int32_t index)
{
    m_index = index;
    BindParts();
}

void CustomListBoxItemOld::BindParts()
{
    Screen* screen = ResolveScreen();
    for (const auto& [name, part] : m_parts) {
        if (screen && m_index >= 0) {
            BindPart(*screen, name, *part);
        } else {
            part->Unbind();
        }
    }
}

// Callers make sure that m_index is not negative, which the cast to size_t below depends on.
void CustomListBoxItemOld::BindPart(Screen& screen, const std::string& name, WidgetProxy& part)
{
    const std::string widgetName = CustomListBox::SubItemName(m_list, m_index, name);
    // Bound already (the row moved and its parts were renamed with it): a
    // new binding would drop the part's handlers.
    const bool same = part.IsBound() && part.GetWidgetName() == widgetName && screen.FindWidget(widgetName.c_str());
    // A part that is bound already skips Bind but still goes on to the check that it belongs to
    // the row.
    if (!same && !part.Bind(&screen, widgetName.c_str())) return;
    // A part the row's template lacks was made by this binding: it joins the
    // row, so that deleting or sorting rows renames and removes it with its
    // row (its proxies stay with it) and hiding the list hides it.
    Widget* list = screen.FindWidget(m_list.c_str());
    // An index beyond the last row may still bind its part, but there is no row for it to join.
    if (!list || list->GetKind() != WidgetKind::CustomListBox || static_cast<size_t>(m_index) >= list->items.size())
        return;
    std::vector<std::string>& parts = list->items[static_cast<size_t>(m_index)].parts;
    // Each name may stand in parts just once: Renumber renames a widget per entry, and a second
    // entry would look for a name already given up.
    if (std::find(parts.begin(), parts.end(), name) != parts.end()) return;
    parts.push_back(name);
    Widget* widget = screen.FindWidget(widgetName.c_str());
    // A parent set by AddItem from the template is kept; only a widget without one goes under the
    // list.
    if (widget && widget->parentName.empty()) widget->parentName = m_list;
}

// Keeps the part by plain pointer for later rebinding, so it must live as long as this item uses
// it. Registered before the item has a screen, it waits for Bind.
void CustomListBoxItemOld::RegisterSubItemInternal(const char* name, WidgetProxy* part)
{
    if (!name || !*name || !part) return;
    m_parts.emplace_back(name, part);
    Screen* screen = ResolveScreen();
    if (screen && m_index >= 0) BindPart(*screen, name, *part);
}

// The first part registered under the name is returned, bound or not.
WidgetProxy* CustomListBoxItemOld::GetSubItem(const char* name) const
{
    if (!name) return nullptr;
    for (const auto& [registered, part] : m_parts) {
        if (registered == name) return part;
    }
    return nullptr;
}

// A one-time binding: the proxy isn't recorded in m_parts, so SetItemIndex doesn't move it to
// another row, and the widget isn't added to the row's parts.
bool CustomListBoxItemOld::BindSubItem(WidgetProxy& proxy, const char* name)
{
    Screen* screen = ResolveScreen();
    if (!screen || !name || !*name || m_index < 0) return false;
    return proxy.Bind(screen, CustomListBox::SubItemName(m_list, m_index, name).c_str());
}

} // namespace UI

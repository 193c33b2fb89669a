#pragma once
// Linking entries that name their targets: the child entries of a motion
// (MotionTree::ResolveChildren) and the sub-action entries of an action
// (ActionSlotList::ResolveSubActions) are filled by name while a file is
// read and linked once everything is read.
//
// LinkByName walks the owner's entries in order. A linked entry stays as it
// is. An unlinked one is looked up by its name in the list: not found, it is
// removed silently and the entry that moves into its place is examined
// next; found but refused by the owner's link operation (a link that would
// close a cycle), it is removed with the warning `refused` on channel ANIM,
// filled with the entry's name and the owner's name.
//
// Owner provides the five operations passed in; List provides Find (name
// key, -1 when none) and Get (index).
//
// AnyReachable walks the nodes reached from a start through its links,
// each node once however many paths lead to it (a chain of groups that
// each name the next one twice has exponentially many paths), and answers
// whether `visit` said true for one of them; the walk stops there.
// `links(node, push)` calls push for each linked successor. Order of
// visiting is not part of the contract.
//
// Main thread only.
#include "Engine/Debug/Debug.h"
#include "Engine/Util/Dictionary.h"

#include <cstdint>
#include <set>
#include <vector>

template <class Owner, class Target, class List>
void LinkByName(Owner& owner, const List& list, int32_t (Owner::*count)() const,
                const Target* (Owner::*linked)(int32_t) const, Dictionary::Key (Owner::*name)(int32_t) const,
                bool (Owner::*link)(int32_t, const Target*), void (Owner::*remove)(int32_t), const char* refused)
{
    int32_t j = 0;
    while (j < (owner.*count)()) {
        if ((owner.*linked)(j)) {
            ++j;
            continue;
        }
        const Dictionary::Key key = (owner.*name)(j);
        const int32_t found = list.Find(key);
        if (found >= 0 && (owner.*link)(j, list.Get(found))) {
            ++j;
            continue;
        }
        if (found >= 0) {
            const char* entryName = NameFromKey(key);
            const char* ownerName = NameFromKey(owner.GetName());
            dbWarningf(DB_CODE("ANIM"), refused, entryName ? entryName : "", ownerName ? ownerName : "");
        }
        (owner.*remove)(j); // the next entry moves into place j
    }
}

template <class Node, class Links, class Visit>
bool AnyReachable(const Node& start, Links links, Visit visit)
{
    if (visit(start)) return true;
    std::vector<const Node*> pending;
    auto push = [&pending](const Node* next) {
        if (next) pending.push_back(next);
    };
    links(start, push);
    if (pending.empty()) return false;  // a node without links allocates nothing
    std::set<const Node*> seen{&start}; // membership only
    while (!pending.empty()) {
        const Node* node = pending.back();
        pending.pop_back();
        if (!seen.insert(node).second) continue;
        if (visit(*node)) return true;
        links(*node, push);
    }
    return false;
}

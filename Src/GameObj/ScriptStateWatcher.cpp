/*
 * Holds one process-wide pointer to the registered watcher, null until Set; it owns nothing.
 */
#include "Src/GameObj/ScriptStateWatcher.h"

namespace {
ScriptStateWatcher* g_scriptStateWatcher = nullptr;
} // namespace

void ScriptStateWatcher::Set(ScriptStateWatcher* watcher)
{
    g_scriptStateWatcher = watcher;
}

ScriptStateWatcher* ScriptStateWatcher::Get()
{
    return g_scriptStateWatcher;
}

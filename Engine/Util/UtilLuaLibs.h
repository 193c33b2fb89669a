#pragma once
// The utility library's script libraries, by the names a script state
// registers them under (LuaConfig::RegisterLibrary). Each is a global
// library object that is in LuaLibMan from before main until exit in any
// program that uses its name.
//
// LUALIB_STATGRAPH   statistics graphs:
//   statgraph_show(on)               shows or hides the graphs (StatGraph::SetVisible)
//   statgraph_isshown() -> bool
//   statgraph_channel(name, on)      enables or disables the channel of that
//                                    (exact) name; a name no subsystem
//                                    created is left alone
//   statgraph_channelenabled(name) -> bool   false for an unknown name
// LUALIB_INVENTORY   the resource warehouse (nothing to list or flush while
//                    it is not set up):
//   inv_count() -> number            resources held, named and hidden
//   inv_list() -> { "Type: name (refs)", ... }   in Dump order: types by
//                                    name, resources by name; hidden ones
//                                    marked " hidden"
//   inv_flush() -> number            destroys the unreferenced resources
//                                    and returns how many went
//
// Arguments are checked as bindings check them: a wrong count or type ends
// the calling script with the binding library's error text.
extern const char* const LUALIB_STATGRAPH;
extern const char* const LUALIB_INVENTORY;

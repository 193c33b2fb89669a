#pragma once
// Effect definition files: every effect type is data in a Lua data file of
// the mod, one file per top-level effect, in the manager's definition folder
// ("DATA:ART/FX/" by default), named after the effect with ".lua". A file
// carries the whole tree: the effect itself and the sub-effects its
// properties name.
//
// Files are read through the sandboxed data loader (LuaConfigSave::LoadLua:
// no libraries, an instruction and a memory limit), then read as globals:
//
//   fxtypes = {                        -- "1", "2", ...: reading stops at
//     [1] = {                          -- the first number without a table
//       effect = "root",               -- "root" is the file's own effect;
//       fx = {                         -- "root>sparks", "root>a>b" its
//         style = "STYLE_COMBO",       -- sub-effects (lower case)
//         properties = {
//           property_00 = { name = "Fx1", type = "VARTYPE_STRING", value = "sparks" },
//           ...                        -- keys ignored when read
//         },
//       },
//     },
//   }
// or, for a single effect, a global table fx laid out as "fx" above.
//
// Styles: STYLE_SPRAY, STYLE_RING, STYLE_BEAM, STYLE_TRAIL, STYLE_COMBO,
// STYLE_LIGHT, STYLE_WEATHER (exact case; the index is the style number).
// Value types and their "value":
//   VARTYPE_FLOAT   number (narrowed to float)
//   VARTYPE_BOOL    number: 0 false, anything else true
//   VARTYPE_INT     number, truncated toward zero
//   VARTYPE_VECTOR3 { x, y, z }: exactly three numbers
//   VARTYPE_STRING  string of at most 4095 characters
//   VARTYPE_COLOUR  { R, G, B, A }: exactly four, truncated, low 8 bits
//   VARTYPE_ARRAY_TIMEFLOAT   { t0, v0, t1, v1, ... }: at least one number,
//                             an odd last number ignored
//   VARTYPE_ARRAY_TIMEVECTOR3 { entry_00 = { t, x, y, z }, entry_01 = ... }
//   VARTYPE_ARRAY_TIMECOLOUR  { entry_00 = { t, R, G, B, A }, ... }
// A number list is the numbers under "1", "2", ... up to the first gap.
//
// A broken entry is dropped alone; a property the type lacks or refuses
// keeps its default. Loading a type builds it from the entry of its name:
// the file's first entry for a top-level lookup, else the sub-effect's
// relative name in the file being read (root>s>u, then root>u), else the
// sub-effect's own file. A file that is being read already is refused (a
// sub-effect naming an ancestor's file would otherwise recurse without end),
// and so are names whose path or relative name would not fit their buffers.
//
// Saving writes the same layout back (numbers under numeric keys, property
// keys property_00 upward in table order); only plain file names are
// accepted, so a save never leaves the definition folder. Main thread only.
#include "Cross/FX/FXManager.h"
#include "Cross/FX/FXValue.h"

#include <cstddef>
#include <list>
#include <memory>
#include <string>
#include <vector>

class LuaConfig;

struct FXDefinitionProperty {
    std::string name;
    FXValue value;
};

struct FXDefinition {
    static constexpr int kStyleNone = 7;
    std::string name;
    int style = kStyleNone;
    std::vector<FXDefinitionProperty> properties;
};

using FXDefinitionList = std::list<FXDefinition>;

// The definition files being turned into types at the moment, innermost
// last, each with its path (the recursion guard compares paths).
struct FXDefinitionStack {
    static constexpr size_t kMaxDepth = 32;
    struct File {
        std::string path;
        FXDefinitionList entries;
    };
    std::vector<File> files;
};

namespace FXDefinitions {

constexpr size_t kMaxPath = 260;            // path buffer, terminator included
constexpr size_t kMaxRelativeName = 512;    // relative-name buffer, terminator included
constexpr size_t kMaxName = 256;            // name, style and type buffers
constexpr size_t kMaxString = 4096;         // string values
constexpr uint32_t kUsageCode = 0x46585553; // "FXUS"

// The folder, the name and ".lua" unless the name ends in it (any case).
// False, out empty, when the path would not fit its buffer.
bool MakePath(std::string& out, const char* folder, const char* name);

// Reads the file of the name (through the manager's folder). True when it
// yields at least one entry; the first carries the requested name.
bool ReadFile(const FXManager& manager, const char* name, FXDefinitionList& out, std::string* path = nullptr);
bool ReadFile(const char* folder, const char* name, FXDefinitionList& out, std::string* path = nullptr);
// Reads a loaded file's globals into entries.
bool Parse(LuaConfig& config, FXDefinitionList& out);
bool ReadEffect(LuaConfig& config, FXDefinition& entry);
bool ReadProperty(LuaConfig& config, std::string& name, FXValue& out);
bool ReadStyle(LuaConfig& config, int& out);
bool ReadValueType(LuaConfig& config, int& out);
bool ReadValue(LuaConfig& config, int kind, FXValue& out);

// "" for an index outside the tables.
const char* StyleName(int index);
const char* ValueTypeName(int index);

// The name of leaf below owner, relative to root: "root" when owner is root,
// else RelativeName(owner's parent) ">" leaf. False when it would not fit
// its buffer.
bool RelativeName(std::string& out, const FXManager::Type* owner, const FXManager::Type* root, const char* leaf);
// The entry search (letter case ignored, first match wins); end() for none.
FXDefinitionList::iterator FindEntry(FXDefinitionList& list, const char* name, const FXManager::Type* parent);
// The style's type named and parented, with its properties built; null for
// a style the manager has no class for.
std::unique_ptr<FXManager::Type> CreateType(FXManager& manager, const char* name, FXManager::Type* parent, int style);

// Appends the type and, depth first, its sub-effects; false when a relative
// name would not fit.
bool Collect(FXDefinitionList& list, FXManager::Type& type, const FXManager::Type* root);
bool WriteFile(const FXManager& manager, const char* name, const FXDefinitionList& list);
void WriteAll(LuaConfig& config, const FXDefinitionList& list);
void WriteEffect(LuaConfig& config, const FXDefinition& entry);
void WriteValue(LuaConfig& config, const FXValue& value);

// A name a definition file may be saved under: not empty, no folder
// separators, no drive or alias, no "..".
bool IsPlainFileName(const char* name);

} // namespace FXDefinitions

/*
 * Writes the running simulation into a chunked saved state and rebuilds it from there. Both
 * directions keep one order: entities, squads, players, then in the full form the world and the
 * controllers, next the ZARV folder, and last the factories' next ids. Loading depends on it,
 * because squads name entities by id, players name both, and controllers belong to objects already
 * made. Blueprints are stored as tables of names, into which each object keeps an index. The
 * objects live in the shared entity and squad factories, so a load collides with equal ids still
 * present there.
 */
#include "Simulation/WorldState.h"

#include "Engine/Debug/Debug.h"
#include "Engine/File/ByteStreamAdapter.h"
#include "Engine/File/Chunky.h"
#include "Engine/Sim/Blueprint.h"
#include "Engine/Sim/Controller.h"
#include "Engine/Sim/Entity.h"
#include "Engine/Sim/EntityBlueprintFactory.h"
#include "Engine/Sim/Player.h"
#include "Engine/Sim/SimTerrain.h"
#include "Engine/Sim/Squad.h"
#include "Engine/Sim/SquadBlueprintFactory.h"
#include "Engine/Sim/World.h"
#include "Engine/Win/AsciiText.h"
#include "Simulation/NISletAnim.h"
#include "Simulation/SimFactories.h"
#include "Simulation/TerrainHM.h"
#include "Simulation/TerrainHolder.h"
#include "Simulation/WorldRules.h"
#include "math/Matrix43f.h"

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr uint32_t ID(const char* text)
{
    return Chunky::MakeID(text);
}

// The reader takes a part only from the version that brought it: above 2000 come squads and their
// controllers, above 2001 the ZARV folder. A file of version 2001 thus loads entities, squads and
// players and leaves groups and markers alone.
constexpr uint32_t kSmegVersion = 2002;
// ZARV 3 adds, in the full form, the running mission script's state after
// the script variables (Zarv::Save); 2 and older read as before.
constexpr uint32_t kZarvVersion = 3;
constexpr size_t kBlueprintNameCapacity = 260;
constexpr size_t kPlayerNameCapacity = 256;

// Names compared without regard to case; descending.
bool NameAfter(const std::string& a, const std::string& b)
{
    return Win::CompareNoCase(a, b) > 0;
}

constexpr const char* kBadCount = "Invalid count";

EntityFactoryImp& Entities()
{
    EntityFactoryImp* factory = GetEntityFactory();
    if (!factory) Chunky::ThrowBadData("No entity factory");
    return *factory;
}

SquadFactoryImp& Squads()
{
    SquadFactoryImp* factory = GetSquadFactory();
    if (!factory) Chunky::ThrowBadData("No squad factory");
    return *factory;
}

void EntitySaveID(Chunky& chunky, const Entity& entity)
{
    chunky.WriteDataChunk(ID("EID "), 1);
    chunky.GetAdapter().Write(entity.GetID());
    chunky.PopChunk();
}

// Resolves an id through the factory, so the entity must have been created earlier in the load.
// The chunk is closed before the id is judged, which leaves the reader at whatever follows it in
// the parent folder.
Entity& EntityLoadID(Chunky& chunky)
{
    chunky.ReadDataChunk(ID("EID "), 1);
    Entity* entity = Entities().GetEntity(chunky.GetAdapter().ReadUInt32());
    chunky.PopChunk();
    if (!entity) Chunky::ThrowBadData("Invalid entity id");
    return *entity;
}

void SquadSaveID(Chunky& chunky, const Squad& squad)
{
    chunky.WriteDataChunk(ID("SID "), 1);
    chunky.GetAdapter().Write(squad.GetID());
    chunky.PopChunk();
}

Squad& SquadLoadID(Chunky& chunky)
{
    chunky.ReadDataChunk(ID("SID "), 1);
    Squad* squad = Squads().GetSquad(chunky.GetAdapter().ReadUInt32());
    chunky.PopChunk();
    if (!squad) Chunky::ThrowBadData("Invalid squad id");
    return *squad;
}

// The chunk's id is the caller's choice because EGRS and SGRS share this layout: a count, then
// that many 32-bit ids. An empty group is still written, with a count of zero.
void WriteIdGroup(Chunky& chunky, uint32_t id, const std::vector<uint32_t>& ids)
{
    chunky.WriteDataChunk(id, 1);
    ByteStreamAdapter& out = chunky.GetAdapter();
    out.Write(static_cast<uint32_t>(ids.size()));
    for (uint32_t member : ids) out.Write(member);
    chunky.PopChunk();
}

std::vector<uint32_t> ReadIdGroup(Chunky& chunky, uint32_t id)
{
    chunky.ReadDataChunk(id, 1);
    ByteStreamAdapter& in = chunky.GetAdapter();
    std::vector<uint32_t> ids(Chunky::ReadCount(in, 4, kBadCount));
    in.ReadArray(ids.data(), ids.size());
    chunky.PopChunk();
    return ids;
}

// A name's position is its index in the object chunks, so the order written here has to survive
// reading.
void WriteNameTable(Chunky& chunky, uint32_t id, const std::vector<std::string>& names)
{
    chunky.WriteDataChunk(id, 2000);
    ByteStreamAdapter& out = chunky.GetAdapter();
    out.Write(static_cast<uint32_t>(names.size()));
    for (const std::string& name : names) out.WriteString(name);
    chunky.PopChunk();
}

std::vector<std::string> ReadNameTable(Chunky& chunky, uint32_t id)
{
    chunky.ReadDataChunk(id, 2000);
    ByteStreamAdapter& in = chunky.GetAdapter();
    std::vector<std::string> names(Chunky::ReadCount(in, 4, kBadCount));
    char buffer[kBlueprintNameCapacity];
    for (std::string& name : names) {
        in.ReadString(buffer, sizeof buffer);
        name = buffer;
    }
    chunky.PopChunk();
    return names;
}

// Names written with a folder before "Data:Attrib\" are looked up from
// the last such mark on, in lower case.
std::string EntityBlueprintKey(const std::string& stored)
{
    static const std::string kMark = "data:attrib\\";
    // The search runs on the lower-case copy because the mark is lower case.
    // "Mod\Data:Attrib\ebps\tank" gives "data:attrib\ebps\tank", while a name without the mark
    // comes back in its own case.
    const std::string lower = Win::ToLowerAscii(stored);
    const size_t at = lower.rfind(kMark);
    return at == std::string::npos ? stored : lower.substr(at);
}

// Tries the factory's lookup by name, then a load by that name, then, only for a name without
// colon or slash, the file built from it: "tank" becomes "Data:attrib/ebps/tank.mgd". May return
// null; ReadEntities objects to that only when an entity uses the name.
const EntityBlueprint* ResolveEntityBlueprint(const std::string& name)
{
    EntityBlueprintFactory* factory = EntityBlueprintFactory::Instance();
    const EntityBlueprint* blueprint = factory->GetBlueprintByName(name.c_str());
    if (!blueprint) blueprint = factory->LoadBlueprint(name.c_str());
    // A bare name is the stem of the mod's blueprint file.
    if (!blueprint && name.find_first_of(":/\\") == std::string::npos) {
        blueprint = factory->LoadBlueprint(("Data:attrib/ebps/" + name + ".mgd").c_str());
    }
    return blueprint;
}

void WriteEntities(Chunky& chunky, const std::vector<Entity*>& entities, bool full)
{
    std::vector<std::string> names;
    {
        // The set drops repeats and fixes the order of names that differ only in case, which the
        // stable sort below then keeps. The table therefore depends on which blueprints are in use
        // and not on the order of the entities.
        std::set<std::string> seen;
        for (const Entity* entity : entities) seen.insert(entity->GetBlueprint()->GetName());
        names.assign(seen.begin(), seen.end());
        std::stable_sort(names.begin(), names.end(), NameAfter);
    }
    WriteNameTable(chunky, ID("EBPT"), names);

    chunky.WriteFolderChunk(ID("ENTL"), 2000);
    for (const Entity* entity : entities) {
        // The search can't miss, since the table was gathered from these same entities. With
        // "tank", "Scout" and "base" in descending order, an entity of "Scout" gets index 1.
        const uint32_t index = static_cast<uint32_t>(
            std::find(names.begin(), names.end(), entity->GetBlueprint()->GetName()) - names.begin());
        chunky.WriteFolderChunk(ID("ENTY"), 2000);
        chunky.WriteDataChunk(ID("ENTI"), 2001);
        ByteStreamAdapter& out = chunky.GetAdapter();
        out.Write(entity->GetID());
        out.Write(index);
        out.WriteArray(entity->GetTransform().data(), entity->GetTransform().size());
        chunky.PopChunk();
        entity->SaveBasic(chunky);
        chunky.PopChunk();
    }
    chunky.PopChunk();

    // Full state goes in a second pass, so that a load has gone through the whole entity list
    // before the first LoadFull runs and one entity's state can refer to another.
    if (full) {
        chunky.WriteFolderChunk(ID("EEFL"), 2000);
        for (const Entity* entity : entities) {
            chunky.WriteFolderChunk(ID("EETC"), 2000);
            EntitySaveID(chunky, *entity);
            chunky.WriteFolderChunk(ID("EEIF"), 2000);
            entity->SaveFull(chunky);
            chunky.PopChunk();
            chunky.PopChunk();
        }
        chunky.PopChunk();
    }
}

void WriteSquads(Chunky& chunky, const std::vector<Squad*>& squads, bool full)
{
    std::vector<const SquadBlueprint*> table;
    {
        // The set holds pointers, whose order can change from run to run, so it only detects
        // repeats; the table is filled in the order of the squads and then sorted.
        std::set<const SquadBlueprint*> seen;
        for (const Squad* squad : squads) {
            if (seen.insert(squad->GetBlueprint()).second) table.push_back(squad->GetBlueprint());
        }
        std::stable_sort(table.begin(), table.end(), [](const SquadBlueprint* a, const SquadBlueprint* b) {
            const int order = Win::CompareNoCase(a->GetSortText(), b->GetSortText());
            if (order != 0) return order > 0; // descending, as NameAfter
            return NameAfter(a->GetName(), b->GetName());
        });
    }
    std::vector<std::string> names;
    for (const SquadBlueprint* blueprint : table) names.push_back(blueprint->GetName());
    WriteNameTable(chunky, ID("SBPT"), names);

    chunky.WriteFolderChunk(ID("SQDL"), 2000);
    for (const Squad* squad : squads) {
        const int32_t index =
            static_cast<int32_t>(std::find(table.begin(), table.end(), squad->GetBlueprint()) - table.begin());
        chunky.WriteFolderChunk(ID("SQDD"), 2000);
        chunky.WriteDataChunk(ID("SQDI"), 2000);
        chunky.GetAdapter().Write(squad->GetID());
        chunky.GetAdapter().Write(index);
        chunky.PopChunk();
        chunky.WriteDataChunk(ID("SQDE"), 2000);
        chunky.GetAdapter().Write(static_cast<uint32_t>(squad->GetEntities().size()));
        // Members are stored by id in the squad's own order, and ReadSquads adds them back in that
        // order.
        for (const Entity* member : squad->GetEntities()) chunky.GetAdapter().Write(member->GetID());
        chunky.PopChunk();
        chunky.PopChunk();
    }
    chunky.PopChunk();

    if (full) {
        chunky.WriteFolderChunk(ID("SQXL"), 2000);
        for (const Squad* squad : squads) {
            chunky.WriteFolderChunk(ID("SQXI"), 2000);
            SquadSaveID(chunky, *squad);
            squad->SaveFull(chunky);
            chunky.PopChunk();
        }
        chunky.PopChunk();
    }
}

void WritePlayers(Chunky& chunky, World& world, bool full)
{
    chunky.WriteFolderChunk(ID("PLLS"), 2000);
    for (size_t i = 0; i < world.GetPlayerCount(); ++i) {
        const Player* player = world.GetPlayerAt(i);
        // Version 2001 of PLYR has the squad group; ReadPlayers looks at this number before it
        // asks for SGRS.
        chunky.WriteFolderChunk(ID("PLYR"), 2001);
        chunky.WriteDataChunk(ID("INFO"), 2000);
        chunky.GetAdapter().Write(player->GetID());
        chunky.GetAdapter().WriteString(player->GetName());
        chunky.PopChunk();
        WriteIdGroup(chunky, ID("EGRS"), player->GetEntityIDs());
        WriteIdGroup(chunky, ID("SGRS"), player->GetSquadIDs());
        chunky.PopChunk();
    }
    chunky.PopChunk();
    // The short form ends here; the players' full state follows the complete list, each player
    // found again through its id.
    if (!full) return;
    chunky.WriteFolderChunk(ID("EPLS"), 2000);
    for (size_t i = 0; i < world.GetPlayerCount(); ++i) {
        const Player* player = world.GetPlayerAt(i);
        chunky.WriteFolderChunk(ID("EPIC"), 2000);
        chunky.WriteDataChunk(ID("PIDI"), 2000);
        chunky.GetAdapter().Write(player->GetID());
        chunky.PopChunk();
        player->SaveFull(chunky);
        chunky.PopChunk();
    }
    chunky.PopChunk();
}

// The managers write into the folder one after another, and ReadWorldState loads them in this same
// order. A change here needs the matching change there, and a new version number if older files
// are to stay readable.
void WriteZarv(Chunky& chunky, World& world, bool full)
{
    Zarv& zarv = world.GetZarv();
    chunky.WriteFolderChunk(ID("ZARV"), kZarvVersion);
    zarv.GetEGroupManager().Save(chunky);
    zarv.GetSGroupManager().Save(chunky);
    zarv.GetMarkerManager().SaveMarkers(chunky);
    zarv.GetZoneManager().Save(chunky);
    // Saved games keep where each cinematic stands, so it plays on.
    NISletAnimManager::SaveCurrent(chunky, full);
    if (full) zarv.Save(chunky);
    chunky.PopChunk();
}

// Entities must stand within the terrain's extents (doubled when it has a
// border), or within the default extents while no terrain is loaded. The
// world's own terrain decides when it has one; otherwise the terrain holder's.
bool PositionAllowed(const World& world, const Entity::Transform& t)
{
    // The limits run from -w to w and -l to l inclusive, so a terrain with a GetWidth() of 512 and
    // a border allows x from -1024 to 1024. Height has a fixed limit that the terrain doesn't
    // alter. A coordinate that is not a number fails the comparisons and is refused.
    float w = kDefaultWorldHalfExtent;
    float l = kDefaultWorldHalfExtent;
    const SimTerrain* terrain = world.GetTerrain();
    if (!terrain) {
        const TerrainHolder* holder = TerrainHolder::Instance();
        terrain = holder ? holder->GetTerrain() : nullptr;
    }
    if (terrain) {
        w = terrain->GetWidth();
        l = terrain->GetDepth();
        if (terrain->HasBorder()) {
            w *= 2.0f;
            l *= 2.0f;
        }
    }
    // The transform is four rows of three, so elements 9 to 11 are the last row, the position.
    const float x = t[9], y = t[10], z = t[11];
    return x >= -w && x <= w && z >= -l && z <= l && y >= -kWorldHeightLimit && y <= kWorldHeightLimit;
}

Math::Matrix43f ToMatrix(const Entity::Transform& t)
{
    Math::Matrix43f m;
    for (int row = 0; row < 4; ++row) {
        // Row 3, column 1 comes from element 10, the y that PositionAllowed tests.
        for (int col = 0; col < 3; ++col) m.m[row][col] = t[static_cast<size_t>(row * 3 + col)];
    }
    return m;
}

// Names are resolved first, then each ENTY folder is checked and made into an entity, and the full
// state is applied in a second pass. The flag must match the one used for writing, because the
// reader asks for the full chunks by id instead of looking whether they are there.
void ReadEntities(Chunky& chunky, const World& world, bool full)
{
    const std::vector<std::string> names = ReadNameTable(chunky, ID("EBPT"));
    std::vector<const EntityBlueprint*> table;
    table.reserve(names.size());
    // A name that can't be resolved leaves a null in its place, so the later indices still fit.
    for (const std::string& name : names) table.push_back(ResolveEntityBlueprint(EntityBlueprintKey(name)));

    EntityFactoryImp& factory = Entities();
    chunky.ReadFolderChunk(ID("ENTL"), 2000);
    while (chunky.ScanNextChunk(Chunky::Type_Folder, ID("ENTY"))) {
        chunky.ReadFolderChunk(ID("ENTY"), 2000);
        const Chunky::ChunkHeader info = chunky.ReadDataChunk(ID("ENTI"), 2001);
        ByteStreamAdapter& in = chunky.GetAdapter();
        const uint32_t id = in.ReadUInt32();
        const uint32_t index = in.ReadUInt32();
        Entity::Transform transform{};
        in.ReadArray(transform.data(), transform.size());
        // Version 2000 of ENTI had one more 32-bit value at the end; it is read past and dropped.
        if (info.GetVersion() == 2000) in.ReadUInt32();
        chunky.PopChunk();

        // The index is checked before the table is touched, and the id before creation, since ids
        // must be unique in the factory. An entity left over from an earlier world with the same
        // id would also stop the load here.
        if (index >= table.size()) Chunky::ThrowBadData("Invalid entity blueprint index");
        if (id == Entity::Invalid_Entity) Chunky::ThrowBadData("Invalid entity id");
        if (factory.GetEntity(id)) Chunky::ThrowBadData("Duplicate entity id");
        if (!table[index]) {
            dbTracef("ENTITY LOAD -- Unknown blueprint '%s'", names[index].c_str());
            Chunky::ThrowBadData("Unknown entity blueprint");
        }
        // A position out of range drops this one entity and the load goes on, whereas the faults
        // above end it. The entity's basic data then stays unread, and PopChunk leaves the folder
        // in both cases.
        if (!PositionAllowed(world, transform)) {
            dbTracef(
                "ENTITY LOAD -- Entity with invalid position ignored. The entity '%s' (ID: %d) will not be loaded.",
                names[index].c_str(), static_cast<int>(id));
        } else {
            Entity* entity = factory.CreateEntityWithId(table[index], ToMatrix(transform), id);
            entity->LoadBasic(chunky);
        }
        chunky.PopChunk();
    }
    chunky.PopChunk();

    if (!full) return;
    chunky.ReadFolderChunk(ID("EEFL"), 2000);
    while (chunky.ScanNextChunk(Chunky::Type_Folder, ID("EETC"))) {
        chunky.ReadFolderChunk(ID("EETC"), 2000);
        Entity& entity = EntityLoadID(chunky);
        chunky.ReadFolderChunk(ID("EEIF"), 2000);
        entity.LoadFull(chunky);
        chunky.PopChunk();
        chunky.PopChunk();
    }
    chunky.PopChunk();
}

void ReadSquads(Chunky& chunky, bool full)
{
    const std::vector<std::string> names = ReadNameTable(chunky, ID("SBPT"));
    std::vector<const SquadBlueprint*> table;
    for (const std::string& name : names) {
        SquadBlueprintFactory* factory = SquadBlueprintFactory::Instance();
        const SquadBlueprint* blueprint = factory->GetBlueprintByName(name.c_str());
        if (!blueprint) blueprint = factory->LoadBlueprint(name.c_str());
        table.push_back(blueprint);
    }

    SquadFactoryImp& squads = Squads();
    EntityFactoryImp& entities = Entities();
    chunky.ReadFolderChunk(ID("SQDL"), 2000);
    while (chunky.ScanNextChunk(Chunky::Type_Folder, ID("SQDD"))) {
        chunky.ReadFolderChunk(ID("SQDD"), 2000);
        chunky.ReadDataChunk(ID("SQDI"), 2000);
        const uint32_t id = chunky.GetAdapter().ReadUInt32();
        const int32_t index = chunky.GetAdapter().ReadInt32();
        chunky.PopChunk();
        // The sign is tested before the cast, as -1 would otherwise turn into a huge index. An
        // unresolved blueprint is caught here too, so a bad name in the table matters only when a
        // squad uses it.
        if (index < 0 || static_cast<size_t>(index) >= table.size() || !table[static_cast<size_t>(index)])
            Chunky::ThrowBadData("Invalid squad blueprint index");
        if (id == Squad::Invalid_Squad || squads.GetSquad(id)) Chunky::ThrowBadData("Invalid squad id");

        chunky.ReadDataChunk(ID("SQDE"), 2000);
        ByteStreamAdapter& in = chunky.GetAdapter();
        // Members are gathered before the squad exists, so an unknown entity id stops the load
        // without leaving a half-filled squad in the factory. The 32 is only room reserved in
        // advance, not a limit.
        std::vector<Entity*> members;
        members.reserve(32);
        for (uint32_t i = 0, count = Chunky::ReadCount(in, 4, kBadCount); i < count; ++i) {
            Entity* entity = entities.GetEntity(in.ReadUInt32());
            if (!entity) Chunky::ThrowBadData("Invalid squad entity id");
            members.push_back(entity);
        }
        chunky.PopChunk();

        Squad* squad = squads.CreateSquadWithId(table[static_cast<size_t>(index)], id);
        for (Entity* member : members) squad->AddEntity(*member);
        chunky.PopChunk();
    }
    chunky.PopChunk();

    if (!full) return;
    chunky.ReadFolderChunk(ID("SQXL"), 2000);
    while (chunky.ScanNextChunk(Chunky::Type_Folder, ID("SQXI"))) {
        chunky.ReadFolderChunk(ID("SQXI"), 2000);
        SquadLoadID(chunky).LoadFull(chunky);
        chunky.PopChunk();
    }
    chunky.PopChunk();
}

void ReadPlayers(Chunky& chunky, World& world, bool full)
{
    chunky.ReadFolderChunk(ID("PLLS"), 2000);
    while (chunky.ScanNextChunk(Chunky::Type_Folder, ID("PLYR"))) {
        const Chunky::ChunkHeader header = chunky.ReadFolderChunk(ID("PLYR"), 2001);
        chunky.ReadDataChunk(ID("INFO"), 2000);
        const int32_t id = chunky.GetAdapter().ReadInt32();
        char16_t name[kPlayerNameCapacity];
        chunky.GetAdapter().ReadString(name, kPlayerNameCapacity);
        chunky.PopChunk();
        if (id == Player::InvalidID || world.GetPlayerFromID(id)) Chunky::ThrowBadData("Invalid player id");
        std::unique_ptr<Player> made = GetWorldRules().CreatePlayer(id);
        // The rules can be the application's own, so their result is checked: a null can't be
        // used, and a player with a different id would break the lookup by id that the EPLS pass
        // relies on.
        if (!made || made->GetID() != id) Chunky::ThrowBadData("Player could not be created");
        Player* player = made.get();
        player->SetName(name);
        if (!world.AddPlayer(std::move(made))) Chunky::ThrowBadData("Invalid player id");

        for (uint32_t entityId : ReadIdGroup(chunky, ID("EGRS"))) {
            Entity* entity = Entities().GetEntity(entityId);
            // An entity skipped for its position is owned by nobody.
            if (entity) player->AddEntity(*entity);
        }
        // Older PLYR folders have no SGRS. A squad id that can't be found is an error, unlike an
        // entity id, because ReadSquads either creates a squad or fails and doesn't skip one.
        if (header.GetVersion() >= 2001) {
            for (uint32_t squadId : ReadIdGroup(chunky, ID("SGRS"))) {
                Squad* squad = Squads().GetSquad(squadId);
                if (!squad) Chunky::ThrowBadData("Invalid player squad id");
                player->AddSquad(*squad, true);
            }
        }
        chunky.PopChunk();
    }
    chunky.PopChunk();

    if (!full) return;
    chunky.ReadFolderChunk(ID("EPLS"), 2000);
    while (chunky.ScanNextChunk(Chunky::Type_Folder, ID("EPIC"))) {
        chunky.ReadFolderChunk(ID("EPIC"), 2000);
        chunky.ReadDataChunk(ID("PIDI"), 2000);
        Player* player = world.GetPlayerFromID(chunky.GetAdapter().ReadInt32());
        chunky.PopChunk();
        if (!player) Chunky::ThrowBadData("Invalid player id");
        player->LoadFull(chunky);
        chunky.PopChunk();
    }
    chunky.PopChunk();
}

} // namespace

void WriteWorldState(Chunky& chunky, World& world, bool full)
{
    chunky.WriteFolderChunk(ID("SMEG"), kSmegVersion);
    // The factories supply the objects, not the world, and the same lists serve the controller
    // chunks below, so those name only objects already written.
    std::vector<Entity*> entities;
    Entities().GetAllEntities(entities);
    WriteEntities(chunky, entities, full);

    std::vector<Squad*> squads;
    Squads().GetAllSquads(squads);
    WriteSquads(chunky, squads, full);

    WritePlayers(chunky, world, full);

    if (full) {
        chunky.WriteFolderChunk(ID("WRLD"), 2000);
        world.Save(chunky);
        chunky.PopChunk();
        chunky.WriteFolderChunk(ID("ECLS"), 2000);
        for (const Entity* entity : entities) {
            // Controllers are optional; without an ECRT folder the reader does nothing for the
            // entity.
            if (!entity->GetController()) continue;
            chunky.WriteFolderChunk(ID("ECRT"), 2000);
            EntitySaveID(chunky, *entity);
            entity->GetController()->SaveState(chunky);
            chunky.PopChunk();
        }
        chunky.PopChunk();
        chunky.WriteFolderChunk(ID("SCLS"), 2000);
        for (const Squad* squad : squads) {
            if (!squad->GetController()) continue;
            chunky.WriteFolderChunk(ID("SCRT"), 2000);
            SquadSaveID(chunky, *squad);
            squad->GetController()->SaveState(chunky);
            chunky.PopChunk();
        }
        chunky.PopChunk();
    }
    WriteZarv(chunky, world, full);
    if (full) {
        // The factories' next ids: the newest objects may have gone before
        // the save, and ids decide the order of play and the checksums.
        chunky.WriteDataChunk(ID("NXID"), 2000);
        chunky.GetAdapter().Write(Entities().GetNextId());
        chunky.GetAdapter().Write(Squads().GetNextId());
        chunky.PopChunk();
    }
    chunky.PopChunk();
}

void ReadWorldState(Chunky& chunky, World& world, bool full)
{
    const uint32_t version = chunky.ReadFolderChunk(ID("SMEG"), kSmegVersion).GetVersion();
    ReadEntities(chunky, world, full);
    if (version > 2000) ReadSquads(chunky, full);
    ReadPlayers(chunky, world, full);

    if (full) {
        chunky.ReadFolderChunk(ID("WRLD"), 2000);
        world.Load(chunky);
        chunky.PopChunk();
        chunky.ReadFolderChunk(ID("ECLS"), 2000);
        while (chunky.ScanNextChunk(Chunky::Type_Folder, ID("ECRT"))) {
            chunky.ReadFolderChunk(ID("ECRT"), 2000);
            Entity& entity = EntityLoadID(chunky);
            // Stored state for an entity that has no controller now is passed over, and PopChunk
            // moves on. Squads are stricter: there a missing controller ends the load.
            if (EntityController* controller = entity.GetController()) controller->LoadState(chunky);
            chunky.PopChunk();
        }
        chunky.PopChunk();
        if (version > 2000) {
            chunky.ReadFolderChunk(ID("SCLS"), 2000);
            while (chunky.ScanNextChunk(Chunky::Type_Folder, ID("SCRT"))) {
                chunky.ReadFolderChunk(ID("SCRT"), 2000);
                Squad& squad = SquadLoadID(chunky);
                SquadController* controller = squad.GetController();
                if (!controller) Chunky::ThrowBadData("Squad without controller");
                controller->LoadState(chunky);
                chunky.PopChunk();
            }
            chunky.PopChunk();
        }
    }

    if (version > 2001) {
        const uint32_t zarvVersion = chunky.ReadFolderChunk(ID("ZARV"), kZarvVersion).GetVersion();
        Zarv& zarv = world.GetZarv();
        zarv.GetEGroupManager().Load(chunky);
        zarv.GetSGroupManager().Load(chunky);
        zarv.GetMarkerManager().LoadMarkers(chunky, false);
        // ZARV folders below version 2 have no zones, so asking for them would run into whatever
        // comes next.
        if (zarvVersion >= 2) zarv.GetZoneManager().Load(chunky);
        // Files written before the cinematics were kept have no table here.
        if (chunky.ScanNextChunk(Chunky::Type_Folder, NISletAnimManager::TableID()))
            NISletAnimManager::LoadCurrent(chunky);
        if (full) zarv.Load(chunky);
        chunky.PopChunk();
    }

    // Saved games written before the next ids were kept have none: the ids
    // then go on past the highest one loaded.
    if (full && chunky.ScanNextChunk(Chunky::Type_Data, ID("NXID"))) {
        chunky.ReadDataChunk(ID("NXID"), 2000);
        const uint32_t nextEntity = chunky.GetAdapter().ReadUInt32();
        const uint32_t nextSquad = chunky.GetAdapter().ReadUInt32();
        chunky.PopChunk();
        // Comes after the objects are created, so the stored numbers have the last word. If entity
        // 12 was the newest and had gone before the save, leaving 10 as the highest, a stored 13
        // keeps 11 and 12 from being handed out again.
        Entities().RestoreNextId(nextEntity);
        Squads().RestoreNextId(nextSquad);
    }

    // RestoreEntity and RestoreSquad run only now, when players, controllers, script state and
    // next ids are in place. The lists are fetched anew from the factories, and entities go before
    // the squads that contain them.
    std::vector<Entity*> entities;
    Entities().GetAllEntities(entities);
    for (Entity* entity : entities) world.RestoreEntity(*entity);
    std::vector<Squad*> squads;
    Squads().GetAllSquads(squads);
    for (Squad* squad : squads) world.RestoreSquad(*squad);
    chunky.PopChunk();
}

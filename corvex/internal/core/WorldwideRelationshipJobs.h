#pragma once
// The relationship service's five request jobs. Each posts one call under
// the profile-selected requirement, reads its event's reply and, before
// the event goes out, brings the owner's lists up to date through the
// service (only for result 0; the profile fill of the ID-keyed requests
// happens whatever the result). Each marks itself finished first, so a
// lookup made while its event is heard no longer counts it as pending.
#include <cstdint>

#include "corvex/internal/core/Cache.h"
#include "corvex/internal/core/RelationshipEvents.h"
#include "corvex/internal/core/String.h"
#include "corvex/internal/core/WorldwideSimpleEventJob.h"

namespace Corvex {

// "/game/relationship/addfriend": "targetProfileName".
class WorldwideAddFriendAsync final : public WorldwideSimpleEventJob<AddFriendEvent> {
public:
    explicit WorldwideAddFriendAsync(const AddFriendEvent::Info& info);
    const WideString& GetTargetName() const { return m_targetName; }

protected:
    bool OnCallComplete(bool success) override;

private:
    WideString m_targetName; // the reply replaces the event's profile
};

// "/game/relationship/acceptFriend": "targetProfileID".
class WorldwideAcceptFriendAsync final : public WorldwideSimpleEventJob<AcceptFriendEvent> {
public:
    explicit WorldwideAcceptFriendAsync(const AcceptFriendEvent::Info& info);
    int64_t GetTargetID() const { return m_targetId; }

protected:
    bool OnCallComplete(bool success) override;

private:
    int64_t m_targetId;
};

// "/game/relationship/rejectRequest": "targetProfileID".
class WorldwideDeclineFriendAsync final : public WorldwideSimpleEventJob<DeclineFriendEvent> {
public:
    explicit WorldwideDeclineFriendAsync(const DeclineFriendEvent::Info& info);

protected:
    bool OnCallComplete(bool success) override;

private:
    int64_t m_targetId;
};

// "/game/relationship/ignore": "targetProfileName".
class WorldwideIgnoreAsync final : public WorldwideSimpleEventJob<IgnoreEvent> {
public:
    explicit WorldwideIgnoreAsync(const IgnoreEvent::Info& info);
    const WideString& GetTargetName() const { return m_targetName; }

protected:
    bool OnCallComplete(bool success) override;

private:
    WideString m_targetName; // the reply replaces the event's profile
};

// "/game/relationship/clearRelationship": "targetProfileID".
class WorldwideClearRelationshipAsync final : public WorldwideSimpleEventJob<ClearRelationshipEvent> {
public:
    explicit WorldwideClearRelationshipAsync(const ClearRelationshipEvent::Info& info);
    int64_t GetTargetID() const { return m_targetId; }

protected:
    bool OnCallComplete(bool success) override;

private:
    int64_t m_targetId;
};

// The presence calls: "/game/relationship/setPresence" (presenceType_id,
// discoveredFriend), "/game/relationship/setPresenceContext" (contextID,
// contextvalueID) and "/game/relationship/setPresenceProperty"
// (presencepropertyID). Each reports its outcome.
class WorldwideSetPresenceAsync final : public WorldwideSimpleEventJob<SetPresenceEvent> {
public:
    WorldwideSetPresenceAsync(const char* name, const SetPresenceEvent::Info& info, const HttpURLBuilder& builder)
        : WorldwideSimpleEventJob(name, WorldwideCallContext::kGuardProfile, info, builder)
    {}

protected:
    bool OnCallComplete(bool success) override;
};

} // namespace Corvex

namespace Corvex {

class RelationshipCache;

// The relationship cache's fetch: "/game/relationship/getRelationships"
// names no profile, the service answers for the caller's own, so only the
// signed-in profile's key is fetched; any other key keeps what it had.
class WorldwideGetRelationshipsAsync final : public CacheAsync, public WorldwideCacheAsyncJob {
public:
    using CacheAsync::operator new;
    using CacheAsync::operator delete;

    WorldwideGetRelationshipsAsync(RelationshipCache& cache, OwningPtr<CacheKeyMap> keys, int64_t ownerID,
                                   WorldwideCallManager* manager = GetServiceCallManager());
    bool Run() override;

private:
    int64_t m_ownerId;
    int32_t m_step = 0;
};

} // namespace Corvex

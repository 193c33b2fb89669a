#pragma once
// A stand-in for the login service's call sender, for tests of the web
// jobs without a server. Like the real sender it takes the pending calls
// one at a time in the order their contexts registered, refuses those whose
// requirement the scripted connection state does not meet (with the real
// sender's texts and codes), and hands each call its answer: an entry of a
// table by path (status, failure header, body, frames of delay), or 404
// with an empty body for a path the table lacks. Every sent call's path and
// parameters, in their order, are recorded.
//
// Install it with ScriptedCallSenderTest (or SetLoginServiceMaker(
// &MakeScriptedCallSender)) before the manager is created; the manager owns
// it. The sender runs once per DispatchEvents, after the main driver.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "corvex/internal/core/CallManager.h"
#include "corvex/internal/core/HttpRequestAsync.h"
#include "corvex/internal/core/LoginServiceInterface.h"
#include "corvex/internal/core/NetworkManagerInternal.h"
#include "corvex/internal/core/WorldwideAsyncJob.h"

namespace CallSenderTest {

// How the service answers one path.
struct Answer {
    int32_t status = 200;       // an HTTP status, or a transport code such as kStatusTimedOut
    bool failureHeader = false; // the reply carries a "Failure-Code" header
    std::string body;
    uint32_t delayFrames = 0; // frames the call stays in flight before it is answered
};

// One sent call as the service would have received it.
struct SentCall {
    std::string name; // the job's name
    std::string path;
    std::vector<std::pair<std::string, std::string>> params;
};

class ScriptedCallSender final : public Corvex::LoginServiceInterface {
public:
    explicit ScriptedCallSender(Corvex::WorldwideCallManager& calls)
        : LoginServiceInterface("WorldwideLoginService"), m_calls(calls)
    {}

    bool Run() override
    {
        if (m_current != nullptr && !m_calls.HasCall(m_current)) m_current = nullptr; // its job went away
        if (m_current == nullptr) Send();
        if (m_current != nullptr) {
            if (m_framesLeft > 0) {
                --m_framesLeft;
            } else {
                Finish(*m_current, m_answer);
                m_current = nullptr;
            }
        }
        return true;
    }

    OwningPtr<Corvex::AsyncJob> CreateLoginAsync(int32_t) override { return {}; }
    OwningPtr<Corvex::AsyncJob> CreateLoginAsync(const Corvex::WideString&, const Corvex::WideString&) override
    {
        return {};
    }
    OwningPtr<Corvex::AsyncJob> CreateSelectProfileAsync(const Corvex::WideString&) override { return {}; }
    OwningPtr<Corvex::AsyncJob> CreateDeselectProfileAsync(const Corvex::AccountSelectProfileEvent::Info&) override
    {
        return {};
    }
    OwningPtr<Corvex::AsyncJob> CreateLogoutAsync(const Corvex::AccountLogoutEvent::Info&,
                                                  const Corvex::AccountSelectProfileEvent::Info&) override
    {
        return {};
    }
    bool IsConnected() const override { return connected; }

    // The parameters of the `index`th sent call, "name=value" joined by "&"
    // (unescaped), for short comparisons.
    std::string ParamsOf(size_t index) const
    {
        std::string out;
        for (const auto& [name, value] : sent.at(index).params) {
            if (!out.empty()) out += "&";
            out += name + "=" + value;
        }
        return out;
    }

    std::map<std::string, Answer> answers; // by path
    bool connected = true;
    bool loggedIn = true;
    bool profileSelected = true;
    std::vector<SentCall> sent;

private:
    void Send()
    {
        Corvex::WorldwideCallContext* call = m_calls.GetNextPendingCall();
        if (call == nullptr) return;
        const int32_t level = call->GetGuardLevel();
        if (level != Corvex::WorldwideCallContext::kGuardNone && !connected) {
            Refuse(*call, "We are not connected", Corvex::kResultNotConnected);
        } else if (level >= Corvex::WorldwideCallContext::kGuardLogin && !loggedIn) {
            Refuse(*call, "We are not logged in", Corvex::kResultNotLoggedIn);
        } else if (level == Corvex::WorldwideCallContext::kGuardProfile && !profileSelected) {
            Refuse(*call, "No profile selected", Corvex::kResultNoProfile);
        } else {
            SentCall record;
            record.name = std::string(call->GetName().c_str(), call->GetName().Length());
            const Corvex::HttpURLBuilder& request = call->GetRequest();
            record.path = std::string(request.GetPath().c_str(), request.GetPath().Length());
            for (const Corvex::HttpURLBuilder::ArgPair& pair : request.GetParams()) {
                record.params.emplace_back(std::string(pair.name.c_str(), pair.name.Length()),
                                           std::string(pair.value.c_str(), pair.value.Length()));
            }
            const auto found = answers.find(record.path);
            m_answer = found != answers.end() ? found->second : Answer{404, false, "", 0};
            m_framesLeft = m_answer.delayFrames;
            m_current = call;
            sent.push_back(std::move(record));
        }
    }

    static void Refuse(Corvex::WorldwideCallContext& call, const char* text, int32_t code)
    {
        call.SetFailure(Corvex::CallManager::Call::kResultKindCode, text, code);
    }

    // As the real sender stores a finished request.
    static void Finish(Corvex::WorldwideCallContext& call, const Answer& answer)
    {
        const Corvex::NarrowString body(answer.body.c_str(), static_cast<uint32_t>(answer.body.size()));
        if (answer.status == 200 && !answer.failureHeader) {
            call.SetResponse(body);
        } else {
            call.SetFailure(Corvex::CallManager::Call::kResultKindHttpStatus, body, answer.status);
        }
    }

    Corvex::WorldwideCallManager& m_calls;
    Corvex::WorldwideCallContext* m_current = nullptr;
    Answer m_answer;
    uint32_t m_framesLeft = 0;
};

inline Corvex::LoginServiceInterface* MakeScriptedCallSender(Corvex::NetworkManager&, const Corvex::NetworkSettings&,
                                                             Corvex::WorldwideCallManager& calls)
{
    return new ScriptedCallSender(calls);
}

// A network manager whose calls go to a ScriptedCallSender.
class ScriptedCallSenderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Corvex::SetLoginServiceMaker(&MakeScriptedCallSender);
        Corvex::NetworkSettings settings;
        ASSERT_NE(Corvex::NetworkManager::Create(settings, 0, nullptr), nullptr);
        Corvex::SetLoginServiceMaker(nullptr);
        manager = static_cast<Corvex::NetworkManagerInternal*>(Corvex::NetworkManager::Instance());
    }
    void TearDown() override { Corvex::NetworkManager::Destroy(); }

    ScriptedCallSender& Sender()
    {
        return *static_cast<ScriptedCallSender*>(manager->GetWorldwideService().GetLoginService());
    }
    void Pump(int frames = 1)
    {
        for (int i = 0; i < frames; ++i) manager->DispatchEvents();
    }

    Corvex::NetworkManagerInternal* manager = nullptr;
};

} // namespace CallSenderTest

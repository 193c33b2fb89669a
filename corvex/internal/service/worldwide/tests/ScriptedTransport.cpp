/*
 * Serves each request from the reply list scripted for its path and records it for the test to
 * inspect. CreateRequest records the request, picks the reply and wraps a copy of it in a
 * ScriptedRequest job, whose Run counts the pumps down and then fills the HttpResponse. Transport
 * and jobs share one state through a shared_ptr, so a job may outlive the transport, and its mutex
 * guards the scripts, the records and the held replies that Release rewrites in place.
 */
#include "corvex/internal/service/worldwide/tests/ScriptedTransport.h"

#include <algorithm>
#include <utility>

namespace WorldwideTest {

struct ScriptedTransport::Shared {
    std::mutex lock;
    std::map<std::string, std::vector<ScriptedReply>> scripts;
    std::map<std::string, size_t> used;
    std::vector<RecordedRequest> requests;
    uint32_t live = 0;
    std::map<std::string, std::vector<ScriptedReply*>> held; // the held jobs' replies, by path
};

namespace {

class ScriptedRequest final : public Corvex::AsyncJob {
public:
    ScriptedRequest(std::shared_ptr<ScriptedTransport::Shared> shared, std::string path, ScriptedReply reply,
                    Corvex::HttpResponse* response)
        : AsyncJob("ScriptedRequest"), m_shared(std::move(shared)), m_path(std::move(path)), m_reply(std::move(reply)),
          m_response(response)
    {
        std::lock_guard<std::mutex> hold(m_shared->lock);
        ++m_shared->live;
        // Release writes through this pointer into the job's own reply, so the destructor has to
        // withdraw it before the job's memory goes.
        if (m_reply.held) m_shared->held[m_path].push_back(&m_reply);
    }
    ~ScriptedRequest() override
    {
        std::lock_guard<std::mutex> hold(m_shared->lock);
        --m_shared->live;
        auto& held = m_shared->held[m_path];
        std::erase(held, &m_reply);
    }
    bool Run() override
    {
        std::lock_guard<std::mutex> hold(m_shared->lock);
        if (m_reply.held) return true;
        // The completing Run is counted too: with 3 pumps two Runs return true and the third fills
        // the response, while 1 or 0 completes on the first.
        if (--m_reply.pumps > 0) return true;
        for (const auto& [name, value] : m_reply.headers) {
            m_response->AppendReplyHeader(name.c_str(), static_cast<uint32_t>(name.size()), value.c_str(),
                                          static_cast<uint32_t>(value.size()));
        }
        m_response->AppendBody(m_reply.body.c_str(), static_cast<uint32_t>(m_reply.body.size()));
        m_response->SetStatus(m_reply.status);
        return false;
    }

private:
    std::shared_ptr<ScriptedTransport::Shared> m_shared;
    std::string m_path;
    ScriptedReply m_reply;
    Corvex::HttpResponse* m_response;
};

} // namespace

ScriptedTransport::ScriptedTransport() : m_shared(std::make_shared<Shared>()) {}

ScriptedTransport::~ScriptedTransport() = default;

void ScriptedTransport::Script(const std::string& path, std::vector<ScriptedReply> replies)
{
    std::lock_guard<std::mutex> hold(m_shared->lock);
    m_shared->scripts[path] = std::move(replies);
    // A path scripted again starts from its first new reply, whatever was used before.
    m_shared->used[path] = 0;
}

std::vector<RecordedRequest> ScriptedTransport::Requests()
{
    std::lock_guard<std::mutex> hold(m_shared->lock);
    return m_shared->requests;
}

uint32_t ScriptedTransport::LiveRequests()
{
    std::lock_guard<std::mutex> hold(m_shared->lock);
    return m_shared->live;
}

void ScriptedTransport::Release(const std::string& path, const ScriptedReply& reply)
{
    std::lock_guard<std::mutex> hold(m_shared->lock);
    for (ScriptedReply* held : m_shared->held[path]) {
        *held = reply;
        // The copied reply may itself be marked held; clearing the flag lets the job finish once
        // its pumps have run down.
        held->held = false;
    }
    m_shared->held[path].clear();
}

OwningPtr<Corvex::AsyncJob> ScriptedTransport::CreateRequest(int32_t handle, const char* address,
                                                             const Corvex::HttpRequestText& text,
                                                             Corvex::HttpResponse* response, uint32_t timeoutMs)
{
    (void)address;
    ScriptedReply reply;
    const std::string path(text.path.c_str(), text.path.Length());
    {
        std::lock_guard<std::mutex> hold(m_shared->lock);
        m_shared->requests.push_back(
            {handle, text.post, path, std::string(text.body.c_str(), text.body.Length()), timeoutMs});
        auto script = m_shared->scripts.find(path);
        if (script == m_shared->scripts.end() || script->second.empty()) {
            reply.status = 404;
        } else {
            size_t& used = m_shared->used[path];
            // With two replies the requests get index 0, 1, 1, 1 and so on.
            reply = script->second[std::min(used, script->second.size() - 1)];
            ++used;
        }
    }
    // Built after the lock's block has ended, because the job's constructor takes the same
    // non-recursive mutex.
    return OwningPtr<Corvex::AsyncJob>(new ScriptedRequest(m_shared, path, reply, response));
}

} // namespace WorldwideTest
